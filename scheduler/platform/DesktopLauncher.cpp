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

bool DesktopLauncher::launch(const std::string& folder, const std::string& file, const std::vector<std::string>& args) {
    const QString folderText = QString::fromStdString(folder);
    const QString fileText = QString::fromStdString(file);
    if (fileText.isEmpty())
        return false;
    const QString program = findExecutable(folderText, fileText);
    if (!program.isEmpty())
        return QProcess::startDetached(program, toQStringList(args), folderText);

    const QFileInfo document(QDir(folderText.isEmpty() ? QDir::currentPath() : folderText).filePath(fileText));
    if (document.exists())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(document.absoluteFilePath()));
    const QUrl url(fileText, QUrl::StrictMode);
    if (folderText.isEmpty() && url.isValid() && !url.scheme().isEmpty() && fileText.contains(QLatin1String("://")))
        return QDesktopServices::openUrl(url);
    return false;
}

void DesktopLauncher::dial(const std::string& number) {
    QDesktopServices::openUrl(QUrl(QStringLiteral("tel:") + QString::fromStdString(number).trimmed()));
}

void DesktopLauncher::startMailCompanion(const std::string& handOff, const std::string& workingDir) {
    QProcess::startDetached(QDir(m_companionDir).filePath(QStringLiteral("zptmail")), {QString::fromStdString(handOff)},
                            QString::fromStdString(workingDir));
}

} // namespace zeptora
