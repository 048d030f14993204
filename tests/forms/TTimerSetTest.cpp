/*
 * Drives the TTimerSet dialog with simulated clicks and keys and checks what comes of it in the
 * widgets, the event table, the schedule file on disk and the messages shown. One fixture holds
 * the table, the schedule file object, a clock with a set time and a temporary folder. Its open()
 * fills the table from text lines and builds the dialog on it, so it has to run before the helpers
 * that look up widgets. The dialog works on the fixture's own table, so a test can change that
 * table while the dialog is open and read the result from it afterwards. Table slots count from 1
 * and list rows from 0: slot 2 is row 1.
 */
#include "TTimerSet.h"

#include "FakeClock.h"
#include "FormTestSupport.h"
#include "ScheduleEditor.h"
#include "ScheduleFile.h"
#include "WindowFit.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zeptora;

namespace zeptora {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of SetupButtons. Without it a failed comparison would print raw bytes; with it the flags appear
// as 0 or 1 beside their names.
void PrintTo(const SetupButtons& b, std::ostream* out) {
    *out << "list " << b.list << " add " << b.add << " update " << b.update << " delete " << b.del << " close "
         << b.close;
}
} // namespace zeptora

namespace {

// A line is the time, the program, the repeat in minutes and the parameters, with the note's file
// name in brackets at the end. Morning times start with a space and afternoon times do not; the
// space sorts before the digits, which puts morning lines first when the lines are compared as
// text.
const std::string Nine = " 09:00 AM    ,/usr/bin/true,0,-x";
const std::string NoteAtTen = " 10:00 AM    ,,0,[6191000.txt]";
const std::string MailAtNoon = "12:00 PM    ,ZPTMAIL.EXE,0,bob@example.org[6191200.txt]";
const std::string TwoHourly = "03:00 PM    ,/usr/bin/env,120,";
const std::string TwentyMinutes = "04:00 PM    ,/usr/bin/env,20,";

// GoogleTest builds a new fixture for each test, so the folder, the table and the counters start
// fresh there. Within one test open() may be called repeatedly; the folder and its files then stay
// from one opening to the next.
class SetupDialog : public ::testing::Test {
public:
    // Opens the dialog on a table holding lines, as the main window opens it.
    void open(const std::vector<std::string>& lines, bool newMode = false, int currentEvent = 1) {
        // The old dialog goes first because it works on the table and file object that are
        // replaced next.
        m_dialog.reset();
        m_table = EventTable();
        m_file = ScheduleFile();
        m_table.StartDir = m_dir.path().toStdString();
        m_table.CfgFile = path("Zeptora.cfg").toStdString();
        m_table.ReservedLine = "Zeptora schedule";
        // As start-up leaves it: a schedule file on disk is the one the table was read from.
        if (QFile::exists(path("Zeptora.cfg")))
            m_file.seen(fileBytes("Zeptora.cfg").toStdString());
        (void)RebuildTable(m_table, lines);
        // Set after the rebuild, so the dialog starts from exactly this number, even one beyond
        // the table, such as 7 with two events.
        m_table.CurrentEvent = currentEvent;
        // Messages and saves are counted per opening, so a row of a table-driven test sees just
        // its own. m_helps is not reset here.
        m_boxes.m_texts.clear();
        m_prods = 0;
        m_dialog = std::make_unique<TTimerSet>(m_table, m_file, newMode, m_clock);
        QObject::connect(m_dialog.get(), &TTimerSet::helpAsked, [this] { ++m_helps; });
        QObject::connect(m_dialog.get(), &TTimerSet::scheduleSaved, [this] { ++m_prods; });
        // Until this call the widgets hold their design values, such as a repeat of 30; the
        // table's current event or the blank New mode fields come from here.
        m_dialog->FillFromTable();
        m_dialog->show();
    }

    // Searches the dialog's whole widget tree by object name and type. A miss is recorded as a
    // failure but the null pointer is still returned, so a caller that goes on to use it must
    // check it first or be sure of the name.
    template <typename W> W* find(const char* name) const {
        W* widget = m_dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QListWidget* list() const { return find<QListWidget>("EventBox"); }
    QLineEdit* program() const { return find<QLineEdit>("PgmName"); }
    QLineEdit* params() const { return find<QLineEdit>("RunParms"); }
    QPlainTextEdit* memo() const { return find<QPlainTextEdit>("Memo"); }
    QSpinBox* repeat() const { return find<QSpinBox>("RepeatMin"); }
    QRadioButton* hours() const { return find<QRadioButton>("RepeatHours"); }
    QRadioButton* minutes() const { return find<QRadioButton>("RepeatMinutes"); }
    QTimeEdit* picker() const { return find<QTimeEdit>("TimePicker"); }
    QCheckBox* email() const { return find<QCheckBox>("Email"); }
    QTabWidget* pages() const { return find<QTabWidget>("PageCtl"); }

    // The order of the values has to match the members of SetupButtons: list, Add, Update, Delete,
    // Close. isEnabled() does not depend on whether the widget is on the visible page.
    [[nodiscard]] SetupButtons buttons() const {
        return {list()->isEnabled(), button("AddBtn")->isEnabled(), button("UpdateBtn")->isEnabled(),
                button("DelBtn")->isEnabled(), button("CancelBtn")->isEnabled()};
    }
    [[nodiscard]] QStringList listed() const {
        QStringList lines;
        for (int row = 0; row < list()->count(); ++row)
            lines.append(list()->item(row)->text());
        return lines;
    }
    // The click goes through the widget's own event handling, so a disabled button does not react,
    // as it would not for a user.
    void click(QAbstractButton* target) const { QTest::mouseClick(target, Qt::LeftButton); }
    // Item views take mouse events on their viewport, and visualItemRect() gives viewport
    // coordinates, so the two fit together. The row has to exist and be scrolled into view for the
    // click to land on it.
    void clickRow(int row) const {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(list()->item(row)).center());
    }
    // The cursor goes to the end first, so the text is appended to a note already loaded instead
    // of landing in front of it.
    void typeNote(const QString& text) const {
        memo()->setFocus();
        memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo(), text);
    }

    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }
    // A file that cannot be opened reads as empty, just like an empty one. Tests that care whether
    // a file exists ask QFile::exists() instead.
    [[nodiscard]] QByteArray fileBytes(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces the old content, and without text mode the bytes go out as given, so a CR LF stays
    // a CR LF. The ASSERT leaves just this helper on failure; the calling test goes on.
    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The expected file content. The first argument has to be the same text that open() puts into
    // ReservedLine, or no comparison with a saved file could match.
    [[nodiscard]] QByteArray schedule(bool chime, const std::vector<std::string>& lines) const {
        return QByteArray::fromStdString(scheduleBytes("Zeptora schedule", chime, lines));
    }

    QTemporaryDir m_dir;
    // 19 June 2026, 08:30:15. The expected values rest on it: the picker's 08:30 for a new event,
    // the date in the caption, and note names such as 6190930.txt.
    testsupport::FakeClock m_clock{{2026, 6, 19, 8, 30, 15}};
    EventTable m_table;
    ScheduleFile m_file;
    formtest::MessageBoxCatcher m_boxes;
    // Counts scheduleSaved signals, so 0 after a refused operation means that no save was
    // announced.
    int m_prods = 0;
    int m_helps = 0;
    // Declared last so that it is destroyed first, while the table, file object and clock it was
    // given still exist.
    std::unique_ptr<TTimerSet> m_dialog;
};

} // namespace

