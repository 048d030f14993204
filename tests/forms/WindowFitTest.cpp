#include "WindowFit.h"
#include "FormTestSupport.h"
#include "TAboutBox.h"
#include "TMemoForm.h"
#include "TTimerSet.h"
#include "TableSlots.h"

#include <QTemporaryDir>

using namespace zeptora;
using namespace formtest;

// Every window the program shows, as a user reads it in the desktop's font (and again at twice the
// scale, in a test run of its own).

TEST(WindowsFitTheDesktop, SetupDialog) {
    SetupDialogOnOneEvent setup;
    TTimerSet& dialog = setup.dialog();
    dialog.show();
    expectFitsTheDesktop(&dialog);
}

TEST(WindowsFitTheDesktop, NoteWindow) {
    EventTable table;
    testsupport::FakeClock clock{FormMorning};
    TMemoForm note(table, clock);
    note.showNote("Take the pills", "/tmp/Note0001.txt", " 09:00 AM");
    expectFitsTheDesktop(&note);
}

TEST(WindowsFitTheDesktop, AboutBox) {
    TAboutBox about;
    about.show();
    expectFitsTheDesktop(&about);
}
