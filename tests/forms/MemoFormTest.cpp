#include "FormTestSupport.h"
#include "TMemoForm.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace zeptora;
using namespace formtest;

namespace {

class MemoForm : public ::testing::Test {
protected:
    MemoForm() {
        // Without this call the parts would not exist until the first note is shown, and the
        // lookups below would return null.
        m_form.ui();
        QObject::connect(&m_form, &TMemoForm::snoozed, [this] { ++m_nextTimes; });
    }

    QTemporaryDir m_dir;
    EventTable m_table;
    testsupport::FakeClock m_clock{FormMorning};
    int m_nextTimes = 0;
    // Declared after the table and clock it works on, so it is built after them and destroyed
    // before them.
    TMemoForm m_form{m_table, m_clock};

    QAction* item(const char* name) { return m_form.findChild<QAction*>(QString::fromLatin1(name)); }
    QPlainTextEdit* memo() { return m_form.findChild<QPlainTextEdit*>(QStringLiteral("Memo")); }
    QString label(const char* name) { return m_form.findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QString notePath() { return m_dir.filePath(QStringLiteral("Note0001.txt")); }
    void writeNote(const QByteArray& bytes, const QString& path = {}) {
        QFile note(path.isEmpty() ? notePath() : path);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(bytes);
    }
    static QByteArray fileBytes(const QString& path) {
        QFile note(path);
        return note.open(QIODevice::ReadOnly) ? note.readAll() : QByteArray();
    }
    QByteArray noteBytes() { return fileBytes(notePath()); }
    // A note file of the folder, written with bytes, fired as firing fires it: read just now.
    void fire(const QString& name, const QByteArray& bytes, const char* timeLabel = " 09:00 AM") {
        writeNote(bytes, m_dir.filePath(name));
        m_form.showNote(bytes.toStdString(), m_dir.filePath(name).toStdString(), timeLabel);
    }
    // Edits the note shown: its text becomes text.
    void type(const QString& text) {
        m_form.EditMenu();
        memo()->setPlainText(text);
    }

    void showSample() { fire(QStringLiteral("Note0001.txt"), "first line\r\nsecond line"); }

    // Viewing: read-only, Edit on, Save off; editing the other way round.
    void expectEditing(bool editing) {
        EXPECT_EQ(memo()->isReadOnly(), !editing);
        EXPECT_EQ(item("Edit")->isEnabled(), !editing);
        EXPECT_EQ(item("Save")->isEnabled(), editing);
    }
};

} // namespace

TEST(MemoFormParts, AreBuiltWhenTheFirstNoteIsShown) {
    EventTable table;
    testsupport::FakeClock clock{FormMorning};
    TMemoForm form{table, clock};
    // The text box is looked up before and after showNote: null first, then present, which shows
    // that building is put off and not merely hidden.
    EXPECT_EQ(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo")), nullptr);
    form.showNote("text", "/tmp/Note0001.txt", " 09:00 AM");
    ASSERT_NE(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo")), nullptr);
    EXPECT_EQ(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->toPlainText().toStdString(), "text");
    EXPECT_EQ(form.windowTitle().toStdString(), "Timer Note");
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MemoForm, StartsHiddenAndViewing) {
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(m_form.windowTitle().toStdString(), "Timer Note");
    EXPECT_EQ(m_form.size(), QSize(143, 89));
    EXPECT_EQ(m_form.pos(), QPoint(486, 313));
    const Qt::WindowFlags flags = m_form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // An ordinary window: window managers leave tool windows out of Alt+Tab.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_EQ(label("Timelbl").toStdString(), "9:00 am");
    EXPECT_EQ(label("FileName").toStdString(), "FileName");
    EXPECT_FALSE(m_form.findChild<QLabel*>(QStringLiteral("FileName"))->isVisibleTo(&m_form));
    expectEditing(false);
}

TEST_F(MemoForm, MenuHoldsItsItemsInOrder) {
    expectItems(m_form.findChild<QMenu*>(QStringLiteral("MemoMenu")),
                {{"Edit", "&Edit"}, {"Save", "&Save"}, {"Snoose", "Snoo&ze..."}, {"CloseItem", "&Close"}});
    expectItems(m_form.findChild<QMenu*>(QStringLiteral("Snoose")), {{"m5", "&5 min"},
                                                                     {"m15", "&15 min"},
                                                                     {"m30", "&30 min"},
                                                                     {"h1", "1 &hour"},
                                                                     {"h2", "&2 hours"},
                                                                     {"h4", "&4 hours"},
                                                                     {"h8", "&8 hours"},
                                                                     {"d1", "1 &day"}});
}

TEST_F(MemoForm, ShowsTheNote) {
    showSample();
    EXPECT_TRUE(m_form.isVisible());
    EXPECT_EQ(memo()->toPlainText().toStdString(), "first line\nsecond line");
    // Two blocks show that each CR LF became one line break, with no empty line between the two.
    EXPECT_EQ(memo()->document()->blockCount(), 2);
    EXPECT_EQ(label("FileName"), notePath());
    EXPECT_EQ(label("Timelbl").toStdString(), " 09:00 AM");
}

TEST_F(MemoForm, MenuOpensBesideThePictureOnAnyButton) {
    QMenu* menu = m_form.findChild<QMenu*>(QStringLiteral("MemoMenu"));
    showSample();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button);
        QTest::mousePress(m_form.findChild<QLabel*>(QStringLiteral("MenuIcon")), button, {}, QPoint(15, 15));
        ASSERT_TRUE(menu->isVisible());
        // The menu's place is counted from the form's corner, not from the point pressed: a press
        // at (15, 15) in the picture still opens it at (20, 12) from the form.
        EXPECT_EQ(menu->pos(), m_form.pos() + QPoint(20, 12));
        menu->close();
    }
}

// Keyboard users reach the menu with the Menu key or Shift+F10 (not the text box's own editing menu)
// and close the note with Escape, while they read it and while they edit it.
TEST_F(MemoForm, KeysOpenTheMenuOnTheNoteAndEscapeClosesIt) {
    QMenu* menu = m_form.findChild<QMenu*>(QStringLiteral("MemoMenu"));
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool menuOpens;
        bool noteStays;
    } rows[] = {
        {"Menu key", Qt::Key_Menu, {}, true, true},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, true, true},
        {"F10 alone", Qt::Key_F10, {}, false, true},
        {"Escape", Qt::Key_Escape, {}, false, false},
    };
    for (const bool editing : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (editing ? " while editing" : " while reading"));
            showSample();
            if (editing)
                item("Edit")->trigger();
            // The key is sent to the text box, so the note's menu or closing has to win over
            // whatever the text box would do with it.
            QTest::keyClick(memo(), row.key, row.modifiers);
            EXPECT_EQ(menu->isVisible(), row.menuOpens);
            if (row.menuOpens) {
                EXPECT_EQ(menu->pos(), m_form.pos() + QPoint(20, 12));
            }
            EXPECT_EQ(m_form.isVisible(), row.noteStays);
            menu->close();
            // Closing does not end edit mode, so even after Escape the save is needed to bring the
            // next row back to viewing.
            if (editing) {
                EXPECT_TRUE(m_form.SaveClick());
            }
            // A note still shown would keep the next row's note waiting behind it.
            if (m_form.isVisible())
                m_form.CloseIt();
        }
    }
    // The keyboard's context menu request, as a platform may send it, opens the note's menu too.
    showSample();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), memo()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(memo(), &request);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