// Each row opens the dialog, does one thing and compares the five enabled flags. Rows that end in
// a save also show that the dialog returns to the state it had after opening, or to New mode once
// no event is left.
TEST_F(SetupDialog, ButtonsFollowTheModeAndTheEdits) {
    // The flags are list, Add, Update, Delete, Close. An edit turns Update on and Delete and Close
    // off; changing the time with the arrows turns Add on as well, while the Now button does not.
    // In New mode Add and Close are on whatever is typed.
    constexpr SetupButtons shown{true, false, false, true, true};
    constexpr SetupButtons edited{true, false, true, false, false};
    constexpr SetupButtons timeChanged{true, true, true, false, false};
    constexpr SetupButtons newMode{false, true, false, false, true};
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        bool newMode;
        std::function<void(SetupDialog&)> act;
        SetupButtons expected;
    } rows[] = {
        {"opening empty", {}, false, [](SetupDialog&) {}, newMode},
        {"opening in setup mode", {Nine, TwoHourly}, false, [](SetupDialog&) {}, shown},
        {"opening in New mode", {Nine}, true, [](SetupDialog&) {}, newMode},
        {"program edited", {Nine}, false, [](SetupDialog& t) { QTest::keyClicks(t.program(), "x"); }, edited},
        {"parameters edited", {Nine}, false, [](SetupDialog& t) { QTest::keyClicks(t.params(), "y"); }, edited},
        {"note edited", {NoteAtTen}, false, [](SetupDialog& t) { t.typeNote("z"); }, edited},
        {"repeat value stepped",
         {Nine},
         false,
         [](SetupDialog& t) { QTest::keyClick(t.repeat(), Qt::Key_Up); },
         edited},
        {"time changed", {Nine}, false, [](SetupDialog& t) { QTest::keyClick(t.picker(), Qt::Key_Up); }, timeChanged},
        {"Now", {Nine}, false, [](SetupDialog& t) { t.click(t.button("Current")); }, edited},
        {"hours chosen for 20 minutes: the value stays, so does Delete",
         {TwentyMinutes},
         false,
         [](SetupDialog& t) { t.click(t.hours()); },
         {true, false, true, true, false}},
        {"minutes chosen for 2 hours: the value stays",
         {TwoHourly},
         false,
         [](SetupDialog& t) { t.click(t.minutes()); },
         {true, false, true, true, false}},
        {"hours chosen for 90 minutes: the value changes",
         {"04:00 PM    ,a,90,"},
         false,
         [](SetupDialog& t) { t.click(t.hours()); },
         edited},
        {"E-mail ticked", {Nine}, false, [](SetupDialog& t) { t.click(t.email()); }, edited},
        {"a click in the list drops the edit",
         {Nine, TwoHourly},
         false,
         [](SetupDialog& t) {
             // Up moves the hour from 09:00 to 10:00, which switches Add and Update on; the click
             // on the other row has to bring both back to off.
             QTest::keyClick(t.picker(), Qt::Key_Up);
             t.clickRow(1);
         },
         shown},
        {"a click on the shown entry drops the edit",
         {Nine, TwoHourly},
         false,
         [](SetupDialog& t) {
             // Row 0 is already the current row, so the click changes no selection. The dialog has
             // to react to the click itself to drop the edit.
             QTest::keyClicks(t.program(), "x");
             t.clickRow(0);
         },
         shown},
        {"an edit in New mode",
         {},
         false,
         [](SetupDialog& t) {
             // Program, time and note are changed one after the other, and none of them may move
             // the buttons away from their New mode state.
             QTest::keyClicks(t.program(), "x");
             QTest::keyClick(t.picker(), Qt::Key_Up);
             t.typeNote("n");
         },
         newMode},
        {"a repeat unit in New mode", {}, false, [](SetupDialog& t) { t.click(t.hours()); }, newMode},
        {"E-mail in New mode", {Nine}, true, [](SetupDialog& t) { t.click(t.email()); }, newMode},
        {"after Add in New mode",
         {Nine},
         true,
         [](SetupDialog& t) {
             // With neither a program nor a note Add would do nothing, so a program is typed to
             // make this a real save.
             QTest::keyClicks(t.program(), "/usr/bin/true");
             t.click(t.button("AddBtn"));
         },
         newMode},
        {"after Add in setup mode",
         {Nine},
         false,
         [](SetupDialog& t) {
             // In setup mode Add is off until the time changes, so without this key the click
             // would meet a disabled button.
             QTest::keyClick(t.picker(), Qt::Key_Up);
             t.click(t.button("AddBtn"));
         },
         shown},
        {"after Update",
         {Nine, TwoHourly},
         false,
         [](SetupDialog& t) {
             QTest::keyClicks(t.params(), "y");
             t.click(t.button("UpdateBtn"));
         },
         shown},
        {"after Delete", {Nine, TwoHourly}, false, [](SetupDialog& t) { t.click(t.button("DelBtn")); }, shown},
        {"after deleting the last event", {Nine}, false, [](SetupDialog& t) { t.click(t.button("DelBtn")); }, newMode},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one folder. When an earlier row has saved a schedule, open() registers
        // its bytes as seen, which keeps the next save from reporting a changed file.
        open(row.lines, row.newMode);
        row.act(*this);
        EXPECT_EQ(buttons(), row.expected);
        EXPECT_TRUE(m_boxes.m_texts.isEmpty()) << m_boxes.m_texts.join('\n').toStdString();
    }
}

