/*
 * Opens what an event names by trying three readings in order: an executable to run, an existing
 * file for the desktop's default application, then an address, the last only when no folder is
 * given. The first reading that matches settles the outcome, so a program that fails to start is
 * not tried as a document. Dialing and starting the mail companion report no result.
 */
#include "DesktopLauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace zeptora {

namespace {

QStringList toQStringList(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& arg : args)
        list << QString::fromStdString(arg);
    return list;
}

// The executable named by folder and file: the folder's file when a folder is given, else one
// on PATH, else one in the current directory.
QString findExecutable(const QString& folder, const QString& file) {
    // A given folder is final: PATH is not searched. A file there without execute permission
    // yields an empty string, which sends launch on to the document step.
    if (!folder.isEmpty()) {
        const QFileInfo info(QDir(folder).filePath(file));
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    const QString onPath = QStandardPaths::findExecutable(file);
    if (!onPath.isEmpty())
        return onPath;
    const QFileInfo here(file);
    return here.isFile() && here.isExecutable() ? here.absoluteFilePath() : QString();
}

} // namespace

Outcome DesktopLauncher::launch(const std::string& folder, const std::string& file,
                                const std::vector<std::string>& args) {
    const QString folderText = QString::fromStdString(folder);
    const QString fileText = QString::fromStdString(file);
    // An empty name joined to a folder gives the folder itself, which exists and would be opened
    // as a document.
    if (fileText.isEmpty())
        return Outcome::failure("no program is named");
    const QString program = findExecutable(folderText, fileText);
    if (!program.isEmpty()) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(toQStringList(args));
        // With no folder given this is empty, and the program starts in the current directory of
        // this one.
        process.setWorkingDirectory(folderText);
        if (!process.startDetached())
            return Outcome::failure(process.errorString().toStdString());
        return {};
    }

    const QFileInfo document(QDir(folderText.isEmpty() ? QDir::currentPath() : folderText).filePath(fileText));
    if (document.exists()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(document.absoluteFilePath())))
            return Outcome::failure("no program of the desktop opens this file");
        return {};
    }
    const QUrl url(fileText, QUrl::StrictMode);
    // A scheme alone is not enough: "notes:today" parses as a URL with the scheme "notes", but
    // lacks "://" and so is reported as a program not found.
    if (folderText.isEmpty() && url.isValid() && !url.scheme().isEmpty() && fileText.contains(QLatin1String("://"))) {
        if (!QDesktopServices::openUrl(url))
            return Outcome::failure("no program of the desktop opens this address");
        return {};
    }
    if (folderText.isEmpty())
        return Outcome::failure("no such program in Zeptora's folder or on the PATH");
    return Outcome::failure("no such file");
}

void DesktopLauncher::dial(const std::string& number) {
    QDesktopServices::openUrl(QUrl(QStringLiteral("tel:") + QString::fromStdString(number).trimmed()));
}

void DesktopLauncher::startMailCompanion(const std::string& handOff, const std::string& workingDir) {
    // The hand-off travels as a single argument, so spaces in it do not split it.
    QProcess::startDetached(QDir(m_companionDir).filePath(QStringLiteral("zptmail")), {QString::fromStdString(handOff)},
                            QString::fromStdString(workingDir));
}

} // namespace zeptora