TEST_F(MemoForm, EditAndSaveSwitchTheState) {
    showSample();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool editing;
    };
    const Step steps[] = {
        {"edit", [this] { item("Edit")->trigger(); }, true},
        {"closing ends editing",
         [this] {
             item("CloseItem")->trigger();
             showSample();
         },
         false},
        {"edit again", [this] { item("Edit")->trigger(); }, true},
        {"save", [this] { item("Save")->trigger(); }, false},
        {"save is off while viewing", [this] { item("Save")->trigger(); }, false},
        {"edit again", [this] { m_form.EditMenu(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        expectEditing(step.editing);
    }
}

TEST_F(MemoForm, SaveWritesTheTextWithCrLfAndNothingAfter) {
    showSample();
    m_form.EditMenu();
    memo()->setPlainText(QStringLiteral("Call Ann\nabout the übersicht\n\nthen lunch"));
    m_form.SaveClick();
    QFile note(notePath());
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), QByteArray("Call Ann\r\nabout the \xc3\xbc"
                                         "bersicht\r\n\r\nthen lunch"));
    expectEditing(false);
}

TEST_F(MemoForm, FailedSaveIsReportedAndKeepsEditing) {
    // The folder "gone" is never created here, so the note's file cannot be opened for writing.
    const QString missing = m_dir.filePath(QStringLiteral("gone/Note0001.txt"));
    m_form.showNote("text", missing.toStdString(), " 09:00 AM");
    m_form.EditMenu();
    memo()->setPlainText(QStringLiteral("text edited"));
    // In place before the save, because the message comes up inside the call.
    MessageBoxCatcher catcher;
    EXPECT_FALSE(m_form.SaveClick());
    EXPECT_EQ(catcher.m_title.toStdString(), "Zeptora");
    EXPECT_TRUE(catcher.m_text.contains(missing)) << catcher.m_text.toStdString();
    expectEditing(true);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(memo()->toPlainText().toStdString(), "text edited");
}