// New mode is not asked for here; the empty table alone leads to it. The time is the clock's
// 08:30, and the repeat is 0, not the design value of 30.
TEST_F(SetupDialog, OpeningEmptyIsNewModeWithBlankFields) {
    open({});
    EXPECT_TRUE(m_dialog->newMode());
    EXPECT_EQ(pages()->currentWidget()->objectName(), "MemoTab");
    EXPECT_EQ(picker()->time().toString("hh:mm"), "08:30");
    EXPECT_EQ(program()->text(), "");
    EXPECT_EQ(params()->text(), "");
    EXPECT_EQ(repeat()->value(), 0);
    EXPECT_FALSE(email()->isChecked());
    EXPECT_TRUE(program()->isEnabled());
}

// The date comes from the clock, not from the system. The expected text is built with the default
// locale, so the test holds in whatever language it runs.
TEST_F(SetupDialog, CaptionCarriesTodaysLongDate) {
    open({Nine});
    EXPECT_EQ(m_dialog->windowTitle(),
              "Zeptora Setup for " + QLocale().toString(QDate(2026, 6, 19), QLocale::LongFormat));
}

// Plain text order, not time of day: 11:45 AM stands before 12:15 AM although it is later, and
// 01:00 PM before 12:30 PM. The leading space alone keeps the morning lines on top.
TEST_F(SetupDialog, ListsMorningBeforeAfternoonInTextOrder) {
    open({"12:30 PM    ,d,0,", " 11:45 AM    ,a,0,", "01:00 PM    ,c,0,", " 12:15 AM    ,b,0,"});
    EXPECT_EQ(listed(),
              (QStringList{" 11:45 AM    ,a,0,", " 12:15 AM    ,b,0,", "01:00 PM    ,c,0,", "12:30 PM    ,d,0,"}));
}

// The list shows the lines as the file has them, and a screen reader reads each as what it does.
TEST_F(SetupDialog, EachListedEventIsReadAsItsTimeAndWhatItDoes) {
    // The first line has a note, no program and a repeat of 30, which is read as a note shown
    // every 30 minutes. The second has a sound file and a repeat of 0, so nothing is said about
    // repeating.
    open({" 11:45 AM    ,,30,[N1.txt]", "01:00 PM    ,Zeptora.wav,0,"});
    EXPECT_EQ(listed(), (QStringList{" 11:45 AM    ,,30,[N1.txt]", "01:00 PM    ,Zeptora.wav,0,"}));
    QAccessibleInterface* schedule = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(schedule, nullptr);
    // The calls on child(0) and child(1) below need both children, so the test stops here if they
    // are not there.
    ASSERT_EQ(schedule->childCount(), 2);
    EXPECT_EQ(schedule->child(0)->text(QAccessible::Name),
              QStringLiteral("11:45 AM, shows the note N1.txt, every 30 minutes"));
    EXPECT_EQ(schedule->child(1)->text(QAccessible::Name), QStringLiteral("01:00 PM, plays Zeptora.wav"));
}

// CurrentEvent 2 selects row 1. The value 7 fits no slot of a table with two events, so the first
// row is taken.
TEST_F(SetupDialog, SelectsCurrentEventOrElseTheFirst) {
    open({Nine, TwoHourly}, false, 2);
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(program()->text(), "/usr/bin/env");
    open({Nine, TwoHourly}, false, 7);
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(program()->text(), "/usr/bin/true");
}

// Whole hours are shown as hours from 120 minutes up: 120 becomes 2, while 60 stays 60 minutes and
// 90 is no whole hour. 1500 minutes would be 25 hours, and the hours' maximum of 24 cuts it to 24.
TEST_F(SetupDialog, ShowsTheRepeatInItsUnit) {
    struct Row {
        int minutes;
        int value;
        bool hours;
        int maximum;
    } rows[] = {
        {120, 2, true, 24}, {90, 90, false, 1440}, {60, 60, false, 1440}, {0, 0, false, 1440}, {1500, 24, true, 24}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minutes);
        open({"04:00 PM    ,a," + std::to_string(row.minutes) + ","});
        EXPECT_EQ(repeat()->value(), row.value);
        EXPECT_EQ(hours()->isChecked(), row.hours);
        EXPECT_EQ(minutes()->isChecked(), !row.hours);
        EXPECT_EQ(repeat()->maximum(), row.maximum);
    }
}

// Goes from an event that sets the tick, the disabled program field and the Note page to ones that
// need them undone, so anything left over from the event before would show.
TEST_F(SetupDialog, ShowsEachEventAfterTheOtherWhole) {
    // Listed as 02:00 PM, 03:00 PM, 12:00 PM; the third is shown first.
    open({MailAtNoon, "02:00 PM    ,/usr/bin/env,30,a[b]", TwoHourly}, false, 3);
    // ZPTMAIL.EXE as the program is what ticks E-mail and locks the program field. The bracketed
    // note name is split off, so the parameters are the address alone.
    EXPECT_TRUE(email()->isChecked());
    EXPECT_FALSE(program()->isEnabled());
    EXPECT_EQ(params()->text(), "bob@example.org");
    EXPECT_EQ(pages()->currentWidget()->objectName(), "MemoTab");

    clickRow(1);
    EXPECT_EQ(repeat()->value(), 2);
    EXPECT_TRUE(hours()->isChecked());

    // Here the bracket in a[b] belongs to the parameters and stays there, the repeat of 30 goes
    // back to minutes, and the Run page comes forward.
    clickRow(0);
    EXPECT_EQ(repeat()->value(), 30);
    EXPECT_TRUE(minutes()->isChecked());
    EXPECT_FALSE(email()->isChecked());
    EXPECT_TRUE(program()->isEnabled());
    EXPECT_TRUE(button("BrowseBtn")->isEnabled());
    EXPECT_EQ(program()->text(), "/usr/bin/env");
    EXPECT_EQ(params()->text(), "a[b]");
    EXPECT_EQ(pages()->currentWidget()->objectName(), "RunTab");
    EXPECT_EQ(picker()->time().toString("hh:mm AP"), "02:00 PM");
}

