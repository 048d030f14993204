#include "DesktopSession.h"

#include <QDir>
#include <QFile>

// The setup dialog of the real zeptora, driven as a user drives it: a double click on the
// notification icon, the mouse on the dialog's tabs and fields, typing with the keyboard.

namespace {

// Places within the dialog, from its layout: the window has no frame on this bare display. The event
// list grows to show its times in the desktop's font, and what lies right of it moves over as much.
using Spot = DesktopSession::Spot;
constexpr Spot RunTab{190, 24};
constexpr Spot NoteTab{240, 24};
constexpr Spot ProgramField{300, 53};
constexpr Spot ParametersField{300, 107};
constexpr Spot NoteField{220, 60};
constexpr Spot PickerMinutes{223, 168}; // the minute digits of the time picker
constexpr Spot AddButton{126, 30};
constexpr Spot UpdateButton{125, 76};
constexpr Spot RepeatField{410, 150}; // the value of Repeat Every
constexpr Spot DeleteButton{125, 123};
// Rows of the event list, the first and the second (rows are about 18 pixels high).
constexpr Spot FirstRow{40, 26};
constexpr Spot SecondRow{40, 44};
constexpr Spot CloseButton{126, 202};

const QString SetupWindow = QStringLiteral("^Zeptora Setup for ");
constexpr int DesignedWidth = 455;
constexpr int ListRight = 90;

} // namespace

class SetupE2E : public DesktopSession {
protected:
    void clickAt(const Geometry& window, Spot spot, int count = 1) {
        const int x =
            spot.x > ListRight && window.width > DesignedWidth ? spot.x + window.width - DesignedWidth : spot.x;
        xdotool({QStringLiteral("mousemove"), QString::number(window.x + x), QString::number(window.y + spot.y),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
    }

    // Waits for the notification icon and returns its window: zeptora's first window, kept, since the
    // dialog and the menus are zeptora's windows too.
    QString waitForIcon() {
        if (!m_icon.isEmpty())
            return m_icon;
        QStringList icons;
        EXPECT_TRUE(waitFor([&] {
            icons = findWindowsByClass(QStringLiteral("zeptora"));
            return !icons.isEmpty();
        })) << "no notification icon";
        m_icon = icons.isEmpty() ? QString() : icons.first();
        return m_icon;
    }

    QString m_icon;

    // Double-clicks the notification icon and returns the setup dialog's window.
    QString openSetup() {
        const QString iconWindow = waitForIcon();
        if (iconWindow.isEmpty())
            return {};
        const Geometry icon = windowGeometry(iconWindow);
        clickAt(icon, {icon.width / 2, icon.height / 2}, 2);
        return waitForDialog();
    }

    // Chooses New in the icon's menu and returns the setup dialog's window.
    QString openNew() {
        const QString iconWindow = waitForIcon();
        if (iconWindow.isEmpty())
            return {};
        const Geometry icon = windowGeometry(iconWindow);
        xdotool({QStringLiteral("mousemove"), QString::number(icon.x + icon.width / 2),
                 QString::number(icon.y + icon.height / 2), QStringLiteral("click"), QStringLiteral("3")});
        // The menu takes the keyboard once it is up: "&New" is its first item.
        EXPECT_TRUE(waitFor([&] { return findWindowsByClass(QStringLiteral("zeptora")).size() > 1; }))
            << "the icon's menu did not open";
        pressKeys({QStringLiteral("n")});
        return waitForDialog();
    }

    QString waitForDialog() {
        QStringList dialogs;
        EXPECT_TRUE(waitFor([&] {
            dialogs = findWindows(SetupWindow);
            return !dialogs.isEmpty();
        })) << "the setup dialog did not open";
        return dialogs.isEmpty() ? QString() : dialogs.first();
    }
};

TEST_F(SetupE2E, AnEventAddedWithANoteIsSavedAndFiresAtItsMinute) {
    startTrayHost();
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    writeSchedule({});
    // An empty schedule opens in New mode with the time at 08:58; the event is set for 08:59.
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString dialog = openSetup();
    ASSERT_FALSE(dialog.isEmpty());
    const Geometry window = windowGeometry(dialog);
    EXPECT_GE(window.width, DesignedWidth);
    EXPECT_EQ(window.height, 217);
    screenshot(QStringLiteral(E2E_ARTIFACT_DIR "/setup-new.png"), dialog);

    clickAt(window, RunTab);
    clickAt(window, ProgramField);
    typeText(recorder);
    clickAt(window, ParametersField);
    typeText(QStringLiteral("fired"));
    clickAt(window, NoteTab);
    clickAt(window, NoteField);
    typeText(QStringLiteral("Take the pills"));
    clickAt(window, PickerMinutes);
    pressKeys({QStringLiteral("Up")});
    clickAt(window, AddButton);

    const QByteArray line = " 08:59 AM    ," + recorder.toUtf8() + ",0,fired[6190859.txt]";
    ASSERT_TRUE(waitFor([&] { return readFile(path(QStringLiteral("Zeptora.cfg"))).contains(line); }))
        << readFile(path(QStringLiteral("Zeptora.cfg"))).toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))), "Zeptora schedule\r\n0\r\n" + line + "\r\n");
    EXPECT_EQ(readFile(path(QStringLiteral("6190859.txt"))), "Take the pills");

    clickAt(window, CloseButton);
    EXPECT_TRUE(waitFor([&] { return findWindows(SetupWindow).isEmpty(); })) << "the dialog did not close";

    // The event fires in its minute, at the tick that falls in 08:59.
    ASSERT_TRUE(
        waitFor([&] { return !recordedCalls(QStringLiteral("rec.sh")).isEmpty(); }, std::chrono::milliseconds{120000}));
    EXPECT_EQ(recordedCalls(QStringLiteral("rec.sh")), QStringList{QStringLiteral("<fired>")});
}

