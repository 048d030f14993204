#include "DesktopSession.h"

#include <QFile>

// The notification icon, its menu and the note window of the real zeptora, driven with the mouse
// and the keyboard as a user drives them, on a display with trayer as the notification area.

namespace {

const QString NoteWindow = QStringLiteral("^Timer Note$");
const QString NoteFile = QStringLiteral("Note0001.txt");
const QByteArray NoteText = "Take the pills\r\nwith water";

} // namespace

class TrayE2E : public DesktopSession {
protected:
    // Starts the tray host and zeptora, and returns the icon's place once it has docked.
    Geometry startWithIcon(const QString& fakeTime) {
        startTrayHost();
        startZeptora(fakeTime);
        QStringList icons;
        EXPECT_TRUE(waitFor([&] {
            icons = trayIconWindows();
            return !icons.isEmpty();
        })) << "no notification icon";
        return icons.isEmpty() ? Geometry{} : windowGeometry(icons.first());
    }

    // zeptora's visible windows other than the icon and the note: the open menus.
    QStringList menuWindows() {
        QStringList menus;
        const QStringList icons = trayIconWindows();
        for (const QString& window : findWindowsByClass(QStringLiteral("zeptora"))) {
            if (!icons.contains(window) && windowName(window) != QLatin1String("Timer Note"))
                menus << window;
        }
        return menus;
    }

    // Waits for the note window and returns it.
    QString waitForNote() {
        QStringList notes;
        EXPECT_TRUE(waitFor([&] {
            notes = findWindows(NoteWindow);
            return !notes.isEmpty();
        })) << "no note window";
        return notes.isEmpty() ? QString() : notes.first();
    }

    // Opens the note's menu with a click on its picture; false when it did not open.
    bool openNoteMenu(const QString& note) {
        const Geometry window = windowGeometry(note);
        clickAt(window.x + 10, window.y + 8, QStringLiteral("1"));
        return waitFor([this] { return !menuWindows().isEmpty(); });
    }

    // Edits the note through its menu and types text after what it holds; false when the menu did not open.
    bool typeAtTheEnd(const QString& note, const QString& text) {
        if (!openNoteMenu(note))
            return false;
        pressKeys({QStringLiteral("e")}); // "&Edit"
        const Geometry window = windowGeometry(note);
        clickAt(window.x + 60, window.y + 50, QStringLiteral("1"));
        pressKeys({QStringLiteral("ctrl+End")});
        typeText(text);
        return true;
    }

    // True once the note shows expected: its text selected and copied, as a user would take it (a
    // click in the text first, each time, since the window may just have changed notes).
    bool showsText(const QString& note, const QString& expected) {
        const Geometry window = windowGeometry(note);
        return waitFor([&] {
            clickAt(window.x + 60, window.y + 50, QStringLiteral("1"));
            pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
            return clipboardText() == expected;
        });
    }

    // A note event (at 09:00 unless said otherwise) with its note file.
    void scheduleNote(const QStringList& moreLines = {}, const QString& time = QStringLiteral(" 09:00 AM")) {
        writeFile(NoteFile, NoteText);
        writeSchedule(QStringList{eventLine(time, {}, QLatin1Char('[') + NoteFile + ']')} + moreLines);
    }
};

TEST_F(TrayE2E, RightClickOpensTheMenuAtTheMouseAndCloseLeavesNoIcon) {
    const Geometry icon = startWithIcon(QStringLiteral("@2026-06-19 08:00:05"));
    ASSERT_GT(icon.width, 0);
    screenshot(QStringLiteral(E2E_ARTIFACT_DIR "/tray-icon.png"));

    const int x = icon.x + icon.width / 2;
    const int y = icon.y + icon.height / 2;
    clickAt(x, y, QStringLiteral("1"));
    EXPECT_TRUE(holdsFor([this] { return menuWindows().isEmpty(); }, std::chrono::milliseconds{1500}))
        << "a left click opened something";

    clickAt(x, y, QStringLiteral("3"));
    ASSERT_TRUE(waitFor([this] { return !menuWindows().isEmpty(); })) << "no menu";
    const QStringList menus = menuWindows();
    EXPECT_EQ(menus.size(), 1) << "the menu must show once";
    const Geometry menu = windowGeometry(menus.first());
    // At the mouse: a corner of the menu is at the pointer, moved only as far as the screen's edge needs.
    EXPECT_TRUE(menu.y == y || menu.y + menu.height == y) << menu.y << " " << menu.height << " " << y;
    EXPECT_GE(x, menu.x);
    EXPECT_LE(x, menu.x + menu.width);

    pressKeys({QStringLiteral("c")}); // "&Close"
    ASSERT_TRUE(waitFor([this] { return !zeptoraRunning(); })) << "Close did not end the program";
    const ProgramExit exit = stopZeptora();
    EXPECT_TRUE(exit.finished && !exit.signalled && exit.code == 0) << exit.describe().toStdString();
    EXPECT_TRUE(trayIconWindows().isEmpty()) << "an icon was left in the notification area";
}

