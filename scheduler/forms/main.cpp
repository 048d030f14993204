#include "DesktopClipboard.h"
#include "DesktopLauncher.h"
#include "DesktopSound.h"
#include "HelpViewer.h"
#include "QuitSignals.h"
#include "SystemClock.h"
#include "TTimerForm.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeptora"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Ends in order, so the notification icon goes away, when asked to stop or when the session ends.
    zeptora::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &zeptora::QuitSignals::received, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { QCoreApplication::quit(); });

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
        QTimer::singleShot(0, &app,
                           [message] { QMessageBox::critical(nullptr, QApplication::applicationName(), message); });
    return QApplication::exec();
}
