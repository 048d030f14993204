#include "KeyboardAccess.h"
#include "FormTestSupport.h"
#include "TAboutBox.h"
#include "TMemoForm.h"
#include "TTimerSet.h"
#include "TableSlots.h"

#include <QTemporaryDir>

using namespace zeptora;
using namespace formtest;

// Each window of the scheduler as a keyboard and screen reader user meets it: every control the
// Tab key reaches is read by its label's words (or a name of its own where it has no label), the
// window by its caption, and each Alt accelerator has one owner.

namespace {

using Names = std::map<std::string, std::string>;

void expectNamesAndAccelerators(QWidget* window, const Names& expected) {
    const Names names = accessibleNames(window);
    for (const auto& [control, name] : names)
        EXPECT_FALSE(name.empty()) << control << " has no name";
    EXPECT_EQ(names, expected);
    EXPECT_EQ(sharedAccelerators(window), QStringList());
}

} // namespace

TEST(KeyboardAccess, SetupDialog) {
    SetupDialogOnOneEvent setup;
    TTimerSet& dialog = setup.dialog();
    expectNamesAndAccelerators(&dialog, {{"TimerSet", "Zeptora Setup for Friday, 19 June 2026"},
                                         {"EventBox", "Schedule"},
                                         {"AddBtn", "Add"},
                                         {"UpdateBtn", "Update"},
                                         {"DelBtn", "Delete"},
                                         {"CancelBtn", "Close"},
                                         {"TimePicker", "Start Time"},
                                         {"Current", "Now"},
                                         {"HelpBtn", "Help"},
                                         {"RepeatMinutes", "Minutes"},
                                         {"RepeatHours", "Hours"},
                                         {"RepeatMin", "Repeat Every"},
                                         {"PgmName", "Program"},
                                         {"BrowseBtn", "Browse..."},
                                         {"RunParms", "Parameters"},
                                         {"PageCtl", "Event action"},
                                         {"Memo", "Note"},
                                         {"Email", "E-mail"},
                                         {"Chime", "Hourly chime"}});
}

TEST(KeyboardAccess, NoteWindow) {
    EventTable table;
    testsupport::FakeClock clock{FormMorning};
    TMemoForm note(table, clock);
    note.showNote("Take the pills", "/tmp/Note0001.txt", " 09:00 AM");
    expectNamesAndAccelerators(&note, {{"MemoForm", "Timer Note"}, {"Memo", "Note text"}});
}

TEST(KeyboardAccess, AboutBox) {
    TAboutBox about;
    expectNamesAndAccelerators(&about, {{"AboutBox", "About Zeptora"}, {"OKButton", "OK"}});
}

// Orca speaks a control as Tab reaches it only when the control lies in the active window as Orca
// sees it, and when the focus change is the first it hears of the control.
TEST(KeyboardAccess, EveryControlOfEachWindowIsSpokenWhenTabFirstReachesIt) {
    SetupDialogOnOneEvent setup;
    EventTable table;
    testsupport::FakeClock clock{FormMorning};
    TMemoForm note(table, clock);
    note.showNote("Take the pills", "/tmp/Note0001.txt", " 09:00 AM");
    TAboutBox about;
    for (QWidget* window : std::initializer_list<QWidget*>{&setup.dialog(), &note, &about}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(windowsInside(window), QStringList());
        EXPECT_EQ(caretsBeforeFocus(window), QStringList());
        window->hide();
    }
}