// The CR LF in the file becomes a single line feed in the memo.
TEST_F(SetupDialog, LoadsTheNoteFromItsFile) {
    writeFile("6191000.txt", "first\r\nsecond");
    open({NoteAtTen, MailAtNoon});
    EXPECT_EQ(memo()->toPlainText(), "first\nsecond");
    EXPECT_EQ(pages()->currentWidget()->objectName(), "MemoTab");
    // The mail event's note file is missing: an empty note, no message.
    clickRow(1);
    EXPECT_EQ(memo()->toPlainText(), "");
    EXPECT_EQ(pages()->currentWidget()->objectName(), "MemoTab");
    EXPECT_TRUE(m_boxes.m_texts.isEmpty());
}

// The fields are filled in line order. The program is already replaced when the repeat x5 fails to
// convert, so the parameters still show -x from the event before.
TEST_F(SetupDialog, ALineThatDoesNotConvertIsReportedAndStopsShowing) {
    open({Nine, "05:00 PM    ,other,x5,"});
    clickRow(1);
    ASSERT_EQ(m_boxes.m_texts.size(), 1);
    EXPECT_EQ(m_boxes.m_texts[0], "'x5' is not a valid integer value");
    EXPECT_EQ(program()->text(), "other");
    EXPECT_EQ(params()->text(), "-x");
}

// Keyboard moves, type-ahead and a drag change the highlighted row in different ways, and after
// each of them the fields have to match that row with no edit pending.
TEST_F(SetupDialog, TheFieldsShowTheHighlightedRowHoweverItWasChosen) {
    // Listed as 09:00 AM, 03:00 PM, 04:00 PM; the first is shown.
    const std::vector<std::string> lines = {Nine, TwoHourly, TwentyMinutes};
    struct Row {
        const char* name;
        std::function<void(SetupDialog&)> choose;
        int row;
    } rows[] = {
        {"arrow down", [](SetupDialog& t) { QTest::keyClick(t.list(), Qt::Key_Down); }, 1},
        {"End", [](SetupDialog& t) { QTest::keyClick(t.list(), Qt::Key_End); }, 2},
        {"End then Home",
         [](SetupDialog& t) {
             QTest::keyClick(t.list(), Qt::Key_End);
             QTest::keyClick(t.list(), Qt::Key_Home);
         },
         0},
        {"a typed letter", [](SetupDialog& t) { QTest::keyClicks(t.list(), "04"); }, 2},
        {"pressed on one row, released on another",
         [](SetupDialog& t) {
             // Press and release fall on different rows, and Qt's item views emit clicked only
             // when both hit the same item. The fields can therefore follow just by the change of
             // the current row.
             QWidget* viewport = t.list()->viewport();
             const QPoint first = t.list()->visualItemRect(t.list()->item(0)).center();
             const QPoint second = t.list()->visualItemRect(t.list()->item(1)).center();
             QTest::mousePress(viewport, Qt::LeftButton, {}, first);
             // The move names no button of its own but states that the left one is held down,
             // which is what makes it a drag.
             QMouseEvent drag(QEvent::MouseMove, second, viewport->mapToGlobal(second), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
             QApplication::sendEvent(viewport, &drag);
             QTest::mouseRelease(viewport, Qt::LeftButton, {}, second);
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(lines);
        list()->setFocus();
        row.choose(*this);
        // Stops the test on a wrong row, since the comparisons below read their expected values
        // from that row.
        ASSERT_EQ(list()->currentRow(), row.row);
        const EventView highlighted = readEventView(listed()[row.row].toStdString());
        EXPECT_EQ(program()->text().toStdString(), *highlighted.program);
        // dueTime holds hours and minutes as one number: 1500 / 100 gives 15, hence 15:00. The
        // minutes are taken as 0, so the lines of this test have to be on the full hour.
        EXPECT_EQ(picker()->time(), QTime(*highlighted.dueTime / 100, 0));
        EXPECT_EQ(buttons(), (SetupButtons{true, false, false, true, true}));
    }
}

// Row 0 is shown first so that A.txt is the last note loaded when row 1 fails to show. Delete then
// has to remove the highlighted event without touching the note of the event shown before it.
TEST_F(SetupDialog, DeleteAfterALineThatCannotBeShownLeavesOtherNotesAlone) {
    writeFile("A.txt", "note A");
    const std::string noteA = " 07:00 AM    ,,0,[A.txt]";
    const std::string unreadable = " 09:00 AM    XYZ,/bin/true,0,";
    open({noteA, unreadable});
    clickRow(0);
    clickRow(1);
    ASSERT_EQ(m_boxes.m_texts.size(), 1);
    click(button("DelBtn"));
    EXPECT_EQ(fileBytes("A.txt"), "note A");
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(false, {noteA}));
    EXPECT_EQ(listed(), QStringList{QString::fromStdString(noteA)});
}

// 30 minutes are 0 whole hours, and changing back gives 0 times 60, so the 30 does not return. The
// maximum follows the unit: 24 hours or 1440 minutes.
TEST_F(SetupDialog, RepeatUnitConvertsTheValue) {
    open({"04:00 PM    ,a,30,"});
    click(hours());
    EXPECT_EQ(repeat()->value(), 0);
    EXPECT_EQ(repeat()->maximum(), 24);
    click(minutes());
    EXPECT_EQ(repeat()->value(), 0);
    EXPECT_EQ(repeat()->maximum(), 1440);
}

// Taking the tick away leaves the program blank; the /usr/bin/true that stood there before is not
// brought back.
TEST_F(SetupDialog, EmailSetsAndClearsTheProgram) {
    open({Nine});
    click(email());
    EXPECT_EQ(program()->text(), "ZPTMAIL.EXE");
    EXPECT_FALSE(program()->isEnabled());
    EXPECT_FALSE(button("BrowseBtn")->isEnabled());
    click(email());
    EXPECT_EQ(program()->text(), "");
    EXPECT_TRUE(program()->isEnabled());
    EXPECT_TRUE(button("BrowseBtn")->isEnabled());
}

// Three additions in a row, which also follow how note files get their names: month, day, hour and
// minute, so 19 June at 09:30 gives 6190930.txt. The line feed typed into the memo is written as
// CR LF.
TEST_F(SetupDialog, AddWritesTheNoteTheScheduleAndTheTable) {
    open({Nine}, true);
    QTest::keyClick(picker(), Qt::Key_Up); // 09:30 AM
    typeNote("Call Ann");
    QTest::keyClick(memo(), Qt::Key_Return);
    QTest::keyClicks(memo(), "at ten");
    click(button("AddBtn"));

    const std::string added = " 09:30 AM    ,,0,[6190930.txt]";
    EXPECT_EQ(fileBytes("6190930.txt"), "Call Ann\r\nat ten");
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(false, {Nine, added}));
    EXPECT_EQ(m_table.EventCount, 2);
    // Slot 2, because the 09:30 line sorts after the 09:00 one in slot 1.
    EXPECT_EQ(m_table.EventLines[2], added);
    EXPECT_EQ(m_table.EventTimes[2], 930);
    EXPECT_EQ(m_table.EventRepeats[2], 0);
    EXPECT_EQ(m_prods, 1);
    // New mode goes on with blank fields for the next event.
    EXPECT_EQ(memo()->toPlainText(), "");
    EXPECT_EQ(picker()->time().toString("hh:mm"), "08:30");

    typeNote("Again");
    click(button("AddBtn"));
    EXPECT_EQ(fileBytes("6190830.txt"), "Again");
    // Back to 09:30, where 6190930.txt is already taken, so the name moves on to the next day:
    // 6200930.txt. By then 08:30, 09:00 and the first 09:30 fill slots 1 to 3, and this event
    // lands in slot 4.
    QTest::keyClick(picker(), Qt::Key_Up);
    typeNote("Once more");
    click(button("AddBtn"));
    EXPECT_EQ(fileBytes("6200930.txt"), "Once more");
    EXPECT_EQ(m_table.EventLines[4], " 09:30 AM    ,,0,[6200930.txt]");
    EXPECT_TRUE(m_boxes.m_texts.isEmpty());
}

// Parameters alone do not make an event. Add is enabled in New mode, so the click does arrive, and
// the missing file and signal show that it ends without saving.
TEST_F(SetupDialog, AddWithNeitherProgramNorNoteDoesNothing) {
    open({}, true);
    QTest::keyClicks(params(), "only parameters");
    click(button("AddBtn"));
    EXPECT_FALSE(QFile::exists(path("Zeptora.cfg")));
    EXPECT_EQ(m_table.EventCount, 0);
    EXPECT_EQ(m_prods, 0);
}

// The parameters are the last field of the line, so the comma in them needs no escape.
TEST_F(SetupDialog, AddBuildsTheLineFromTheFields) {
    open({}, true);
    QTest::keyClicks(program(), "/usr/bin/app");
    QTest::keyClicks(params(), "-x, -y");
    // The unit is chosen before the value is stepped: two steps from 0 make 2 hours, which the
    // line stores as 120 minutes.
    click(hours());
    QTest::keyClick(repeat(), Qt::Key_Up);
    QTest::keyClick(repeat(), Qt::Key_Up);
    find<QCheckBox>("Chime")->setChecked(true);
    click(button("AddBtn"));
    EXPECT_EQ(listed(), QStringList{" 08:30 AM    ,/usr/bin/app,120,-x, -y"});
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(true, {" 08:30 AM    ,/usr/bin/app,120,-x, -y"}));
    EXPECT_TRUE(m_table.ChimeOn);
    EXPECT_EQ(m_table.EventRepeats[1], 120);
}