TEST_F(MemoForm, ANoteThatIsNotUtf8IsShownAsLatin1AndSavedAsItWasRead) {
    // The file has a bare line feed while the text handed to showNote has CR LF. That difference
    // lets the bytes tell a file left as it was from one written out from the text box.
    writeNote("caf\xe9\nna\xefve");
    m_form.showNote("caf\xe9\r\nna\xefve", notePath().toStdString(), " 09:00 AM");
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("caf\u00e9\nna\u00efve"));

    // Saved unchanged, the file keeps its bytes, line ends and all.
    m_form.EditMenu();
    EXPECT_TRUE(m_form.SaveClick());
    EXPECT_EQ(noteBytes(), "caf\xe9\nna\xefve");

    m_form.EditMenu();
    // Typing goes in at the cursor, so it is moved to the end first.
    memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo(), QStringLiteral("!"));
    EXPECT_TRUE(m_form.SaveClick());
    // Once something is typed the whole text is written: the line break becomes CR LF, and the
    // accented letters stay single bytes, E9 and EF, where UTF-8 would need two for each.
    EXPECT_EQ(noteBytes(), "caf\xe9\r\nna\xefve!");
}

// Only Save writes: Escape, Close and Snooze leave the note file as it was, with or without a note
// waiting, and the typing is gone when a note next takes the window, the same note or another.
TEST_F(MemoForm, LeavingANoteWithoutSaveWritesNothingAndDropsTheTyping) {
    m_table.fillSlot(1, " 09:00 AM    ,,1,[Note0001.txt]", 900, 1);
    const struct {
        const char* what;
        std::function<void()> leave;
    } ways[] = {
        {"Escape", [this] { QTest::keyClick(memo(), Qt::Key_Escape); }},
        {"Close", [this] { item("CloseItem")->trigger(); }},
        {"Snooze", [this] { item("m5")->trigger(); }},
    };
    for (const auto& way : ways) {
        for (const bool another : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (another ? ", another note waiting" : ", none waiting"));
            fire(QStringLiteral("Note0001.txt"), "first");
            type(QStringLiteral("half typed"));
            if (another)
                fire(QStringLiteral("Note0002.txt"), "second");
            way.leave();
            EXPECT_EQ(noteBytes(), "first");
            EXPECT_EQ(fileBytes(m_dir.filePath(QStringLiteral("Note0002.txt"))), another ? "second" : "");
            if (another) {
                EXPECT_TRUE(m_form.isVisible());
                EXPECT_EQ(memo()->toPlainText().toStdString(), "second");
                expectEditing(false);
                m_form.CloseIt();
            }
            EXPECT_FALSE(m_form.isVisible());
            // The note fires again: its file as it is, to be read.
            fire(QStringLiteral("Note0001.txt"), "first");
            EXPECT_EQ(memo()->toPlainText().toStdString(), "first");
            expectEditing(false);
            m_form.CloseIt();
            EXPECT_EQ(noteBytes(), "first");
            QFile::remove(m_dir.filePath(QStringLiteral("Note0002.txt")));
        }
    }
}

