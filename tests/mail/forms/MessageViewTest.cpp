/*
 * Drives a shown MessageView with simulated key, mouse, wheel and accessibility input and compares
 * its text, caret, selection and scroll position with expected values. Positions are offsets into
 * the QString, so an emoji outside the basic plane takes two and a line end one. MessageViewTest
 * builds a fresh view for each test, and text enters it through setPlainText or appendUtf8.
 * Several tests run tables whose steps start from the caret, selection and scroll position the
 * previous step left, so their order matters. The last test uses MailFormFixture instead, to look
 * at the view as the form sets it up.
 */
#include "MessageView.h"
#include "MailFormFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using zeptora::mail::MessageView;

namespace {

// toStdString encodes as UTF-8, which is the form appendUtf8 takes; the expected values stay
// QStrings, so lengths are compared in UTF-16 units and not in bytes.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// A view shown offscreen at a fixed size, with a button after it for the focus to move on to.
class MessageViewTest : public ::testing::Test {
protected:
    // No layout manages the children, so their places are set by hand, and a test that resizes the
    // window has to resize the view as well. The wait for exposure comes last because positions on
    // screen are only worth asking for once the window is up; if it fails, gtest skips the test's
    // body.
    void SetUp() override {
        m_window.resize(300, 200);
        m_view = new MessageView(&m_window);
        m_view->setGeometry(0, 0, 300, 170);
        m_next = new QPushButton(QStringLiteral("Next"), &m_window);
        m_next->setGeometry(0, 170, 300, 30);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // "line 1\n" ... "line N\n".
    void numberedLines(int count) {
        // The text ends in a line end, so the view counts an empty line after the last numbered
        // one; text appended next starts on that line.
        std::string text;
        for (int line = 1; line <= count; ++line)
            text += "line " + std::to_string(line) + "\n";
        m_view->appendUtf8(text);
    }
    // Just inside the left edge of the character at a position, in the viewport: nearest to its start.
    [[nodiscard]] QPoint pointOf(qsizetype position) const {
        // One pixel in from the left edge, a click resolves to the position before the character
        // and not the one after it. The check is an EXPECT because gtest's ASSERT macros need a
        // function returning void; a position out of view is reported and the point of its empty
        // rectangle is still returned.
        const QRect rect = m_view->characterRect(position);
        EXPECT_FALSE(rect.isEmpty()) << "position " << position << " is not in view";
        return {rect.left() + 1, rect.center().y()};
    }

    // The window is the parent of the view and the button and deletes them with itself, so the two
    // pointers below do not own anything.
    QWidget m_window;
    MessageView* m_view = nullptr;
    QPushButton* m_next = nullptr;
};

} // namespace

// Feeds each text in pieces and checks that the view cannot be told apart from one given the
// whole. A line end opens a further line even with nothing after it: "one\ntwo\nthree\n" counts 4
// lines, and an empty text counts 1.
TEST_F(MessageViewTest, TextAppendedInPiecesIsTheWholeText) {
    // Without a line end in reach, the view cuts a line after MaxLineBytes bytes. The x's make
    // three such lines and "é\n" a fourth; with "a" before and "b" after, the case expects 6.
    const QString longLine = QString(3 * MessageView::MaxLineBytes, QLatin1Char('x')) + QStringLiteral("é\n");
    const struct {
        const char* what;
        std::vector<QString> pieces;
        qsizetype lines;
    } cases[] = {
        {"lines", {"one\ntwo\n", "three\n"}, 4},
        {"a line across pieces", {"Dear ", "Bob,\nsee", " you\n"}, 3},
        {"empty lines", {"\n\n", "\n", "end"}, 4},
        {"non-ASCII across pieces", {"Grüße\n", "東京 ☕\n", "😀 and 𝄞\n"}, 4},
        {"a line longer than is laid out at once", {"a\n", longLine, "b"}, 6},
        {"nothing", {"", ""}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One view serves all the cases, so each also depends on clear having dropped the previous
        // text and any line left unfinished.
        m_view->clear();
        QString whole;
        for (const QString& piece : c.pieces) {
            // Each piece is encoded by itself, so the cuts fall between whole characters and not
            // inside a UTF-8 sequence.
            m_view->appendUtf8(utf8(piece));
            whole += piece;
        }
        EXPECT_EQ(m_view->toPlainText(), whole);
        EXPECT_EQ(m_view->characterCount(), whole.size());
        EXPECT_EQ(m_view->lineCount(), c.lines);
        // An empty text is not mid-line, and neither is one whose last character is a line end;
        // "Dear " would be.
        EXPECT_EQ(m_view->endsMidLine(), !whole.isEmpty() && !whole.endsWith('\n'));
        m_view->selectAll();
        EXPECT_EQ(m_view->selectedText(), whole);
        // Every line, read back by position as a screen reader reads it.
        QString byLines;
        // Walks the text by going on from each line's end. The lines have to meet without gap or
        // overlap, hence start == at, and the line end belongs to the line it closes. The second
        // assertion also keeps the loop from running forever on an empty range.
        for (qsizetype at = 0; at < whole.size();) {
            qsizetype start = 0;
            qsizetype end = 0;
            m_view->lineAround(at, &start, &end);
            ASSERT_EQ(start, at);
            ASSERT_GT(end, start);
            byLines += m_view->textBetween(start, end);
            at = end;
        }
        EXPECT_EQ(byLines, whole);
    }
}

TEST_F(MessageViewTest, SelectAllAndCopyPutTheWholeTextOnTheClipboard) {
    const QString text = QStringLiteral("From: Alice\n\nGrüße aus Köln 😀\nlast line");
    m_view->setPlainText(text);
    m_view->setFocus();
    // Emptied first, so that text left on the clipboard from before cannot make the comparison
    // pass.
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(m_view, QKeySequence::SelectAll);
    EXPECT_TRUE(m_view->hasSelection());
    QTest::keySequence(m_view, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    // The separate selection clipboard exists only on some platforms, such as X11; where there is
    // one, selecting or copying must have filled it too.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), text);
    }
}

// The second line starts at 11, after the ten characters of "alpha beta" and its line end. A drag
// from 6 to 14 thus takes positions 6 to 13, "beta\ngam": the later end is left out. Dragged
// backwards from 19 to 13 the range is 13 to 18, "mma dé", so the direction does not change which
// end is excluded.
TEST_F(MessageViewTest, TheMouseSelectsWhatItIsDraggedOver) {
    const QString text = QStringLiteral("alpha beta\ngamma délta\nepsilon\n");
    m_view->setPlainText(text);
    QWidget* viewport = m_view->viewport();
    const struct {
        const char* what;
        qsizetype from;
        qsizetype to;
        const char* copied;
    } drags[] = {
        {"within a line", 6, 9, "bet"},
        {"across a line end", 6, 14, "beta\ngam"},
        {"backwards", 19, 13, "mma dé"},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.what);
        QTest::mousePress(viewport, Qt::LeftButton, {}, pointOf(drag.from));
        QTest::mouseMove(viewport, pointOf(drag.to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointOf(drag.to));
        m_view->copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(drag.copied));
        if (QGuiApplication::clipboard()->supportsSelection()) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QString::fromUtf8(drag.copied));
        }
    }
    // Shift and a click take the selection on from where it started.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(0));
    // The plain click drops the last drag's selection and also sets the point at 0 from which the
    // Shift click then selects up to 5.
    EXPECT_FALSE(m_view->hasSelection()) << "a click alone selects nothing";
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointOf(5));
    EXPECT_EQ(m_view->selectedText(), "alpha");
    // A double click selects the word under it.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointOf(19));
    EXPECT_EQ(m_view->selectedText(), QStringLiteral("délta"));
}