// The listed event names 6190830.txt, but no such file exists yet. The new note at 08:30 therefore
// gets that very name, and the line built from the fields equals the listed one.
TEST_F(SetupDialog, ACopyOfAListedLineIsDroppedButTheFileIsWritten) {
    const std::vector<std::string> lines = {" 08:30 AM    ,,0,[6190830.txt]"};
    open(lines, true);
    typeNote("note");
    click(button("AddBtn"));
    EXPECT_EQ(list()->count(), 1);
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(false, lines));
    EXPECT_EQ(fileBytes("6190830.txt"), "note");
}

// Minutes 10 to 33 give 24 different lines, so none is dropped as a copy and the table is exactly
// full.
TEST_F(SetupDialog, AddingTo24EventsSaysTheScheduleIsFullAndWritesNoNote) {
    std::vector<std::string> full;
    for (int minute = 10; minute < 34; ++minute)
        full.push_back("11:" + std::to_string(minute) + " PM    ,x,0,");
    // Written before open(), which registers these bytes as seen; the message expected below is
    // then the one about the full schedule and not one about a changed file.
    writeFile("Zeptora.cfg", schedule(false, full));
    open(full, true);
    // Comparing the folder's listing before and after catches a stray note under whatever name it
    // might get.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    typeNote("note");
    click(button("AddBtn"));
    ASSERT_EQ(m_boxes.m_texts.size(), 1);
    EXPECT_EQ(m_boxes.m_texts[0], "The schedule is full (24 events): delete one before adding another.");
    EXPECT_EQ(list()->count(), 24);
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(false, full));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), before) << "no note file is left behind";
    EXPECT_EQ(memo()->toPlainText(), "note") << "the typing stays for another try";
}

// The time moves to 11:00, yet the note keeps the name it got for 10:00. Names are given when a
// note is first written and are not renewed with the time.
TEST_F(SetupDialog, UpdateKeepsTheNoteFileAndReplacesItsText) {
    writeFile("6191000.txt", "old");
    open({NoteAtTen});
    QTest::keyClick(picker(), Qt::Key_Up); // 11:00 AM
    memo()->selectAll();
    QTest::keyClicks(memo(), "new");
    click(button("UpdateBtn"));
    EXPECT_EQ(listed(), QStringList{" 11:00 AM    ,,0,[6191000.txt]"});
    EXPECT_EQ(fileBytes("6191000.txt"), "new");
    EXPECT_EQ(m_table.EventTimes[1], 1100);
}

// The 10:00 line sorts second, so event 2 is the note. Emptying it takes the bracketed name out of
// the line but not the file off the disk; unlike Add, Update accepts an event left with neither
// program nor note.
TEST_F(SetupDialog, UpdateThatEmptiesTheNoteLeavesItsFile) {
    writeFile("6191000.txt", "old");
    open({NoteAtTen, Nine}, false, 2);
    memo()->selectAll();
    QTest::keyClick(memo(), Qt::Key_Delete);
    click(button("UpdateBtn"));
    EXPECT_EQ(listed(), (QStringList{" 09:00 AM    ,/usr/bin/true,0,-x", " 10:00 AM    ,,0,"}));
    EXPECT_TRUE(QFile::exists(path("6191000.txt")));
}