// A Save that fails is told once; the note can still be closed or snoozed, writing nothing, and the
// note behind it shows.
TEST_F(MemoForm, AFailedSaveIsToldOnceAndTheNoteBehindStillShows) {
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    const QString missing = folder + QStringLiteral("/Note0001.txt");
    for (const char* leave : {"CloseItem", "m5"}) {
        SCOPED_TRACE(leave);
        m_form.showNote("first", missing.toStdString(), " 09:00 AM");
        type(QStringLiteral("typed"));
        fire(QStringLiteral("Note0002.txt"), "second", " 09:01 AM");
        MessageBoxCatcher catcher;
        EXPECT_FALSE(m_form.SaveClick());
        ASSERT_EQ(catcher.m_texts.size(), 1);
        EXPECT_TRUE(catcher.m_text.contains(missing)) << catcher.m_text.toStdString();
        EXPECT_EQ(memo()->toPlainText().toStdString(), "typed");
        EXPECT_EQ(label("Timelbl").toStdString(), " 09:00 AM (1 more)");
        expectEditing(true);

        item(leave)->trigger();
        EXPECT_EQ(catcher.m_texts.size(), 1) << "leaving the note tells nothing more";
        EXPECT_TRUE(m_form.isVisible());
        EXPECT_EQ(memo()->toPlainText().toStdString(), "second");
        EXPECT_EQ(label("Timelbl").toStdString(), " 09:01 AM");
        expectEditing(false);
        EXPECT_FALSE(QFile::exists(missing));
        m_form.CloseIt();
    }
}

TEST_F(MemoForm, NotesThatFireWhileOneIsShownWaitInOrderForCloseSnoozeOrSave) {
    m_table.fillSlot(1, " 09:00 AM    ,,0,[Note2.txt]", 900, 0);
    m_table.EventStates[1] = SlotState::Retired;
    const auto name = [](int n) { return QStringLiteral("Note%1.txt").arg(n); };
    for (int n = 1; n <= 4; ++n)
        fire(name(n), QByteArray("note ") + QByteArray::number(n));
    // A note already waiting is not queued twice, nor is the one shown.
    fire(name(3), "note 3");
    fire(name(1), "note 1");
    const struct {
        const char* what;
        std::function<void()> done;
        std::string shown;
        const char* label;
    } steps[] = {
        {"the first stays, the others wait", [] {}, "note 1", " 09:00 AM (3 more)"},
        {"close: the second", [this] { m_form.CloseIt(); }, "note 2", " 09:00 AM (2 more)"},
        {"snooze: the third", [this] { item("m5")->trigger(); }, "note 3", " 09:00 AM (1 more)"},
        {"save: the fourth",
         [this] {
             m_form.EditMenu();
             m_form.SaveClick();
         },
         "note 4", " 09:00 AM"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.done();
        EXPECT_TRUE(m_form.isVisible());
        EXPECT_EQ(memo()->toPlainText().toStdString(), step.shown);
        EXPECT_EQ(label("Timelbl").toStdString(), step.label);
    }
    // The snooze was the second note's event.
    EXPECT_EQ(m_table.EventStates[1], SlotState::InUse);
    EXPECT_EQ(m_table.EventRepeats[1], 0);
    EXPECT_EQ(m_nextTimes, 1);
    m_form.CloseIt();
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(m_form.notesWaiting(), 0u);
}

// A note repeating every minute fires while it is shown and while another waits: a snooze or a
// close of it takes every copy with it, so it does not come straight back.
TEST_F(MemoForm, ASnoozeOrACloseTakesTheNotesRepeatsWithIt) {
    for (const char* leave : {"m5", "h1", "CloseItem"}) {
        SCOPED_TRACE(leave);
        fire(QStringLiteral("a.txt"), "A");
        fire(QStringLiteral("b.txt"), "B");
        fire(QStringLiteral("a.txt"), "A", " 09:01 AM");
        fire(QStringLiteral("a.txt"), "A", " 09:02 AM");
        EXPECT_EQ(label("Timelbl").toStdString(), " 09:00 AM (1 more)");
        item(leave)->trigger();
        EXPECT_EQ(memo()->toPlainText().toStdString(), "B");
        m_form.CloseIt();
        EXPECT_FALSE(m_form.isVisible()) << "the first note came back";
    }
}

// A note that waited shows its file as it is when it takes the window, not as it was when it fired.
TEST_F(MemoForm, ANoteThatWaitedShowsItsFileAsItIsNow) {
    // Rewritten by an editor while it waits.
    fire(QStringLiteral("a.txt"), "A original");
    fire(QStringLiteral("b.txt"), "B original");
    writeNote("B from the editor\r\nand more", m_dir.filePath(QStringLiteral("b.txt")));
    m_form.CloseIt();
    EXPECT_EQ(memo()->toPlainText().toStdString(), "B from the editor\nand more");
    m_form.CloseIt();

    // Saved, then fired again behind another: the saved text shows.
    fire(QStringLiteral("a.txt"), "A original");
    fire(QStringLiteral("b.txt"), "B");
    type(QStringLiteral("A edited"));
    EXPECT_TRUE(m_form.SaveClick());
    EXPECT_EQ(memo()->toPlainText().toStdString(), "B");
    m_form.showNote("A original", m_dir.filePath(QStringLiteral("a.txt")).toStdString(), " 09:01 AM");
    m_form.CloseIt();
    EXPECT_EQ(memo()->toPlainText().toStdString(), "A edited");
    EXPECT_EQ(label("Timelbl").toStdString(), " 09:01 AM");
}

// A note that waited and whose file is gone or unreadable by then is told, and the next one shows.
TEST_F(MemoForm, ANoteThatWaitedAndCannotBeReadIsToldAndPassed) {
    fire(QStringLiteral("a.txt"), "A");
    fire(QStringLiteral("b.txt"), "B");
    fire(QStringLiteral("c.txt"), "C");
    ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("b.txt"))));
    MessageBoxCatcher catcher;
    m_form.CloseIt();
    ASSERT_EQ(catcher.m_texts.size(), 1);
    EXPECT_TRUE(catcher.m_text.contains(m_dir.filePath(QStringLiteral("b.txt")))) << catcher.m_text.toStdString();
    EXPECT_EQ(memo()->toPlainText().toStdString(), "C");
    EXPECT_EQ(label("FileName"), m_dir.filePath(QStringLiteral("c.txt")));
}

