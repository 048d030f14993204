#include "DesktopClipboard.h"
#include "DesktopLauncher.h"
#include "DesktopSound.h"
#include "HelpViewer.h"
#include "SystemClock.h"
#include "TTimerForm.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeptora"));
    QApplication::setQuitOnLastWindowClosed(false);

    zeptora::SystemClock clock;
    zeptora::DesktopSound sound;
    zeptora::DesktopClipboard clipboard;
    zeptora::DesktopLauncher launcher(QApplication::applicationDirPath());
    zeptora::DesktopHelpViewer help(QApplication::applicationDirPath() + QStringLiteral("/helpzpt.html"));
    zeptora::TTimerForm timerForm(clock, sound, clipboard, launcher, help, QDir::currentPath());
    const QString message = timerForm.TimeInit();
    if (!message.isEmpty())
        QMessageBox::critical(nullptr, QApplication::applicationName(), message);
    return QApplication::exec();
}