TEST_F(TrayE2E, TerminationRemovesTheIcon) {
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:00:05")).width, 0);
    const ProgramExit exit = stopZeptora();
    EXPECT_TRUE(exit.finished && !exit.signalled && exit.code == 0) << exit.describe().toStdString();
    EXPECT_TRUE(trayIconWindows().isEmpty()) << "an icon was left in the notification area";
}

TEST_F(TrayE2E, NoteShowsItsTextAndSaveWritesTheEdit) {
    scheduleNote();
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());
    const Geometry window = windowGeometry(note);
    EXPECT_EQ(window.width, 143);
    EXPECT_EQ(window.height, 89);

    // The text as shown: select it all in the note and copy it.
    clickAt(window.x + 60, window.y + 50, QStringLiteral("1"));
    pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    EXPECT_TRUE(waitFor([this] { return clipboardText() == QLatin1String("Take the pills\nwith water"); }))
        << clipboardText().toStdString();

    ASSERT_TRUE(typeAtTheEnd(note, QStringLiteral(" now")));
    ASSERT_TRUE(openNoteMenu(note));
    pressKeys({QStringLiteral("s")}); // "&Save"
    EXPECT_TRUE(waitFor([this] { return readFile(path(NoteFile)) == "Take the pills\r\nwith water now"; }))
        << readFile(path(NoteFile)).toStdString();
    EXPECT_FALSE(findWindows(NoteWindow).isEmpty()) << "saving keeps the note on the screen";
}

// Snooze reached without the mouse: the Menu key and Shift+F10 open the note's menu, Escape closes
// the note. The mouse only puts the focus in the note, as the desktop's window switching would.
TEST_F(TrayE2E, TheNotesMenuOpensByKeyboardAndEscapeClosesTheNote) {
    scheduleNote();
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());
    const Geometry window = windowGeometry(note);
    clickAt(window.x + 60, window.y + 50, QStringLiteral("1"));

    pressKeys({QStringLiteral("Menu")});
    ASSERT_TRUE(waitFor([this] { return !menuWindows().isEmpty(); })) << "the Menu key opened no menu";
    const Geometry menu = windowGeometry(menuWindows().first());
    EXPECT_EQ(menu.x, window.x + 20);
    EXPECT_EQ(menu.y, window.y + 12);
    pressKeys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([this] { return menuWindows().isEmpty(); }));
    EXPECT_FALSE(findWindows(NoteWindow).isEmpty()) << "Escape in the menu closes only the menu";

    pressKeys({QStringLiteral("shift+F10")});
    ASSERT_TRUE(waitFor([this] { return !menuWindows().isEmpty(); })) << "Shift+F10 opened no menu";
    pressKeys({QStringLiteral("z"), QStringLiteral("5")}); // "Snoo&ze..." then "&5 min"
    ASSERT_TRUE(waitFor([this] { return findWindows(NoteWindow).isEmpty(); })) << "snoozing hides the note";

    ASSERT_TRUE(waitFor([this] { return !findWindows(NoteWindow).isEmpty(); }, std::chrono::milliseconds{90000}))
        << "the snoozed note did not come back";
    clickAt(window.x + 60, window.y + 50, QStringLiteral("1"));
    pressKeys({QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([this] { return findWindows(NoteWindow).isEmpty(); })) << "Escape did not close the note";
    EXPECT_TRUE(zeptoraRunning());
}