// Just the deleted event's own note file goes with it. The second deletion checks the same for an
// event without a note, right after the mail event's note was on show: 6191200.txt has to stay.
TEST_F(SetupDialog, DeleteRemovesTheEventAndItsNoteFile) {
    writeFile("6191000.txt", "note");
    writeFile("6191200.txt", "mail");
    open({Nine, NoteAtTen, MailAtNoon}, false, 2);
    click(button("DelBtn"));
    EXPECT_FALSE(QFile::exists(path("6191000.txt")));
    EXPECT_TRUE(QFile::exists(path("6191200.txt")));
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(false, {Nine, MailAtNoon}));
    // Entry CurrentEvent (2) is shown now: the mail event.
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(memo()->toPlainText(), "mail");

    clickRow(0);
    click(button("DelBtn"));
    EXPECT_TRUE(QFile::exists(path("6191200.txt")));
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(false, {MailAtNoon}));
}

// A rebuild has to carry over what the clock has done, and by line rather than by slot, since the
// new 10:00 event pushes the old slot 2 to slot 3.
TEST_F(SetupDialog, RebuildWorksOnTheTableAsTheClockLeftIt) {
    open({Nine, TwoHourly});
    // The clock fires both events while the dialog is open.
    m_table.EventStates[1] = SlotState::Retired;
    // The 03:00 PM event repeats every 120 minutes, so after firing it is next due at 17:00. Read
    // afresh from its text it would be 1500 again, which is what the check on slot 3 would reveal.
    m_table.EventTimes[2] = 1700;
    m_table.CurrentEvent = 2;
    // Shows the 09:00 event, so that one Up key and Add make the 10:00 copy of it.
    clickRow(0);
    QTest::keyClick(picker(), Qt::Key_Up);
    click(button("AddBtn")); // 10:00 AM
    ASSERT_EQ(m_table.EventCount, 3);
    EXPECT_EQ(m_table.EventStates[1], SlotState::Retired);
    EXPECT_EQ(m_table.EventTimes[2], 1000);
    EXPECT_EQ(m_table.EventRepeats[2], 0);
    EXPECT_EQ(m_table.EventTimes[3], 1700);
    EXPECT_EQ(m_table.EventRepeats[3], 120);
    EXPECT_EQ(m_table.CurrentEvent, 2);
    EXPECT_EQ(list()->currentRow(), 1);
}

// Every slot up to MaxEvents is checked, not just the first, so no time or repeat of the deleted
// event can linger. The file is still written, with its heading and no events.
TEST_F(SetupDialog, DeletingTheLastEventEmptiesTheTable) {
    open({Nine});
    click(button("DelBtn"));
    EXPECT_EQ(m_table.EventCount, 0);
    for (int slot = 1; slot <= MaxEvents; ++slot) {
        EXPECT_EQ(m_table.EventStates[slot], SlotState::Unused);
        EXPECT_EQ(m_table.EventTimes[slot], NotInUse);
        EXPECT_EQ(m_table.EventRepeats[slot], NotInUse);
        EXPECT_EQ(m_table.EventLines[slot], "");
    }
    EXPECT_TRUE(m_dialog->newMode());
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(false, {}));
}