// The order of the two choices matters: nothing is selected at first, so Copy is offered but off,
// and it is the Select All chosen there that turns it on for the second menu.
TEST_F(MessageViewTest, TheContextMenuCopiesAndSelectsAll) {
    const QString text = QStringLiteral("first line\nsecond line");
    m_view->setPlainText(text);
    QGuiApplication::clipboard()->clear();
    // What the menu offers, and a choice made in it once it is up.
    const auto choose = [&](const QString& wanted) {
        QStringList offered;
        // Queued before the event is sent, because sendEvent has to stay in the menu's own event
        // loop while it is up, and the timer fires inside that loop. The lambda holds offered and
        // wanted by reference, so it must have run before choose returns.
        QTimer::singleShot(0, m_view, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                offered << action->text() + (action->isEnabled() ? "" : " (off)");
                if (action->text() == wanted)
                    chosen = action;
            }
            // Closed before the action runs, so the menu's loop can end and sendEvent return even
            // when no entry matched the wanted text.
            menu->close();
            if (chosen != nullptr)
                chosen->trigger();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_view->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_view->viewport(), &event);
        return offered;
    };
    EXPECT_EQ(choose(QStringLiteral("Select All")), QStringList({"&Copy (off)", "Select All"}));
    EXPECT_EQ(m_view->selectedText(), text);
    EXPECT_EQ(choose(QStringLiteral("&Copy")), QStringList({"&Copy", "Select All"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

// The text has 201 lines, 0 to 200, the last being "the end" without a line end. The steps are
// computed from the page the view reports, so they do not depend on the font's height.
TEST_F(MessageViewTest, KeysMoveTheCaretAndTheViewKeepsItShownAndCtrlEndShowsTheLastLine) {
    numberedLines(200);
    m_view->appendUtf8("the end");
    const int page = m_view->verticalScrollBar()->pageStep();
    ASSERT_GT(page, 2);
    // The bar counts lines: its end is the last page's top line.
    const qsizetype lastTop = m_view->verticalScrollBar()->maximum();
    ASSERT_GT(lastTop, 2 + page);
    // The last page shows more than page lines. With a page of 8, the rows 0 to 8 are in view, and
    // the last top must be below 201 - 8 = 193.
    ASSERT_LT(lastTop, m_view->lineCount() - page);
    const qsizetype lastLine = m_view->lineCount() - 1;
    // Lines "line N\n" are short of the tenth: their start.
    const auto lineStart = [&](qsizetype line) {
        qsizetype start = 0;
        qsizetype end = 0;
        m_view->lineAround(m_view->toPlainText().indexOf(QStringLiteral("line %1\n").arg(line + 1)), &start, &end);
        // "the end" carries no number, so the search above gives -1 for it and what lineAround
        // sets is not used; its start is taken as 7 characters before the end of the text.
        return line == lastLine ? m_view->characterCount() - 7 : start;
    };
    m_view->setFocus();
    const struct {
        const char* what;
        QKeySequence keys;
        qsizetype times;
        qsizetype caretLine;
        qsizetype caretColumn;
        qsizetype top;
    } steps[] = {
        {"up at the start", QKeySequence(Qt::Key_Up), 1, 0, 0, 0},
        {"down moves the caret, not the view", QKeySequence(Qt::Key_Down), 1, 1, 0, 0},
        {"down", QKeySequence(Qt::Key_Down), 1, 2, 0, 0},
        {"page down moves the text and the caret a page", QKeySequence(Qt::Key_PageDown), 1, 2 + page, 0, page},
        {"page up", QKeySequence(Qt::Key_PageUp), 1, 2, 0, 0},
        {"down to the view's last row", QKeySequence(Qt::Key_Down), page - 2, page, 0, 0},
        {"down past it scrolls a line", QKeySequence(Qt::Key_Down), 1, page + 1, 0, 1},
        {"end of the line", QKeySequence(Qt::Key_End), 1, page + 1, QStringLiteral("line %1").arg(page + 2).size(), 1},
        {"home of the line", QKeySequence(Qt::Key_Home), 1, page + 1, 0, 1},
        {"ctrl+end", QKeySequence(Qt::CTRL | Qt::Key_End), 1, lastLine, 7, lastTop},
        {"down at the end", QKeySequence(Qt::Key_Down), 1, lastLine, 7, lastTop},
        {"home at the end", QKeySequence(Qt::Key_Home), 1, lastLine, 0, lastTop},
        {"up to the view's top row", QKeySequence(Qt::Key_Up), lastLine - lastTop, lastTop, 0, lastTop},
        {"up past it scrolls a line", QKeySequence(Qt::Key_Up), 1, lastTop - 1, 0, lastTop - 1},
        {"ctrl+home", QKeySequence(Qt::CTRL | Qt::Key_Home), 1, 0, 0, 0},
        {"ctrl+end again", QKeySequence(Qt::CTRL | Qt::Key_End), 1, lastLine, 7, lastTop},
        {"ctrl+up scrolls and leaves the caret", QKeySequence(Qt::CTRL | Qt::Key_Up), 1, lastLine, 7, lastTop - 1},
        {"ctrl+home again", QKeySequence(Qt::CTRL | Qt::Key_Home), 1, 0, 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (qsizetype time = 0; time < step.times; ++time)
            QTest::keySequence(m_view, step.keys);
        EXPECT_EQ(m_view->caretPosition(), lineStart(step.caretLine) + step.caretColumn);
        EXPECT_FALSE(m_view->hasSelection());
        EXPECT_EQ(m_view->topLine(), step.top);
        EXPECT_EQ(m_view->verticalScrollBar()->value(), step.top) << "the bar counts lines";
        // Ctrl+Up scrolls without taking the caret along: from the last page it leaves the caret's
        // line just below the view, so this step is exempt.
        if (step.keys != QKeySequence(Qt::CTRL | Qt::Key_Up)) {
            EXPECT_FALSE(m_view->characterRect(m_view->caretPosition()).isEmpty()) << "the caret is in view";
        }
    }
    QTest::keySequence(m_view, QKeySequence(Qt::CTRL | Qt::Key_End));
    EXPECT_FALSE(m_view->characterRect(m_view->characterCount() - 1).isEmpty()) << "the last line is in view";
    qsizetype start = 0;
    qsizetype end = 0;
    m_view->lineAround(m_view->characterCount() - 1, &start, &end);
    const QRect lastRow = m_view->characterRect(start);
    // The view's height need not be a whole number of rows, so some space under the last row is
    // allowed, but less than would hold two more rows.
    EXPECT_LE(m_view->viewport()->height() - lastRow.bottom(), 2 * lastRow.height()) << "at the view's bottom";
    // The wheel moves by rows too, as many as the desktop says.
    QTest::keySequence(m_view, QKeySequence(Qt::CTRL | Qt::Key_Home));
    // An angle of -120 is one notch of an ordinary wheel towards the user, in eighths of a degree.
    // No line here wraps, so rows scrolled and lines scrolled are the same number.
    QWheelEvent wheel(QPointF(10, 10), m_view->viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view->viewport(), &wheel);
    EXPECT_EQ(m_view->topLine(), QApplication::wheelScrollLines());
}

// The caret's keys, each from where the one before left the caret; Shift selects from where the caret was.
TEST_F(MessageViewTest, CaretKeysMoveAndShiftSelects) {
    // The lines start at 0, 9, 12, 13 and 25, and the text ends at 28. The emoji takes 6 and 7, so
    // Left from 8 must land on 6, never between its halves. Down from 11, column 2, passes the
    // empty line at 12 and reaches 15: the column is remembered although the empty line has none.
    m_view->setPlainText(QStringLiteral("Grüße 😀\nab\n\nabcdef line\nend"));
    m_view->setFocus();
    const struct {
        const char* what;
        QKeySequence keys;
        qsizetype caret;
        const char* selected;
    } steps[] = {
        {"right over a character", QKeySequence(Qt::Key_Right), 1, ""},
        {"end of the line", QKeySequence(Qt::Key_End), 8, ""},
        {"left over a surrogate pair", QKeySequence(Qt::Key_Left), 6, ""},
        {"right to the line's end", QKeySequence(Qt::Key_Right), 8, ""},
        {"right over the line end", QKeySequence(Qt::Key_Right), 9, ""},
        {"end of a short line", QKeySequence(Qt::Key_End), 11, ""},
        {"down to an empty line", QKeySequence(Qt::Key_Down), 12, ""},
        {"down takes the column from before the empty line", QKeySequence(Qt::Key_Down), 15, ""},
        {"home", QKeySequence(Qt::Key_Home), 13, ""},
        {"left over the line end", QKeySequence(Qt::Key_Left), 12, ""},
        {"shift+down selects a line", QKeySequence(Qt::SHIFT | Qt::Key_Down), 13, "\n"},
        {"shift+end", QKeySequence(Qt::SHIFT | Qt::Key_End), 24, "\nabcdef line"},
        {"shift+up back to where the selection started", QKeySequence(Qt::SHIFT | Qt::Key_Up), 12, ""},
        {"shift+up past it, at the shorter line's end", QKeySequence(Qt::SHIFT | Qt::Key_Up), 11, "\n"},
        {"shift+home", QKeySequence(Qt::SHIFT | Qt::Key_Home), 9, "ab\n"},
        {"left ends the selection at its start", QKeySequence(Qt::Key_Left), 9, ""},
        {"shift+ctrl+end", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_End), 28, "ab\n\nabcdef line\nend"},
        {"right ends it at its end", QKeySequence(Qt::Key_Right), 28, ""},
        {"right at the text's end", QKeySequence(Qt::Key_Right), 28, ""},
        {"shift+ctrl+home", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Home), 0, "Grüße 😀\nab\n\nabcdef line\nend"},
        {"shift+left at the start", QKeySequence(Qt::SHIFT | Qt::Key_Left), 0, "Grüße 😀\nab\n\nabcdef line\nend"},
        {"down ends the selection", QKeySequence(Qt::Key_Down), 9, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        QTest::keySequence(m_view, step.keys);
        EXPECT_EQ(m_view->caretPosition(), step.caret);
        EXPECT_EQ(m_view->selectedText(), QString::fromUtf8(step.selected));
        // Shift alone does not make a selection: when Shift+Up brings the caret back to 12, where
        // the selection began, the range is empty and must not count as one.
        EXPECT_EQ(m_view->hasSelection(), *step.selected != '\0');
    }
}

// A screen reader gets the caret's offset and the line there, moves the caret, and hears of every
// move (the view tells of it as it sends the caret event, which the offscreen platform never
// delivers): Orca then speaks the line the caret comes to.
TEST_F(MessageViewTest, ScreenReadersGetTheCaretAndAreToldWhereItMoves) {
    std::vector<qsizetype> told;
    // Records the positions sent, in order, so a step can tell a missing signal from one sent
    // twice.
    QObject::connect(m_view, &MessageView::caretMoved, m_view, [&](qsizetype position) { told.push_back(position); });
    m_view->setPlainText(QStringLiteral("Pick up the parcel\nCall the bank\nWater the plants"));
    QAccessibleTextInterface* reading = QAccessible::queryAccessibleInterface(m_view)->textInterface();
    ASSERT_NE(reading, nullptr);
    m_view->setFocus();
    // The lines start at 0, 19 and 33, and the text ends at 49. Up from 49 is column 16, but "Call
    // the bank" has 13 characters, so the caret stops at its end, 32. An empty moves list means
    // the caret stayed where it was and nothing may be announced.
    const struct {
        const char* what;
        std::function<void()> act;
        int caret;
        const char* line;
        std::vector<qsizetype> moves;
    } steps[] = {
        {"down", [&] { QTest::keyClick(m_view, Qt::Key_Down); }, 19, "Call the bank\n", {19}},
        {"down again", [&] { QTest::keyClick(m_view, Qt::Key_Down); }, 33, "Water the plants", {33}},
        {"down at the last line", [&] { QTest::keyClick(m_view, Qt::Key_Down); }, 33, "Water the plants", {}},
        {"end", [&] { QTest::keyClick(m_view, Qt::Key_End); }, 49, "Water the plants", {49}},
        {"up", [&] { QTest::keyClick(m_view, Qt::Key_Up); }, 32, "Call the bank\n", {32}},
        {"shift+left", [&] { QTest::keyClick(m_view, Qt::Key_Left, Qt::ShiftModifier); }, 31, "Call the bank\n", {31}},
        {"the reader sets the caret", [&] { reading->setCursorPosition(5); }, 5, "Pick up the parcel\n", {5}},
        {"the reader selects", [&] { reading->setSelection(0, 0, 4); }, 4, "Pick up the parcel\n", {4}},
        {"ctrl+home",
         [&] { QTest::keyClick(m_view, Qt::Key_Home, Qt::ControlModifier); },
         0,
         "Pick up the parcel\n",
         {0}},
        {"ctrl+home again",
         [&] { QTest::keyClick(m_view, Qt::Key_Home, Qt::ControlModifier); },
         0,
         "Pick up the parcel\n",
         {}},
        {"a click",
         [&] { QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, pointOf(21)); },
         21,
         "Call the bank\n",
         {21}},
        {"appended text leaves it", [&] { m_view->appendUtf8("\nmore"); }, 21, "Call the bank\n", {}},
        {"cleared", [&] { m_view->clear(); }, 0, "", {0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Drops what setPlainText or the step before sent, so the comparison covers this step's
        // moves alone.
        told.clear();
        step.act();
        EXPECT_EQ(told, step.moves);
        EXPECT_EQ(reading->cursorPosition(), step.caret);
        int start = 0;
        int end = 0;
        // -2 is AT-SPI's "at the caret", which Orca asks for to speak the line.
        EXPECT_EQ(reading->textAtOffset(-2, QAccessible::LineBoundary, &start, &end), QString::fromUtf8(step.line));
    }
}

// The view must pass Tab and Backtab on to the focus chain and not treat them as text, or a
// keyboard user could not leave it.
TEST_F(MessageViewTest, TabMovesTheFocusOn) {
    m_view->setPlainText(QStringLiteral("text"));
    m_view->setFocus();
    ASSERT_TRUE(m_view->hasFocus());
    QTest::keyClick(m_view, Qt::Key_Tab);
    EXPECT_TRUE(m_next->hasFocus());
    EXPECT_EQ(m_view->toPlainText(), "text") << "read-only";
    QTest::keyClick(m_next, Qt::Key_Backtab);
    EXPECT_TRUE(m_view->hasFocus());
    QTest::keyClicks(m_view, "typed");
    EXPECT_EQ(m_view->toPlainText(), "text") << "read-only";
}

TEST_F(MessageViewTest, LinesWrapAtTheViewsWidth) {
    QString words;
    for (int word = 0; word < 30; ++word)
        words += QStringLiteral("word%1 ").arg(word);
    m_view->setPlainText(words + QStringLiteral("\n"));
    numberedLines(50);
    // Each word is followed by a space, so the last position holds a space; two before the end is
    // the 9 of "word29", the last character with something to see.
    const qsizetype lastOfLine = words.size() - 2;
    const QRect first = m_view->characterRect(0);
    const QRect last = m_view->characterRect(lastOfLine);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(last.isEmpty());
    EXPECT_GT(last.top(), first.top()) << "wrapped onto rows below";
    EXPECT_LE(last.right(), m_view->viewport()->width());
    // A distance in pixels between the tops of the first and last rows, not a number of rows; the
    // wider view is compared with it in the same unit.
    const int narrowRowsDown = last.top() - first.top();
    // The caret goes down the first line's rows; Ctrl+Down scrolls them by one, the line staying the top one.
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Down);
    // Down moves by one row as shown, not by one line of the text, so in a wrapped line the caret
    // stays in the same line.
    EXPECT_EQ(m_view->characterRect(m_view->caretPosition()).top(), first.top() + first.height());
    EXPECT_LT(m_view->caretPosition(), lastOfLine) << "still in the first line";
    QTest::keyClick(m_view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(m_view->topLine(), 0);
    // The scroll position is a line and a row within it: one row down a wrapped line, the line is
    // still 0 and the row 1. The fifty lines added above give the view something to scroll to.
    EXPECT_EQ(m_view->topRow(), 1);
    EXPECT_EQ(m_view->characterRect(lastOfLine).top(), last.top() - first.height());
    QTest::keyClick(m_view, Qt::Key_Up, Qt::ControlModifier);
    // Wider: fewer rows.
    m_window.resize(600, 200);
    m_view->setGeometry(0, 0, 600, 170);
    // Both places are read again after the resize. The Ctrl+Up before it brought the first row
    // back into view, so position 0 has a rectangle to measure from.
    EXPECT_LT(m_view->characterRect(lastOfLine).top() - m_view->characterRect(0).top(), narrowRowsDown);
    EXPECT_TRUE(m_view->toPlainText().startsWith(words + QStringLiteral("\nline 1\n"))) << "wrapping adds no line ends";
}

// A fast server's text comes in many pieces a frame: it is laid out and painted for the screen
// once a frame, and what is shown then is as if it had come in one piece.
TEST_F(MessageViewTest, TextThatKeepsComingIsShownOnceAFrame) {
    // The last top a view of the same size takes for the text given at once.
    const auto lastTopOf = [this](const std::string& text) {
        // A second view over the same window, gone again when the lambda returns. It has the same
        // geometry, so its text wraps at the same width and its last top can be compared with that
        // of the view under test.
        MessageView fresh(&m_window);
        fresh.setGeometry(m_view->geometry());
        fresh.show();
        fresh.appendUtf8(text);
        return fresh.verticalScrollBar()->maximum();
    };
    const std::string line = "The quick brown fox jumps over the lazy dog; Grüße aus Köln, 0123456789.\n";
    std::string piece;
    for (int i = 0; i < 500; ++i)
        piece += line;
    m_view->appendUtf8(piece);
    // Taken after the first piece, so what that one laid out does not count against the pieces
    // that follow.
    const qint64 laidOutBefore = m_view->linesLaidOut();
    // Pieces that come before the event loop runs again are held for the frame, however long they
    // take: nothing of them is laid out (a page, had the machine stopped just after the first).
    const int pieces = 30;
    // Starts at 1 because one piece is in already: 30 in all, as in the text put together below.
    for (int i = 1; i < pieces; ++i)
        m_view->appendUtf8(piece);
    // The rows that fit, plus one for the row the division rounds away.
    const int page = m_view->viewport()->height() / m_view->fontMetrics().lineSpacing() + 1;
    EXPECT_LE(m_view->linesLaidOut() - laidOutBefore, page) << "of " << pieces << " pieces";
    // Shows the held text now, without running the event loop, so the scroll range read next
    // covers all the pieces.
    m_view->showAppended();
    std::string all;
    for (int i = 0; i < pieces; ++i)
        all += piece;
    EXPECT_EQ(m_view->verticalScrollBar()->maximum(), lastTopOf(all));
    EXPECT_EQ(m_view->toPlainText(), QString::fromStdString(all));
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(m_view->topLine(), lastTopOf(all));
    EXPECT_EQ(m_view->verticalScrollBar()->value(), m_view->verticalScrollBar()->maximum());
    // Without showAppended the next frame shows it.
    m_view->appendUtf8(piece);
    m_view->appendUtf8(piece);
    // Runs the event loop until the frame has come and the range matches, for at most five
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->verticalScrollBar()->maximum(), lastTopOf(all + piece + piece), 5000);
}

// The whole text is one line with no line end, so laying it out by lines of the text would mean
// all of it at once. The limits on linesLaidOut hold only if the view works in pieces and skips
// those out of sight.
TEST_F(MessageViewTest, ALongLineIsLaidOutOnlyWhereItIsShown) {
    const std::string line(4 * 1024 * 1024, 'x');
    m_view->appendUtf8(line);
    // repaint paints before it returns, so the count read next includes what painting needed.
    m_view->repaint();
    // A few pieces of MaxLineBytes in view and on the last page, not the four megabytes.
    EXPECT_LE(m_view->linesLaidOut(), 8);
    EXPECT_EQ(m_view->characterCount(), static_cast<qsizetype>(line.size()));
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_End, Qt::ControlModifier);
    m_view->repaint();
    EXPECT_FALSE(m_view->characterRect(m_view->characterCount() - 1).isEmpty());
    // The count runs on from the first check, so this limit covers the start of the text, the jump
    // to the end and the repaint there together.
    EXPECT_LE(m_view->linesLaidOut(), 12);
}

TEST_F(MessageViewTest, ClearLeavesNothingSelectedOrScrolled) {
    numberedLines(100);
    m_view->selectAll();
    m_view->setFocus();
    // Shift keeps a selection while the caret goes to the end and the view scrolls down, so that
    // clear has a selection, a caret and a scroll position to reset; the two assertions below make
    // sure of it.
    QTest::keyClick(m_view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_GT(m_view->topLine(), 0);
    ASSERT_TRUE(m_view->hasSelection());
    m_view->clear();
    EXPECT_TRUE(m_view->toPlainText().isEmpty());
    EXPECT_EQ(m_view->characterCount(), 0);
    EXPECT_EQ(m_view->lineCount(), 1);
    EXPECT_FALSE(m_view->hasSelection());
    EXPECT_EQ(m_view->caretPosition(), 0);
    EXPECT_EQ(m_view->topLine(), 0);
    EXPECT_EQ(m_view->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(m_view->endsMidLine());
    // Text added after clear starts at position 0 again, with nothing of the old text before it.
    m_view->appendUtf8("again");
    EXPECT_EQ(m_view->toPlainText(), "again");
}

TEST_F(MessageViewTest, ScreenReadersReadTheTextItsLengthAndTheSelection) {
    const QString text = QStringLiteral("Grüße 😀\nsecond line\nthird");
    m_view->setPlainText(text);
    m_view->setAccessibleName(QStringLiteral("Received message"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Received message");
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().focusable);
    QAccessibleTextInterface* reading = accessible->textInterface();
    ASSERT_NE(reading, nullptr);
    // The accessible interface counts as QString does, so the emoji is the range 6 to 8 and the
    // second line starts at 9. The end of a range is left out.
    EXPECT_EQ(reading->characterCount(), text.size());
    EXPECT_EQ(reading->text(0, reading->characterCount()), text);
    EXPECT_EQ(reading->text(6, 8), QStringLiteral("😀"));
    EXPECT_EQ(reading->text(9, 15), "second");
    int start = 0;
    int end = 0;
    // An offset equal to the text's length is valid and belongs to the last line, so a reader with
    // the caret at the very end still gets "third".
    const struct {
        int offset;
        QAccessible::TextBoundaryType type;
        QString at;
    } reads[] = {
        {12, QAccessible::LineBoundary, QStringLiteral("second line\n")},
        {0, QAccessible::LineBoundary, QStringLiteral("Grüße 😀\n")},
        {static_cast<int>(text.size()), QAccessible::LineBoundary, QStringLiteral("third")},
        {12, QAccessible::WordBoundary, QStringLiteral("second")},
        {2, QAccessible::CharBoundary, QStringLiteral("ü")},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.at.toStdString());
        EXPECT_EQ(reading->textAtOffset(read.offset, read.type, &start, &end), read.at);
        // The start and end handed back must describe the same text when passed to text().
        EXPECT_EQ(reading->text(start, end), read.at);
    }
    EXPECT_EQ(reading->textAfterOffset(0, QAccessible::LineBoundary, &start, &end), "second line\n");
    EXPECT_EQ(reading->textBeforeOffset(12, QAccessible::LineBoundary, &start, &end), QStringLiteral("Grüße 😀\n"));

    EXPECT_EQ(reading->selectionCount(), 0);
    m_view->select(9, 15);
    ASSERT_EQ(reading->selectionCount(), 1);
    reading->selection(0, &start, &end);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 15);
    EXPECT_EQ(m_view->selectedText(), "second");
    reading->setSelection(0, 0, 5);
    EXPECT_EQ(m_view->selectedText(), QStringLiteral("Grüße"));
    // The accessible interface works in screen coordinates, so the point in the viewport is mapped
    // before it is looked up, and the rectangle compared with it is a global one too.
    const QPoint onSecond = m_view->viewport()->mapToGlobal(pointOf(11));
    EXPECT_EQ(reading->offsetAtPoint(onSecond), 11);
    EXPECT_TRUE(reading->characterRect(11).contains(onSecond));
}

// The form's view: the look and name it had as a text box.
TEST_F(MailFormFixture, TheReceivedMessageIsNavyThroughThePaletteAndNamed) {
    // The form is started first, and its widgets are then read through ui().
    start();
    const MessageView* view = ui().mReadMessage;
    EXPECT_EQ(view->palette().color(QPalette::Active, QPalette::Text), QColor(0x00, 0x00, 0x80));
    // Qt uses the Inactive group while the window is not the active one, so the colour has to be
    // set there as well to stay navy.
    EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Text), QColor(0x00, 0x00, 0x80));
    EXPECT_TRUE(view->styleSheet().isEmpty());
    EXPECT_EQ(view->accessibleName(), "Received message");
    EXPECT_EQ(view->font(), ui().RecvPage->font());
    EXPECT_NE(view->frameShape(), QFrame::NoFrame);
}