// The names of two notes made for 09:00 on Nov 3 and on Jan 3: the first holds the second.
TEST_F(TrayE2E, SnoozeBringsBackTheNoteSnoozedNotOneWhoseNameHoldsItsName) {
    writeFile(QStringLiteral("1130900.txt"), "water the plants");
    writeFile(QStringLiteral("130900.txt"), "take the medicine");
    writeSchedule({eventLine(QStringLiteral(" 08:00 AM"), {}, QStringLiteral("[1130900.txt]")),
                   eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[130900.txt]"))});
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    const auto shownText = [this](const QString& note) {
        const Geometry window = windowGeometry(note);
        clickAt(window.x + 60, window.y + 50, QStringLiteral("1"));
        pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        QString text;
        waitFor([&] {
            text = clipboardText();
            return !text.isEmpty() && text != QLatin1String("-");
        });
        runTool(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("printf - | xclip -selection clipboard >/dev/null 2>&1")});
        return text;
    };
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());
    ASSERT_EQ(shownText(note), QLatin1String("take the medicine"));

    ASSERT_TRUE(openNoteMenu(note));
    pressKeys({QStringLiteral("z"), QStringLiteral("5")}); // "Snoo&ze..." then "&5 min"
    ASSERT_TRUE(waitFor([this] { return findWindows(NoteWindow).isEmpty(); })) << "snoozing hides the note";
    ASSERT_TRUE(waitFor([this] { return !findWindows(NoteWindow).isEmpty(); }, std::chrono::milliseconds{90000}))
        << "the snoozed note did not come back";
    EXPECT_EQ(shownText(waitForNote()), QLatin1String("take the medicine"));
}

// A note that fires and is snoozed for five minutes, with two markers that bracket its return:
// the note comes back after the early one and before the late one.
struct SnoozeCase {
    const char* name;
    const char* start; // libfaketime's start, ten times fast
    const char* note;
    const char* early;
    const char* late;
};

void PrintTo(const SnoozeCase& snooze, std::ostream* out) {
    *out << snooze.name;
}

class SnoozeE2E : public TrayE2E, public ::testing::WithParamInterface<SnoozeCase> {};

TEST_P(SnoozeE2E, SnoozedNoteFiresAgainFiveMinutesLater) {
    const SnoozeCase& snooze = GetParam();
    const QString early = writeRecorder(QStringLiteral("early.sh"));
    const QString late = writeRecorder(QStringLiteral("late.sh"));
    scheduleNote({eventLine(QLatin1String(snooze.early), early, QStringLiteral("early")),
                  eventLine(QLatin1String(snooze.late), late, QStringLiteral("late"))},
                 QLatin1String(snooze.note));
    ASSERT_GT(startWithIcon(QLatin1String(snooze.start)).width, 0);
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());

    ASSERT_TRUE(openNoteMenu(note));
    pressKeys({QStringLiteral("z"), QStringLiteral("5")}); // "Snoo&ze..." then "&5 min"
    ASSERT_TRUE(waitFor([this] { return findWindows(NoteWindow).isEmpty(); })) << "snoozing hides the note";
    EXPECT_TRUE(recordedCalls(QStringLiteral("early.sh")).isEmpty()) << "snoozed too late for this check";

    ASSERT_TRUE(waitFor([this] { return !findWindows(NoteWindow).isEmpty(); }, std::chrono::milliseconds{90000}))
        << "the snoozed note did not come back";
    EXPECT_EQ(recordedCalls(QStringLiteral("early.sh")), QStringList{QStringLiteral("<early>")});
    EXPECT_EQ(recordedCalls(QStringLiteral("late.sh")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    E2E, SnoozeE2E,
    ::testing::Values(SnoozeCase{"Morning", "@2026-06-19 08:59:05 x10", " 09:00 AM", " 09:04 AM", " 09:08 AM"},
                      // Snoozed at 23:58, back at 00:03.
                      SnoozeCase{"PastMidnight", "@2026-06-19 23:57:05 x10", "11:58 PM", " 12:02 AM", " 12:06 AM"}),
    [](const ::testing::TestParamInfo<SnoozeCase>& row) { return row.param.name; });

// Only Save writes the note file. With a second note waiting, Escape leaves the first note's file as
// it was and the second takes the window, as its file holds it.
TEST_F(TrayE2E, EscapeWithANoteWaitingLeavesTheNoteFileAsItWas) {
    writeFile(NoteFile, NoteText);
    writeFile(QStringLiteral("Later.txt"), "The second note");
    // A marker at 09:03: by its call the second note has fired.
    writeSchedule(
        {eventLine(QStringLiteral(" 09:00 AM"), {}, QLatin1Char('[') + NoteFile + ']'),
         eventLine(QStringLiteral(" 09:02 AM"), {}, QStringLiteral("[Later.txt]")),
         eventLine(QStringLiteral(" 09:03 AM"), writeRecorder(QStringLiteral("later.sh")), QStringLiteral("later"))});
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());
    ASSERT_TRUE(typeAtTheEnd(note, QStringLiteral(" typed")));
    ASSERT_TRUE(waitFor([this] { return !recordedCalls(QStringLiteral("later.sh")).isEmpty(); },
                        std::chrono::milliseconds{60000}));

    // The first note and its typing stay on the screen while the second waits.
    EXPECT_TRUE(showsText(note, QStringLiteral("Take the pills\nwith water typed"))) << clipboardText().toStdString();
    EXPECT_EQ(readFile(path(NoteFile)), NoteText) << "nothing is saved behind the user's back";

    pressKeys({QStringLiteral("Escape")});
    ASSERT_FALSE(waitForNote().isEmpty());
    EXPECT_TRUE(showsText(note, QStringLiteral("The second note"))) << clipboardText().toStdString();
    EXPECT_EQ(readFile(path(NoteFile)), NoteText);
    EXPECT_EQ(readFile(path(QStringLiteral("Later.txt"))), "The second note");
}

