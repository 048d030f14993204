#include "DesktopClipboard.h"
#include "DesktopLauncher.h"
#include "DesktopSound.h"
#include "SystemClock.h"
#include "TTimerForm.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

namespace {

// Until the note window exists, a fired note goes nowhere.
class NoNoteDisplay : public zeptora::NoteDisplay {
public:
    void showNote(const std::string&, const std::string&, const std::string&) override {}
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeptora"));
    QApplication::setQuitOnLastWindowClosed(false);

    zeptora::SystemClock clock;
    zeptora::DesktopSound sound;
    zeptora::DesktopClipboard clipboard;
    zeptora::DesktopLauncher launcher(QApplication::applicationDirPath());
    NoNoteDisplay notes;
    zeptora::TTimerForm timerForm(clock, {sound, clipboard, launcher, notes}, QDir::currentPath());
    const QString message = timerForm.TimeInit();
    if (!message.isEmpty())
        QMessageBox::critical(nullptr, QApplication::applicationName(), message);
    return QApplication::exec();
}