TEST_F(SetupE2E, TheIconsMenuKeepsWorkingWhileTheDialogIsOpen) {
    startTrayHost();
    writeSchedule({});
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString icon = waitForIcon();
    const QString dialog = openSetup();
    ASSERT_FALSE(dialog.isEmpty());

    const Geometry place = windowGeometry(icon);
    xdotool({QStringLiteral("mousemove"), QString::number(place.x + place.width / 2),
             QString::number(place.y + place.height / 2), QStringLiteral("click"), QStringLiteral("3")});
    const auto menus = [&] {
        QStringList others = findWindowsByClass(QStringLiteral("zeptora"));
        others.removeAll(icon);
        others.removeAll(dialog);
        return others;
    };
    EXPECT_TRUE(waitFor([&] { return !menus().isEmpty(); })) << "the icon's menu did not open";
}

TEST_F(SetupE2E, ASecondOpenRequestLeavesTheDialogInNewMode) {
    startTrayHost();
    const QByteArray existing = " 10:00 AM    ,,0,[6191000.txt]";
    writeSchedule({QString::fromUtf8(existing)});
    writeFile(QStringLiteral("6191000.txt"), "existing note");
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString dialog = openNew();
    ASSERT_FALSE(dialog.isEmpty());
    // A double click on the icon while the dialog is open.
    ASSERT_EQ(openSetup(), dialog);
    const Geometry window = windowGeometry(dialog);

    clickAt(window, NoteTab);
    clickAt(window, NoteField);
    typeText(QStringLiteral("A new note"));
    // Update is off in New mode: the existing event stays as it is.
    clickAt(window, UpdateButton);
    clickAt(window, AddButton);
    const QByteArray added = " 08:58 AM    ,,0,[6190858.txt]";
    ASSERT_TRUE(waitFor([&] { return readFile(path(QStringLiteral("Zeptora.cfg"))).contains(added); }))
        << readFile(path(QStringLiteral("Zeptora.cfg"))).toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))),
              "Zeptora schedule\r\n0\r\n" + added + "\r\n" + existing + "\r\n");
    EXPECT_EQ(readFile(path(QStringLiteral("6191000.txt"))), "existing note");
    EXPECT_EQ(readFile(path(QStringLiteral("6190858.txt"))), "A new note");
}

TEST_F(SetupE2E, DeleteAfterADragBetweenRowsDeletesTheHighlightedEvent) {
    startTrayHost();
    const QByteArray first = " 07:00 AM    ,,0,[A.txt]";
    const QByteArray second = " 08:00 AM    ,,0,[B.txt]";
    writeSchedule({QString::fromUtf8(first), QString::fromUtf8(second)});
    writeFile(QStringLiteral("A.txt"), "note A");
    writeFile(QStringLiteral("B.txt"), "note B");
    // Before both events: the first is the next one, and the dialog opens on it.
    startZeptora(QStringLiteral("@2026-06-19 06:58:10"));
    const QString dialog = openSetup();
    ASSERT_FALSE(dialog.isEmpty());
    const Geometry window = windowGeometry(dialog);

    // Press on the row shown, drag to the other, release there.
    xdotool({QStringLiteral("mousemove"), QString::number(window.x + FirstRow.x),
             QString::number(window.y + FirstRow.y), QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int y = FirstRow.y + 3; y <= SecondRow.y; y += 3)
        xdotool({QStringLiteral("mousemove"), QString::number(window.x + SecondRow.x), QString::number(window.y + y)});
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    clickAt(window, DeleteButton);

    ASSERT_TRUE(waitFor([&] { return !readFile(path(QStringLiteral("Zeptora.cfg"))).contains(second); }))
        << readFile(path(QStringLiteral("Zeptora.cfg"))).toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))), "Zeptora schedule\r\n0\r\n" + first + "\r\n");
    EXPECT_EQ(readFile(path(QStringLiteral("A.txt"))), "note A");
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("B.txt"))));
}