// The note is written before the schedule and the table are touched, so its failure leaves both as
// they were.
TEST_F(SetupDialog, ANoteThatCannotBeWrittenStopsTheOperation) {
    struct Row {
        const char* name;
        bool newMode;
        std::function<void(SetupDialog&)> act;
        QStringList listed;
    } rows[] = {
        {"Add", true,
         [](SetupDialog& t) {
             t.typeNote("note");
             t.click(t.button("AddBtn"));
         },
         QStringList{" 10:00 AM    ,,0,[6191000.txt]"}},
        {"Update", false,
         [](SetupDialog& t) {
             t.typeNote(" more");
             t.click(t.button("UpdateBtn"));
         },
         QStringList{" 10:00 AM    ,,0,[6191000.txt]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open({NoteAtTen}, row.newMode);
        // Changed after open(), so opening is not disturbed and just the writing of the note
        // fails. CfgFile still points to the existing folder, so a missing Zeptora.cfg proves that
        // the operation stopped and not that it could not write there.
        m_table.StartDir = path("missing").toStdString();
        row.act(*this);
        ASSERT_EQ(m_boxes.m_texts.size(), 1);
        EXPECT_TRUE(m_boxes.m_texts[0].contains("could not be written")) << m_boxes.m_texts[0].toStdString();
        EXPECT_EQ(listed(), row.listed);
        EXPECT_FALSE(QFile::exists(path("Zeptora.cfg")));
        EXPECT_EQ(m_table.EventLines[1], NoteAtTen);
        EXPECT_EQ(m_prods, 0);
    }
}

// Two different obstacles, a folder that does not exist and a file object told to refuse, have to
// end alike: one message naming the file, and the list, table and buttons as before.
TEST_F(SetupDialog, AScheduleFileThatCannotBeWrittenIsReportedAndNothingChanges) {
    struct Row {
        const char* name;
        std::function<void(EventTable&, ScheduleFile&)> breakFile;
        const char* says;
    } rows[] = {
        {"no folder",
         [&](EventTable& table, ScheduleFile&) { table.CfgFile = path("missing/Zeptora.cfg").toStdString(); },
         "could not be written"},
        {"unread at start-up", [](EventTable&, ScheduleFile& file) { file.refuseWrites("Permission denied"); },
         "is not overwritten"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path("Zeptora.cfg"));
        open({Nine, TwoHourly});
        // Done after open(), so the dialog starts in order and meets the obstacle at the save.
        row.breakFile(m_table, m_file);
        click(button("DelBtn"));
        ASSERT_EQ(m_boxes.m_texts.size(), 1);
        EXPECT_TRUE(m_boxes.m_texts[0].contains(QString::fromStdString(m_table.CfgFile)))
            << m_boxes.m_texts[0].toStdString();
        EXPECT_TRUE(m_boxes.m_texts[0].contains(row.says)) << m_boxes.m_texts[0].toStdString();
        EXPECT_FALSE(QFile::exists(path("Zeptora.cfg")));
        EXPECT_EQ(listed(), (QStringList{QString::fromStdString(Nine), QString::fromStdString(TwoHourly)}));
        EXPECT_EQ(m_table.EventCount, 2);
        EXPECT_EQ(m_prods, 0);
        EXPECT_TRUE(button("DelBtn")->isEnabled()) << "the user can try again";
    }
}

// The first write is registered by open(), the second happens behind the dialog's back. Delete
// then saves the dialog's own schedule without merging: the 04:00 PM line added by hand survives
// in the backup alone.
TEST_F(SetupDialog, AScheduleEditedByHandMeanwhileIsKeptAsABackupAndTold) {
    writeFile("Zeptora.cfg", schedule(false, {Nine, TwoHourly}));
    open({Nine, TwoHourly});
    const QByteArray handEdit = schedule(false, {Nine, TwoHourly, TwentyMinutes});
    writeFile("Zeptora.cfg", handEdit);
    click(button("DelBtn"));
    ASSERT_EQ(m_boxes.m_texts.size(), 1);
    EXPECT_TRUE(m_boxes.m_texts[0].contains("was changed since Zeptora read it")) << m_boxes.m_texts[0].toStdString();
    EXPECT_TRUE(m_boxes.m_texts[0].contains(path("Zeptora.cfg.bak"))) << m_boxes.m_texts[0].toStdString();
    EXPECT_EQ(fileBytes("Zeptora.cfg.bak"), handEdit);
    EXPECT_EQ(fileBytes("Zeptora.cfg"), schedule(false, {TwoHourly}));
}

// Ticking the box leaves the table alone until a save, and a Delete is enough of a save to carry
// it over.
TEST_F(SetupDialog, ChimeIsTakenOverOnlyBySaving) {
    open({Nine, TwoHourly});
    find<QCheckBox>("Chime")->setChecked(true);
    EXPECT_FALSE(m_table.ChimeOn);
    click(button("DelBtn"));
    EXPECT_TRUE(m_table.ChimeOn);
    // The second line of the file holds the chime flag. Lines end in CR LF, so splitting at the
    // line feed leaves the CR behind.
    EXPECT_EQ(fileBytes("Zeptora.cfg").split('\n').at(1), "1\r");
}

// An edit turns Close off and Escape obeys the same rule, so the edit is not lost by a stray key.
// The click on the row drops the edit and with it the block.
TEST_F(SetupDialog, EscapeClosesOnlyWhileCloseIsOn) {
    open({Nine});
    QTest::keyClicks(program(), "x");
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_dialog->isVisible());
    clickRow(0);
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
}

// 1000 plus 2 for the line break leaves room for 22, so the last 8 of the 30 letters are turned
// away.
TEST_F(SetupDialog, TheNoteHoldsAtMost1024Characters) {
    open({}, true);
    typeNote(QString(1000, 'a'));
    QTest::keyClick(memo(), Qt::Key_Return);
    typeNote(QString(30, 'b'));
    // 1000 + a line break counted as CR LF + 22.
    EXPECT_EQ(memo()->toPlainText(), QString(1000, 'a') + '\n' + QString(22, 'b'));
}

TEST_F(SetupDialog, BrowsePutsTheChosenFileIntoProgram) {
    open({Nine});
    // A program as Linux has them: no extension.
    writeFile("tool", "");
    QFile::setPermissions(path("tool"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFileDialog* files = m_dialog->openDialog();
    EXPECT_EQ(files->windowTitle(), "Select file");
    EXPECT_EQ(files->nameFilters(), (QStringList{"Exec Files (*.exe)", "Batch Files (*.bat)", "All Files (*)"}));
    // The click on Browse does not return until the file dialog closes, so these steps are queued
    // beforehand and run in the dialog's own event loop. The same holds for the reject further
    // down.
    QTimer::singleShot(0, files, [&] {
        EXPECT_EQ(files->selectedNameFilter(), "All Files (*)");
        files->setDirectory(m_dir.path());
        files->selectFile(path("tool"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(files, "accept");
    });
    click(button("BrowseBtn"));
    EXPECT_EQ(program()->text(), path("tool"));
    // A chosen file counts as an edit, just like typing into the field, so Update is on and Delete
    // and Close are off.
    EXPECT_EQ(buttons(), (SetupButtons{true, false, true, false, false}));

    QTimer::singleShot(0, files, [&] { files->reject(); });
    click(button("BrowseBtn"));
    EXPECT_EQ(program()->text(), path("tool"));
}

// The names are picked so that plain alphabetical order would fail: z-tool comes before
// a-notes.txt just because it is executable.
TEST_F(SetupDialog, BrowseListsFoldersThenProgramsThenOtherFiles) {
    open({Nine});
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("pick/sub"));
    for (const char* name : {"pick/a-notes.txt", "pick/b-readme", "pick/z-tool"})
        writeFile(name, "");
    QFile::setPermissions(path("pick/z-tool"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFileDialog* files = m_dialog->openDialog();
    QStringList shown;
    // Queued before the click for the same reason as above. The lambda writes to shown by
    // reference, which is sound because the click blocks until reject() ends the dialog.
    QTimer::singleShot(0, files, [&] {
        files->setDirectory(path("pick"));
        QAbstractItemModel* entries = files->proxyModel();
        auto* source = qobject_cast<QFileSystemModel*>(files->proxyModel()->sourceModel());
        // Reads the rows through the proxy, where the sorting takes place; the folder's index
        // belongs to the source model and has to be mapped first. It is looked up anew on each
        // call, as the model changes while it loads.
        const auto names = [&] {
            QStringList list;
            const QModelIndex folder = files->proxyModel()->mapFromSource(source->index(path("pick")));
            for (int row = 0; row < entries->rowCount(folder); ++row)
                list << entries->index(row, 0, folder).data().toString();
            return list;
        };
        (void)QTest::qWaitFor([&] { return names().size() == 4; }, 5000);
        // QFileSystemModel loads folders in the background, hence the wait for four entries. Its
        // result is ignored, since a wait that ran out shows up as a wrong list below.
        shown = names();
        files->reject();
    });
    click(button("BrowseBtn"));
    EXPECT_EQ(shown, (QStringList{"sub", "z-tool", "a-notes.txt", "b-readme"}));
}

// The dialog shows no help itself; it emits helpAsked, which open() connects to the counter.
TEST_F(SetupDialog, HelpCallsTheMainWindowsHelp) {
    open({Nine});
    click(button("HelpBtn"));
    EXPECT_EQ(m_helps, 1);
}

TEST_F(SetupDialog, ShowsItsTextsAndTipsAndFitsTheDesktop) {
    open({Nine});
    EXPECT_EQ(m_dialog->objectName(), "TimerSet");
    // A null text or hint means that it is not checked, while an empty hint means that the widget
    // must have no tip. The ampersands mark the shortcut letters and are part of the text.
    struct Row {
        const char* name;
        const char* text;
        const char* hint;
    } rows[] = {
        {"EventBox", nullptr, "Select event"},
        {"AddBtn", "&Add", "Add to schedule"},
        {"UpdateBtn", "&Update", "Update schedule"},
        {"DelBtn", "&Delete", "Delete from schedule"},
        {"CancelBtn", "&Close", ""},
        {"BrowseBtn", "&Browse...", "Select program to activate"},
        {"RunParms", nullptr, "Enter program parameters or e-mail address"},
        {"Email", "&E-mail", "Send as e-mail"},
        {"TimePicker", nullptr, "Arrows select hour : minute"},
        {"Current", "&Now", "Set time to current"},
        {"HelpBtn", "&Help", ""},
        {"RepeatMin", nullptr, "Re-run interval"},
        {"Chime", "Hou&rly chime", "Play 'Zeptora.wav'"},
        {"RepeatMinutes", "&Minutes", nullptr},
        {"RepeatHours", "H&ours", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QWidget* widget = find<QWidget>(row.name);
        if (!widget)
            continue;
        if (row.text) {
            // Read as a Qt property, so buttons, check boxes and radio buttons can be handled
            // through QWidget without a cast.
            EXPECT_EQ(widget->property("text").toString(), row.text);
        }
        if (row.hint) {
            EXPECT_EQ(widget->toolTip(), row.hint);
        }
    }
    formtest::expectFitsTheDesktop(m_dialog.get());
    // Only what must grow grows: the height stays, and so do the buttons' sizes.
    EXPECT_EQ(m_dialog->height(), 217);
    EXPECT_EQ(button("AddBtn")->size(), QSize(61, 21));
    EXPECT_EQ(button("CancelBtn")->size(), QSize(62, 21));
    EXPECT_EQ(find<QGroupBox>("GroupBox2")->title(), "Schedule ");
    EXPECT_EQ(find<QGroupBox>("GroupBox3")->title(), "Start Time ");
    EXPECT_EQ(find<QGroupBox>("RepeatGrp")->title(), "Repeat Every ");
    EXPECT_EQ(pages()->tabText(0), "Run");
    EXPECT_EQ(pages()->tabText(1), "Note");
    EXPECT_EQ(find<QLabel>("Label2")->text(), "Program");
    EXPECT_EQ(find<QLabel>("Label3")->text(), "Parameters");
    EXPECT_EQ(picker()->displayFormat(), "hh:mm AP");
    EXPECT_EQ(repeat()->minimum(), 0);
}

// Even minutes give morning lines and odd ones afternoon lines: 10 becomes 12:30 AM with a leading
// space, 11 becomes 12:31 PM. The 24 lines are enough to bring up the scroll bar, which takes
// width from the text.
TEST_F(SetupDialog, TheListShowsEachTimeInFull) {
    std::vector<std::string> full;
    for (int minute = 10; minute < 34; ++minute)
        full.push_back(std::string(minute % 2 ? "12:" : " 12:") + std::to_string(minute + 20) +
                       (minute % 2 ? " PM    ,x,0," : " AM    ,x,0,"));
    open(full);
    EXPECT_EQ(list()->textElideMode(), Qt::ElideNone);
    ASSERT_TRUE(list()->verticalScrollBar()->isVisible()) << "24 entries need a scroll bar";
    // The text starts a focus frame's margin into the row.
    const int margin = list()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list()) + 1;
    for (int row = 0; row < list()->count(); ++row) {
        // Nine characters cover the leading space, the time and AM or PM; in an afternoon line the
        // ninth is a blank after PM.
        const QString time = list()->item(row)->text().left(9);
        SCOPED_TRACE(time.toStdString());
        EXPECT_LE(margin + list()->fontMetrics().horizontalAdvance(time), list()->viewport()->width());
    }
}

// Qt's focus chain is a ring that also holds inner widgets, such as those inside the spin box, so
// names outside the expected list are passed over. The walk ends back at Close; the limit of 40
// names stops it if the ring does not lead there.
TEST_F(SetupDialog, TabsThroughTheFieldsInTheirOrder) {
    open({Nine});
    // Every widget, shown or not, in the order Tab visits them from Close.
    const QStringList expected{"CancelBtn",   "AddBtn",     "UpdateBtn", "DelBtn",  "PageCtl",   "PgmName",
                               "RunParms",    "BrowseBtn",  "Memo",      "Email",   "RepeatMin", "RepeatMinutes",
                               "RepeatHours", "TimePicker", "Current",   "HelpBtn", "EventBox",  "Chime"};
    QStringList chain;
    QWidget* widget = button("CancelBtn");
    do {
        if (expected.contains(widget->objectName()))
            chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != button("CancelBtn") && chain.size() < 40);
    EXPECT_EQ(chain, expected);
}

// Builds the dialog directly, without open() and so without FillFromTable(), to see the values it
// starts with: a repeat of 30 minutes instead of the 0 of an empty table. The table and file are
// declared before the dialog so that they outlive it.
TEST_F(SetupDialog, DesignValuesBeforeAnyEventIsShown) {
    EventTable table;
    ScheduleFile file;
    bool newMode = false;
    TTimerSet dialog(table, file, newMode, m_clock);
    EXPECT_EQ(dialog.windowTitle().left(18), "Zeptora Setup for ");
    EXPECT_EQ(dialog.findChild<QSpinBox*>("RepeatMin")->value(), 30);
    EXPECT_EQ(dialog.findChild<QSpinBox*>("RepeatMin")->maximum(), 1440);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("RepeatMinutes")->isChecked());
    EXPECT_EQ(dialog.findChild<QTabWidget*>("PageCtl")->currentWidget()->objectName(), "MemoTab");
}
