#include "DesktopClipboard.h"
#include "DesktopLauncher.h"
#include "DesktopSeam.h"
#include "DesktopSound.h"
#include "FolderLock.h"
#include "HelpViewer.h"
#include "Pictures.h"
#include "QuitSignals.h"
#include "SetupRequests.h"
#include "SystemClock.h"
#include "TTimerForm.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Wayland lets no client keep a window on top or choose its place, and the note window needs both;
// compositors grant them to X11 windows. Under a Wayland session that offers XWayland the program
// therefore runs on X11, unless the user chose a platform. The choice goes on the command line,
// not into the environment, so the programs that events start still see the session as it is.
std::vector<char*> argumentsWithPlatform(int argc, char* argv[]) {
    std::vector<char*> arguments(argv, argv + argc);
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (wayland && !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        static char platform[] = "-platform";
        static char xcb[] = "xcb";
        arguments.push_back(platform);
        arguments.push_back(xcb);
    }
    arguments.push_back(nullptr);
    return arguments;
}

// One Zeptora per folder: two would fire every event twice. A second start asks the running one
// to open its setup dialog; exitCode says how it ends: 0 when the running one did, 1 when it did not answer.
bool lockTheFolder(zeptora::FolderLock& lock, const zeptora::QuitSignals& quitSignals, int& exitCode) {
    if (lock.tryLock() != zeptora::FolderLock::Outcome::HeldByAnother)
        return true;
    const qint64 pid = lock.holder();
    const QString running =
        QStringLiteral("Zeptora is already running in \"%1\" (process %2)").arg(QDir::currentPath()).arg(pid);
    // The running one has no icon to click where the desktop has no notification area: it opens
    // its setup dialog instead. Only when it does not answer (or there is no session bus) is the user told.
    if (zeptora::SetupRequests::askToOpenSetup(QDir::currentPath(), pid, std::chrono::seconds{5})) {
        std::fprintf(stderr, "%s: its setup dialog is open.\n", running.toLocal8Bit().constData());
        exitCode = 0;
        return false;
    }
    const QString text = running + QLatin1Char('.');
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // The main event loop does not run yet: a request to stop ends this box's loop instead.
    zeptora::DesktopSeam::showBox(nullptr, QMessageBox::Information, text, zeptora::DesktopSeam::BoxText::Fixed,
                                  [&quitSignals](QMessageBox& box) {
                                      QObject::connect(&quitSignals, &zeptora::QuitSignals::received, &box,
                                                       &QDialog::reject);
                                  });
    exitCode = 1;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<char*> arguments = argumentsWithPlatform(argc, argv);
    int argumentCount = static_cast<int>(arguments.size()) - 1;
    QApplication app(argumentCount, arguments.data());
    QApplication::setApplicationName(QStringLiteral("Zeptora"));
    // Every window, message boxes included, carries the program's icon, and shells match them to
    // the menu entry.
    QApplication::setWindowIcon(zeptora::Pictures::programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.zeptora"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Ends in order, so the notification icon goes away, when asked to stop or when the session ends.
    zeptora::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &zeptora::QuitSignals::received, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { QCoreApplication::quit(); });

    zeptora::FolderLock lock(QDir::currentPath());
    int exitCode = 0;
    if (!lockTheFolder(lock, quitSignals, exitCode))
        return exitCode;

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
    zeptora::SetupRequests setupRequests;
    QObject::connect(&setupRequests, &zeptora::SetupRequests::setupAsked, &timerForm, &zeptora::TTimerForm::openSetup);
    if (lock.isLocked())
        setupRequests.listen(QDir::currentPath());
    const QString message = timerForm.TimeInit();
    // Shown from the running event loop, so that a request to quit ends the program even while it is up.
    if (!message.isEmpty())
        QTimer::singleShot(0, &timerForm, [&timerForm, message] { timerForm.showError(message); });
    return QApplication::exec();
}