// Save never overwrites a note file that another program changed since the window read it: the file
// keeps that text, the typing goes to a file beside it, and a box says where.
TEST_F(MemoForm, SaveOverAFileChangedMeanwhileKeepsBothTexts) {
    const struct {
        const char* what;
        QByteArray before;                   // in the file when the note fired
        std::optional<QByteArray> meanwhile; // what another program wrote; nullopt: it deleted the file
        QStringList taken;                   // names beside the note already in use
        QString copy;                        // where the typing goes; empty: over the note file
    } rows[] = {
        {"changed", "original", QByteArray("from the editor"), {}, QStringLiteral("Note0001 (edited).txt")},
        {"changed, the first name taken",
         "original",
         QByteArray("from the editor"),
         {QStringLiteral("Note0001 (edited).txt")},
         QStringLiteral("Note0001 (edited 2).txt")},
        {"only its line ends changed", "one\r\ntwo", QByteArray("one\ntwo"), {}, {}},
        {"deleted", "original", std::nullopt, {}, {}},
        {"unchanged", "original", QByteArray("original"), {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir folder;
        const QString note = folder.filePath(QStringLiteral("Note0001.txt"));
        writeNote(row.before, note);
        for (const QString& name : row.taken)
            writeNote("someone's", folder.filePath(name));
        m_form.showNote(row.before.toStdString(), note.toStdString(), " 09:00 AM");
        type(QStringLiteral("typed"));
        if (row.meanwhile)
            writeNote(*row.meanwhile, note);
        else
            ASSERT_TRUE(QFile::remove(note));

        MessageBoxCatcher catcher;
        EXPECT_TRUE(m_form.SaveClick());
        expectEditing(false);
        if (row.copy.isEmpty()) {
            EXPECT_TRUE(catcher.m_texts.isEmpty()) << catcher.m_text.toStdString();
            EXPECT_EQ(fileBytes(note), "typed");
            EXPECT_EQ(memo()->toPlainText().toStdString(), "typed");
        } else {
            const QString copy = folder.filePath(row.copy);
            EXPECT_EQ(fileBytes(note), *row.meanwhile);
            EXPECT_EQ(fileBytes(copy), "typed");
            ASSERT_EQ(catcher.m_texts.size(), 1);
            EXPECT_TRUE(catcher.m_text.contains(note) && catcher.m_text.contains(copy)) << catcher.m_text.toStdString();
            // The window shows what its file holds now; a Save from there compares with that.
            EXPECT_EQ(memo()->toPlainText().toStdString(), row.meanwhile->toStdString());
            type(QStringLiteral("typed again"));
            EXPECT_TRUE(m_form.SaveClick());
            EXPECT_EQ(fileBytes(note), "typed again");
        }
        for (const QString& name : row.taken)
            EXPECT_EQ(fileBytes(folder.filePath(name)), "someone's");
        m_form.CloseIt();
    }
}

TEST_F(MemoForm, TypingInTheShownNoteIsKeptWhileOthersArrive) {
    writeNote("first");
    m_form.showNote("first", notePath().toStdString(), " 09:00 AM");
    m_form.EditMenu();
    memo()->setPlainText(QStringLiteral("typing"));
    fire(QStringLiteral("Note0002.txt"), "second", " 09:01 AM");
    EXPECT_EQ(memo()->toPlainText().toStdString(), "typing");
    EXPECT_EQ(noteBytes(), "first") << "nothing is saved behind the user's back";
    EXPECT_TRUE(m_form.SaveClick());
    EXPECT_EQ(noteBytes(), "typing");
    EXPECT_EQ(memo()->toPlainText().toStdString(), "second");
}

TEST_F(MemoForm, TypingStopsAt512Characters) {
    showSample();
    m_form.EditMenu();
    memo()->setPlainText(QString());
    // The insert of 600 characters is cut to the limit, not refused. Clearing the sample text
    // first gives the insert the full allowance.
    memo()->insertPlainText(QString(600, QLatin1Char('a')));
    EXPECT_EQ(memo()->toPlainText().size(), TMemoForm::MaxTyped);
    QTest::keyClicks(memo(), QStringLiteral("bc"));
    EXPECT_EQ(memo()->toPlainText().size(), TMemoForm::MaxTyped);
    // Backspace goes from 512 to 511, which leaves room for exactly one character; the "z" at the
    // end shows that it was taken and that typing is not locked once the limit has been met.
    QTest::keyClick(memo(), Qt::Key_Backspace);
    QTest::keyClicks(memo(), QStringLiteral("z"));
    EXPECT_EQ(memo()->toPlainText().size(), TMemoForm::MaxTyped);
    EXPECT_TRUE(memo()->toPlainText().endsWith(QLatin1Char('z')));
}

TEST_F(MemoForm, LongerNoteIsShownWhole) {
    const std::string text(700, 'x');
    m_form.showNote(text, notePath().toStdString(), " 09:00 AM");
    // The limit holds for typing, not for showing, so a 700 character note is not cut.
    EXPECT_EQ(memo()->toPlainText().size(), 700);
}

TEST_F(MemoForm, SnoozeItemsSetTheirLength) {
    struct Row {
        const char* item;
        int dueAfter; // snoozed at 09:10 from an event fired at 00:05
    };
    // Times are hours times 100 plus minutes, so carrying is by 60: 910 and 30 minutes give 940,
    // and 910 and one hour give 1010. A day later is the same time of day, 910. The count starts
    // from the clock and not from the event: 00:05 and five minutes would give 10, not 915.
    const Row rows[] = {{"m5", 915},  {"m15", 925}, {"m30", 940}, {"h1", 1010},
                        {"h2", 1110}, {"h4", 1310}, {"h8", 1710}, {"d1", 910}};
    m_clock.m_now.minute = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        // Each row starts over with a retired event in slot 4 and the other slots cleared, so the
        // search has to pass over free slots to find it.
        m_table.clearSlots();
        m_table.fillSlot(4, " 12:05 AM,,0,[Note0001.txt]", 5, 0);
        m_table.EventStates[4] = SlotState::Retired;
        m_table.EventCount = 1;
        showSample();
        // The signal counter runs on across the rows, so each row compares with its own starting
        // value.
        const int nextTimesBefore = m_nextTimes;
        item(row.item)->trigger();
        EXPECT_EQ(m_table.EventTimes[4], row.dueAfter);
        EXPECT_EQ(m_table.EventStates[4], SlotState::InUse);
        EXPECT_EQ(m_table.EventRepeats[4], 0);
        EXPECT_EQ(m_nextTimes, nextTimesBefore + 1);
        EXPECT_FALSE(m_form.isVisible());
    }
}

TEST_F(MemoForm, SnoozeWithoutItsEventStillChoosesAgainAndCloses) {
    m_table.fillSlot(1, " 09:00 AM,,0,[Other.txt]", 900, 0);
    m_table.EventStates[1] = SlotState::Retired;
    showSample();
    // No event names Note0001.txt, so slot 1 keeps its time and state, yet the snoozed signal is
    // still sent and the window still closes.
    item("h1")->trigger();
    EXPECT_EQ(m_table.EventTimes[1], 900);
    EXPECT_EQ(m_table.EventStates[1], SlotState::Retired);
    EXPECT_EQ(m_nextTimes, 1);
    EXPECT_FALSE(m_form.isVisible());
}

// The time label with the count of the notes waiting fits beside the picture, within the window, at
// every count the queue can hold (a note file for each of the 24 events), in the designed font and in
// larger ones: the real program on X shows the label in the desktop's 9 points. Run at twice the
// scale too.
TEST_F(MemoForm, TheCountOfNotesWaitingFitsTheLabel) {
    QLabel* timeLabel = m_form.findChild<QLabel*>(QStringLiteral("Timelbl"));
    const QLabel* picture = m_form.findChild<QLabel*>(QStringLiteral("MenuIcon"));
    const QFont designed = timeLabel->font();
    for (const int points : {0, 9, 12}) {
        if (points > 0) {
            QFont larger = designed;
            larger.setPointSize(points);
            timeLabel->setFont(larger);
        }
        for (const char* time : {" 09:00 AM", " 12:00 PM", "10:00 PM "}) {
            fire(QStringLiteral("Note0.txt"), "shown", time);
            for (int waiting = 0; waiting <= 24; ++waiting) {
                SCOPED_TRACE(std::string(time) + ", " + std::to_string(waiting) + " waiting, " +
                             timeLabel->font().toString().toStdString());
                if (waiting > 0)
                    fire(QStringLiteral("Note%1.txt").arg(waiting), "waits", time);
                ASSERT_EQ(m_form.notesWaiting(), static_cast<std::size_t>(waiting));
                EXPECT_LE(timeLabel->fontMetrics().horizontalAdvance(timeLabel->text()),
                          timeLabel->contentsRect().width())
                    << timeLabel->text().toStdString() << " in " << timeLabel->width() << " pixels";
                EXPECT_LE(timeLabel->geometry().right(), m_form.rect().right());
                EXPECT_GE(timeLabel->x(), picture->geometry().right());
                // The text box keeps its designed margin on the right.
                EXPECT_EQ(memo()->geometry().right(), m_form.rect().right() - 2);
            }
            while (m_form.isVisible())
                m_form.CloseIt();
        }
    }
}

// The read-only note keeps a caret that the arrow keys move line by line, as read-only text views
// have, after a save as when first shown: a screen reader reads each line where the caret goes.
TEST_F(MemoForm, TheReadOnlyNoteHasACaretThatDownMovesLineByLine) {
    struct Row {
        const char* what;
        std::function<void()> before;
    } rows[] = {
        {"shown", [] {}},
        {"saved after an edit",
         [this] {
             m_form.EditMenu();
             ASSERT_TRUE(m_form.SaveClick());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fire(QStringLiteral("Note0001.txt"), "one\r\ntwo\r\nsix");
        row.before();
        ASSERT_TRUE(memo()->isReadOnly());
        EXPECT_TRUE(memo()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        memo()->moveCursor(QTextCursor::Start);
        for (const int line : {1, 2}) {
            QTest::keyClick(memo(), Qt::Key_Down);
            EXPECT_EQ(memo()->textCursor().blockNumber(), line);
        }
        EXPECT_EQ(memo()->toPlainText(), QStringLiteral("one\ntwo\nsix"));
        m_form.CloseIt();
    }
}

// The note shows without taking the focus; a screen reader announces it as a notification: its title
// and its text.
TEST_F(MemoForm, TheNoteIsAnnouncedAndShowsWithoutTakingTheFocus) {
    fire(QStringLiteral("Note0001.txt"), "Take the pills\r\nwith water");
    EXPECT_TRUE(m_form.testAttribute(Qt::WA_ShowWithoutActivating));
    QAccessibleInterface* note = QAccessible::queryAccessibleInterface(&m_form);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->role(), QAccessible::Notification);
    EXPECT_EQ(note->text(QAccessible::Name), QStringLiteral("Timer Note"));
    EXPECT_EQ(note->text(QAccessible::Description), QStringLiteral("Take the pills\nwith water"));
}