TEST_F(SetupE2E, DeleteOfOneOfTwoEventsSharingANoteKeepsTheNoteFile) {
    startTrayHost();
    const QByteArray morning = " 09:00 AM    ,,0,[pills.txt]";
    const QByteArray evening = "05:00 PM    ,,0,[pills.txt]";
    writeSchedule({QString::fromUtf8(morning), QString::fromUtf8(evening)});
    writeFile(QStringLiteral("pills.txt"), "Take the pills");
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString dialog = openSetup();
    ASSERT_FALSE(dialog.isEmpty());
    const Geometry window = windowGeometry(dialog);

    // The evening row, the second: the arrow key from the first.
    clickAt(window, FirstRow);
    pressKeys({QStringLiteral("Down")});
    clickAt(window, DeleteButton);
    ASSERT_TRUE(waitFor([&] { return !readFile(path(QStringLiteral("Zeptora.cfg"))).contains(evening); }))
        << readFile(path(QStringLiteral("Zeptora.cfg"))).toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))), "Zeptora schedule\r\n0\r\n" + morning + "\r\n");
    EXPECT_EQ(readFile(path(QStringLiteral("pills.txt"))), "Take the pills") << "the 09:00 line still names it";

    // The last line that names it goes, and the file with it.
    clickAt(window, FirstRow);
    clickAt(window, DeleteButton);
    ASSERT_TRUE(waitFor([&] { return !readFile(path(QStringLiteral("Zeptora.cfg"))).contains(morning); }))
        << readFile(path(QStringLiteral("Zeptora.cfg"))).toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("pills.txt"))));
}

TEST_F(SetupE2E, ASaveKeepsALineZeptoraCannotReadAndEveryOther) {
    startTrayHost();
    // Five events, the second with a letter O for a zero.
    const QStringList lines = {QStringLiteral(" 06:00 AM    ,a,0,"), QStringLiteral(" 7:3O AM    ,b,0,"),
                               QStringLiteral(" 08:00 AM    ,c,0,"), QStringLiteral(" 09:00 AM    ,d,0,"),
                               QStringLiteral("10:00 PM    ,e,0,")};
    writeSchedule(lines);
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    QStringList boxes;
    ASSERT_TRUE(waitFor([&] {
        boxes = findWindows(QStringLiteral("^Zeptora$"));
        return !boxes.isEmpty();
    })) << "the bad line was not told";
    const auto answerBox = [&] {
        ASSERT_TRUE(waitFor([&] {
            boxes = findWindows(QStringLiteral("^Zeptora$"));
            return !boxes.isEmpty();
        }));
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), boxes.first()});
        pressKeys({QStringLiteral("Return")});
        ASSERT_TRUE(waitFor([&] { return findWindows(QStringLiteral("^Zeptora$")).isEmpty(); }));
    };
    answerBox();

    // The dialog opens on row CurrentEvent - 1 of its sorted list: the 09:00 event is in slot 4, and row 3
    // holds the unreadable line, which the dialog tells again.
    const QString icon = waitForIcon();
    ASSERT_FALSE(icon.isEmpty());
    const Geometry at = windowGeometry(icon);
    clickAt(at, {at.width / 2, at.height / 2}, 2);
    answerBox();
    const QString dialog = waitForDialog();
    ASSERT_FALSE(dialog.isEmpty());
    const Geometry window = windowGeometry(dialog);
    clickAt(window, FirstRow); // " 06:00 AM", first in the list's order
    clickAt(window, DeleteButton);
    ASSERT_TRUE(waitFor([&] { return !readFile(path(QStringLiteral("Zeptora.cfg"))).contains(" 06:00 AM"); }))
        << readFile(path(QStringLiteral("Zeptora.cfg"))).toStdString();
    // The rest, in the list's order, the unreadable line as it was written.
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))),
              "Zeptora schedule\r\n0\r\n"
              " 08:00 AM    ,c,0,\r\n 09:00 AM    ,d,0,\r\n 7:3O AM    ,b,0,\r\n10:00 PM    ,e,0,\r\n");
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Zeptora.cfg.bak")))) << "nothing was left out";
}

