#include "DesktopClipboard.h"
#include "DesktopLauncher.h"
#include "DesktopSound.h"
#include "HelpViewer.h"
#include "QuitSignals.h"
#include "SystemClock.h"
#include "TTimerForm.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>

namespace {

// One Zeptora per folder: two would fire every event twice. The lock names its process, so one
// left behind by a crashed run is taken over.
bool lockTheFolder(QLockFile& lock, const zeptora::QuitSignals& quitSignals) {
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return true;
    // A folder that cannot hold the lock (read only, say) runs without one.
    if (lock.error() != QLockFile::LockFailedError)
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    lock.getLockInfo(&pid, &host, &application);
    const QString text =
        QStringLiteral("Zeptora is already running in \"%1\" (process %2).").arg(QDir::currentPath()).arg(pid);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok);
    // The main event loop does not run yet: a request to stop ends this box's loop instead.
    QObject::connect(&quitSignals, &zeptora::QuitSignals::received, &box, &QDialog::reject);
    box.exec();
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeptora"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Ends in order, so the notification icon goes away, when asked to stop or when the session ends.
    zeptora::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &zeptora::QuitSignals::received, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { QCoreApplication::quit(); });

    QLockFile lock(QDir::current().filePath(QStringLiteral("Zeptora.lock")));
    if (!lockTheFolder(lock, quitSignals))
        return 1;

    zeptora::SystemClock clock;
    zeptora::DesktopSound sound;
    zeptora::DesktopClipboard clipboard;
    // The mail companion lies beside the program, built or installed; the help page beside it in
    // the build tree and in its data folder once installed.
    const QString programDir = QApplication::applicationDirPath();
    const QString helpPage = QStringLiteral("/helpzpt.html");
    zeptora::DesktopLauncher launcher(programDir);
    zeptora::DesktopHelpViewer help(
        {programDir + helpPage, programDir + QStringLiteral("/" ZEPTORA_DATA_FROM_BIN) + helpPage});
    zeptora::TTimerForm timerForm(clock, sound, clipboard, launcher, help, QDir::currentPath());
    const QString message = timerForm.TimeInit();
    // Shown from the running event loop, so that a request to quit ends the program even while it is up.
    if (!message.isEmpty())
        QTimer::singleShot(0, &timerForm, [&timerForm, message] { timerForm.showError(message); });
    return QApplication::exec();
}
