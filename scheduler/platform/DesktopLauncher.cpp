#include "DesktopLauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QUrl>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// Starts opener on path as a child of this process, watched until it ends, so that its exit status says
// whether the desktop opened the file; ended calls back with a message when it did not. The child is
// never killed: an opener may stay as long as the program it started. False when it could not start.
bool openWatched(const QString& opener, const QString& path, const std::string& program,
                 const std::function<void(const std::string&)>& ended) {
    QByteArray openerName = QFile::encodeName(opener);
    QByteArray argument = QFile::encodeName(path);
    char* argv[] = {openerName.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, openerName.constData(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // The system call itself: glibc 2.36 declares its wrapper without C linkage.
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    // Without a watch the child is reaped by no one until Zeptora ends; its end goes untold.
    if (watch < 0)
        return true;
    auto* notifier = new QSocketNotifier(watch, QSocketNotifier::Read);
    const std::string openerFile = QFileInfo(opener).fileName().toStdString();
    QObject::connect(
        notifier, &QSocketNotifier::activated, notifier, [notifier, watch, child, program, openerFile, ended] {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) != child)
                return;
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(watch);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return;
            const std::string how = WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                                      : "was killed by signal " + std::to_string(WTERMSIG(status));
            if (ended)
                ended("Cannot open the program \"" + program + "\": the desktop could not open it (" + openerFile +
                      " " + how + ").");
        });
    return true;
}

} // namespace

Outcome DesktopLauncher::launch(const std::string& folder, const std::string& file,
                                const std::vector<std::string>& args) {
    const QString folderText = QString::fromStdString(folder);
    const QString fileText = QString::fromStdString(file);
    if (fileText.isEmpty())
        return Outcome::failure("no program is named");
    const QString program = findExecutable(folderText, fileText);
    if (!program.isEmpty()) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(toQStringList(args));
        process.setWorkingDirectory(folderText);
        if (!process.startDetached())
            return Outcome::failure(process.errorString().toStdString());
        return {};
    }

    const QFileInfo document(QDir(folderText.isEmpty() ? QDir::currentPath() : folderText).filePath(fileText));
    if (document.exists()) {
        const QString opener =
            m_opener.contains(QLatin1Char('/')) ? m_opener : QStandardPaths::findExecutable(m_opener);
        if (!opener.isEmpty() && openWatched(opener, document.absoluteFilePath(), folder + file, m_report))
            return {};
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(document.absoluteFilePath())))
            return Outcome::failure("no program of the desktop opens this file");
        return {};
    }
    const QUrl url(fileText, QUrl::StrictMode);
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