TEST_F(SetupE2E, ANoteThatIsNotUtf8KeepsItsBytesThroughAnUpdateOfTheRepeat) {
    startTrayHost();
    writeSchedule({QStringLiteral(" 10:00 AM    ,,0,[6191000.txt]")});
    const QByteArray latin1 = "caf\xe9 cr\xe8me\r\nna\xefve";
    writeFile(QStringLiteral("6191000.txt"), latin1);
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString dialog = openSetup();
    ASSERT_FALSE(dialog.isEmpty());
    const Geometry window = windowGeometry(dialog);

    clickAt(window, RepeatField);
    pressKeys({QStringLiteral("Up")});
    clickAt(window, UpdateButton);
    ASSERT_TRUE(waitFor([&] {
        return readFile(path(QStringLiteral("Zeptora.cfg"))).contains(" 10:00 AM    ,,1,[6191000.txt]");
    })) << readFile(path(QStringLiteral("Zeptora.cfg"))).toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("6191000.txt"))), latin1);
}

TEST_F(SetupE2E, AnAddThatCannotBeSavedIsUndoneAndCanBeTriedAgain) {
    if (!runZeptoraAsOrdinaryUser())
        GTEST_SKIP() << "running as root and there is no user \"nobody\" to run zeptora as";
    startTrayHost();
    const QByteArray existing = " 10:00 AM    ,,0,[6191000.txt]";
    writeSchedule({QString::fromUtf8(existing)});
    writeFile(QStringLiteral("6191000.txt"), "existing note");
    giveToZeptorasUser(QStringLiteral("Zeptora.cfg"));
    giveToZeptorasUser(QStringLiteral("6191000.txt"));
    const QString cfg = path(QStringLiteral("Zeptora.cfg"));
    const QByteArray before = readFile(cfg);
    ASSERT_TRUE(QFile::setPermissions(cfg, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString dialog = openNew();
    ASSERT_FALSE(dialog.isEmpty());
    const Geometry window = windowGeometry(dialog);

    clickAt(window, NoteTab);
    clickAt(window, NoteField);
    typeText(QStringLiteral("Due now"));
    clickAt(window, AddButton);
    ASSERT_TRUE(waitFor([this] { return !findWindows(QStringLiteral("^Zeptora$")).isEmpty(); })) << "no message box";
    EXPECT_EQ(readFile(cfg), before);
    EXPECT_EQ(startDirEntries(), (QStringList{QStringLiteral("6191000.txt"), QStringLiteral("Zeptora.cfg")}))
        << "the new note file is removed again";
    // The event is not in the table either: its minute passes without a note.
    EXPECT_TRUE(
        holdsFor([this] { return findWindows(QStringLiteral("^Timer Note$")).isEmpty(); }, std::chrono::seconds{5}));

    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([this] { return findWindows(QStringLiteral("^Zeptora$")).isEmpty(); })) << "the box stayed";
    ASSERT_TRUE(QFile::setPermissions(cfg, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther));
    clickAt(window, AddButton);
    const QByteArray added = " 08:58 AM    ,,0,[6190858.txt]";
    ASSERT_TRUE(waitFor([&] { return readFile(cfg).contains(added); })) << readFile(cfg).toStdString();
    EXPECT_EQ(readFile(cfg), "Zeptora schedule\r\n0\r\n" + added + "\r\n" + existing + "\r\n");
    EXPECT_EQ(readFile(path(QStringLiteral("6190858.txt"))), "Due now");
}

TEST_F(SetupE2E, AProgramWithACommaIsRefused) {
    startTrayHost();
    writeSchedule({});
    const QByteArray before = readFile(path(QStringLiteral("Zeptora.cfg")));
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString dialog = openNew();
    ASSERT_FALSE(dialog.isEmpty());
    const Geometry window = windowGeometry(dialog);

    clickAt(window, RunTab);
    clickAt(window, ProgramField);
    typeText(QStringLiteral("/home/me/bin/a,b.sh"));
    clickAt(window, AddButton);
    ASSERT_TRUE(waitFor([this] { return !findWindows(QStringLiteral("^Zeptora$")).isEmpty(); })) << "no message box";
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))), before);
}