// Without a note waiting, Escape writes nothing either, and the typing does not come back: the note's
// next showing (it repeats every minute) shows its file, read-only.
TEST_F(TrayE2E, TypingLeftByEscapeNeitherReachesTheFileNorComesBack) {
    writeFile(NoteFile, NoteText);
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), {}, QLatin1Char('[') + NoteFile + ']', 1)});
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());
    ASSERT_TRUE(typeAtTheEnd(note, QStringLiteral(" typed")));
    pressKeys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([this] { return findWindows(NoteWindow).isEmpty(); })) << "Escape did not close the note";
    EXPECT_EQ(readFile(path(NoteFile)), NoteText);

    // The next minute shows it again: as the file holds it, and typing goes nowhere.
    ASSERT_TRUE(waitFor([this] { return !findWindows(NoteWindow).isEmpty(); })) << "the note did not fire again";
    EXPECT_TRUE(showsText(note, QStringLiteral("Take the pills\nwith water"))) << clipboardText().toStdString();
    pressKeys({QStringLiteral("ctrl+End")});
    typeText(QStringLiteral(" more"));
    EXPECT_TRUE(showsText(note, QStringLiteral("Take the pills\nwith water"))) << clipboardText().toStdString();
    EXPECT_EQ(readFile(path(NoteFile)), NoteText);
}

// A note that waits shows its file as it is when it takes the window: here an editor rewrote it.
// Saved, a note shows the saved text when its event fires again behind another.
TEST_F(TrayE2E, ANoteThatWaitedShowsItsFileAsItIsWhenItTakesTheWindow) {
    writeFile(QStringLiteral("a.txt"), "A original");
    writeFile(QStringLiteral("b.txt"), "B original");
    // A recorder every minute: the minutes that pass.
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[a.txt]"), 1),
                   eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[b.txt]")),
                   eventLine(QStringLiteral(" 09:00 AM"), writeRecorder(QStringLiteral("minutes.sh")),
                             QStringLiteral("minute"), 1)});
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());
    ASSERT_TRUE(showsText(note, QStringLiteral("A original"))) << clipboardText().toStdString();
    writeFile(QStringLiteral("b.txt"), "B from the editor");

    // Edit A and save: B takes the window, as the editor left it.
    ASSERT_TRUE(typeAtTheEnd(note, QStringLiteral(" edited")));
    ASSERT_TRUE(openNoteMenu(note));
    pressKeys({QStringLiteral("s")}); // "&Save"
    ASSERT_TRUE(waitFor([this] { return readFile(path(QStringLiteral("a.txt"))) == "A original edited"; }))
        << readFile(path(QStringLiteral("a.txt"))).toStdString();
    EXPECT_TRUE(showsText(note, QStringLiteral("B from the editor"))) << clipboardText().toStdString();

    // Two minute marks later A has fired again behind B; closing B shows A as saved.
    const qsizetype minutes = recordedCalls(QStringLiteral("minutes.sh")).size();
    ASSERT_TRUE(waitFor([&] { return recordedCalls(QStringLiteral("minutes.sh")).size() >= minutes + 2; }));
    EXPECT_TRUE(showsText(note, QStringLiteral("B from the editor"))) << clipboardText().toStdString();
    pressKeys({QStringLiteral("Escape")});
    EXPECT_TRUE(showsText(note, QStringLiteral("A original edited"))) << clipboardText().toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("a.txt"))), "A original edited");
}

// Save never overwrites a note file that changed on disk since the note came up: the file keeps the
// other text, the typing goes beside it, and a box says so.
TEST_F(TrayE2E, SaveOverANoteChangedOnDiskKeepsBothTexts) {
    scheduleNote();
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());
    ASSERT_TRUE(typeAtTheEnd(note, QStringLiteral(" now")));
    writeFile(NoteFile, "Rewritten by an editor");
    ASSERT_TRUE(openNoteMenu(note));
    pressKeys({QStringLiteral("s")}); // "&Save"

    const QString copy = path(QStringLiteral("Note0001 (edited).txt"));
    EXPECT_TRUE(waitFor([&] { return readFile(copy) == "Take the pills\r\nwith water now"; }))
        << readFile(copy).toStdString();
    EXPECT_TRUE(waitFor([this] { return !findWindows(QStringLiteral("^Zeptora$")).isEmpty(); })) << "no message box";
    EXPECT_EQ(readFile(path(NoteFile)), "Rewritten by an editor");
}

TEST_F(TrayE2E, SaveRefusesANoteTheUserMayNotWriteAndSaysSo) {
    if (!runZeptoraAsOrdinaryUser())
        GTEST_SKIP() << "running as root and there is no user \"nobody\" to run zeptora as";
    scheduleNote();
    giveToZeptorasUser(NoteFile);
    giveToZeptorasUser(QStringLiteral("Zeptora.cfg"));
    ASSERT_TRUE(QFile::setPermissions(path(NoteFile),
                                      QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    const QString note = waitForNote();
    ASSERT_FALSE(note.isEmpty());
    ASSERT_TRUE(typeAtTheEnd(note, QStringLiteral(" now")));
    ASSERT_TRUE(openNoteMenu(note));
    pressKeys({QStringLiteral("s")}); // "&Save"

    EXPECT_TRUE(waitFor([this] { return !findWindows(QStringLiteral("^Zeptora$")).isEmpty(); })) << "no message box";
    EXPECT_EQ(readFile(path(NoteFile)), NoteText);
    // The mode as the file holds it (the "user" bits are what the tests' own user may do).
    const QFileDevice::Permissions user = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(path(NoteFile)) & ~user,
              QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

TEST_F(TrayE2E, FiveNotesOfOneMinuteAreEachSeenInTurn) {
    QStringList lines;
    for (int n = 1; n <= 5; ++n) {
        const QString name = QStringLiteral("Note%1.txt").arg(n);
        writeFile(name, "note " + QByteArray::number(n));
        lines << eventLine(QStringLiteral(" 09:00 AM"), {}, QLatin1Char('[') + name + ']');
    }
    // A marker a minute later: by its call every note has fired.
    lines << eventLine(QStringLiteral(" 09:01 AM"), writeRecorder(QStringLiteral("later.sh")), QStringLiteral("later"));
    writeSchedule(lines);
    ASSERT_GT(startWithIcon(QStringLiteral("@2026-06-19 08:59:05 x10")).width, 0);
    ASSERT_TRUE(waitFor([this] { return !recordedCalls(QStringLiteral("later.sh")).isEmpty(); }));

    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const QString note = waitForNote();
        ASSERT_FALSE(note.isEmpty());
        EXPECT_TRUE(showsText(note, QStringLiteral("note %1").arg(n))) << clipboardText().toStdString();
        ASSERT_TRUE(openNoteMenu(note));
        pressKeys({QStringLiteral("c")}); // "&Close": the next note takes the window
    }
    EXPECT_TRUE(waitFor([this] { return findWindows(NoteWindow).isEmpty(); })) << "a sixth note was shown";
}
