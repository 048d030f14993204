/*
 * Drives a read-only mail text view as a user or a screen reader would, and checks the text,
 * selection, scrolling, wrapping and focus it reports. The tests on the first fixture each start
 * with an empty view in a small window that is really shown, because rectangles, focus and key
 * events depend on that. Text goes in through appendUtf8 or setPlainText and is compared after
 * calls or Qt events. Positions are QString offsets throughout, so the view, the mouse helper and
 * the accessible interface can be checked against one another. The last test looks at the view
 * inside the mail form instead.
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

#include <string>
#include <vector>

using zeptora::mail::MessageView;

namespace {

// A QString holds UTF-16 and appendUtf8 takes bytes: "é" goes in as two bytes but counts as one
// character afterwards.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// A view shown offscreen at a fixed size, with a button after it for the focus to move on to.
class MessageViewTest : public ::testing::Test {
protected:
    // The view and the button get fixed places because the window has no layout to arrange them. A
    // failed wait here is fatal, so the test body does not run on a window that never came up.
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
        // The text ends with a line end, so the view counts count + 1 lines, the last one empty.
        std::string text;
        for (int line = 1; line <= count; ++line)
            text += "line " + std::to_string(line) + "\n";
        m_view->appendUtf8(text);
    }
    // Just inside the left edge of the character at a position, in the viewport: nearest to its start.
    [[nodiscard]] QPoint pointOf(qsizetype position) const {
        const QRect rect = m_view->characterRect(position);
        // This is an EXPECT because the ASSERT macros return without a value and so cannot be used
        // in a function that returns a point.
        EXPECT_FALSE(rect.isEmpty()) << "position " << position << " is not in view";
        return {rect.left() + 1, rect.center().y()};
    }

    QWidget m_window;
    // The window is the parent of both widgets and deletes them, so nothing here may delete them
    // as well.
    MessageView* m_view = nullptr;
    QPushButton* m_next = nullptr;
};

} // namespace

// Each case compares the text put in with four ways of getting it back: toPlainText, the
// selection, the counts, and a walk from line to line.
TEST_F(MessageViewTest, TextAppendedInPiecesIsTheWholeText) {
    // The x's fill exactly three laid-out pieces, and "é\n" makes a fourth. With "a" before and
    // "b" after, that case comes to 1 + 3 + 1 + 1 = 6 lines.
    const QString longLine = QString(3 * MessageView::MaxLineBytes, QLatin1Char('x')) + QStringLiteral("é\n");
    const struct {
        const char* what;
        std::vector<QString> pieces;
        // What lineCount must give: a line end opens a further line, even an empty one.
        // "one\ntwo\n" and "three\n" therefore make 4, and no text at all makes 1.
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
        // One view serves all the cases, so the text of the case before has to go first.
        m_view->clear();
        QString whole;
        for (const QString& piece : c.pieces) {
            m_view->appendUtf8(utf8(piece));
            whole += piece;
        }
        EXPECT_EQ(m_view->toPlainText(), whole);
        // Both sides count UTF-16 units, so an emoji outside the basic plane adds two.
        EXPECT_EQ(m_view->characterCount(), whole.size());
        EXPECT_EQ(m_view->lineCount(), c.lines);
        // Empty text does not end mid-line, hence the separate check for it.
        EXPECT_EQ(m_view->endsMidLine(), !whole.isEmpty() && !whole.endsWith('\n'));
        m_view->selectAll();
        EXPECT_EQ(m_view->selectedText(), whole);
        // Every line, read back by position as a screen reader reads it.
        QString byLines;
        // The walk steps from the end of one line to the start of the next. The empty line after a
        // final line end is not visited, since it starts at whole.size().
        for (qsizetype at = 0; at < whole.size();) {
            qsizetype start = 0;
            qsizetype end = 0;
            m_view->lineAround(at, &start, &end);
            ASSERT_EQ(start, at);
            // A line without length would leave the position where it is, and the loop would never
            // end.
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
    // Emptied first, so that text left on the clipboard from before cannot pass for a copy.
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(m_view, QKeySequence::SelectAll);
    EXPECT_TRUE(m_view->hasSelection());
    QTest::keySequence(m_view, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    // Only some platforms, X11 among them, have a second clipboard that follows the selection;
    // there, selecting must have filled it too.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), text);
    }
}

TEST_F(MessageViewTest, TheMouseSelectsWhatItIsDraggedOver) {
    // Offsets used below: "beta" starts at 6, its line end is 10, "gamma" starts at 11 and "délta"
    // at 17.
    const QString text = QStringLiteral("alpha beta\ngamma délta\nepsilon\n");
    m_view->setPlainText(text);
    QWidget* viewport = m_view->viewport();
    const struct {
        const char* what;
        qsizetype from;
        // The end is exclusive, as pointOf aims at a character's leading edge: 6 to 9 gives "bet",
        // without the "a" at 9. Dragging backwards from 19 to 13 gives offsets 13 to 18, "mma dé".
        qsizetype to;
        const char* copied;
    } drags[] = {
        {"within a line", 6, 9, "bet"},
        {"across a line end", 6, 14, "beta\ngam"},
        {"backwards", 19, 13, "mma dé"},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.what);
        // The press sets the fixed end of the selection and drops the one the previous drag left.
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
    EXPECT_FALSE(m_view->hasSelection()) << "a click alone selects nothing";
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointOf(5));
    EXPECT_EQ(m_view->selectedText(), "alpha");
    // A double click selects the word under it.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointOf(19));
    EXPECT_EQ(m_view->selectedText(), QStringLiteral("délta"));
}

TEST_F(MessageViewTest, TheContextMenuCopiesAndSelectsAll) {
    const QString text = QStringLiteral("first line\nsecond line");
    m_view->setPlainText(text);
    QGuiApplication::clipboard()->clear();
    // What the menu offers, and a choice made in it once it is up.
    const auto choose = [&](const QString& wanted) {
        QStringList offered;
        // The timer is set before the event is sent, since sendEvent does not return while the
        // menu is up. The lambda then runs in the menu's own event loop and fills offered, which
        // it holds by reference, before choose returns it.
        QTimer::singleShot(0, m_view, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failure here leaves only the lambda, not the test; the list then stays empty and
            // the comparison outside fails too.
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                offered << action->text() + (action->isEnabled() ? "" : " (off)");
                if (action->text() == wanted)
                    chosen = action;
            }
            menu->close();
            if (chosen != nullptr)
                chosen->trigger();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_view->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_view->viewport(), &event);
        return offered;
    };
    // Nothing is selected yet, so Copy is shown but off. The second call finds it on because this
    // one selected everything.
    EXPECT_EQ(choose(QStringLiteral("Select All")), QStringList({"&Copy (off)", "Select All"}));
    EXPECT_EQ(m_view->selectedText(), text);
    EXPECT_EQ(choose(QStringLiteral("&Copy")), QStringList({"&Copy", "Select All"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

TEST_F(MessageViewTest, KeysScrollTheTopLineAndEndShowsTheLastLine) {
    // With "the end" added there are 201 lines, each short enough for one row, so lines and rows
    // scroll alike here.
    numberedLines(200);
    m_view->appendUtf8("the end");
    const int page = m_view->verticalScrollBar()->pageStep();
    ASSERT_GT(page, 1);
    // The bar counts lines: its end is the last page's top line.
    const qsizetype lastTop = m_view->verticalScrollBar()->maximum();
    ASSERT_GT(lastTop, 2 + page);
    ASSERT_LT(lastTop, m_view->lineCount() - page);
    m_view->setFocus();
    // The steps run on from one another, so their order matters: Page Up returns to 2 because Page
    // Down left from there. Up at the top and Down at the end must change nothing.
    const struct {
        QKeySequence keys;
        qsizetype top;
    } steps[] = {
        {QKeySequence(Qt::Key_Up), 0},
        {QKeySequence(Qt::Key_Down), 1},
        {QKeySequence(Qt::Key_Down), 2},
        {QKeySequence(Qt::Key_PageDown), 2 + page},
        {QKeySequence(Qt::Key_PageUp), 2},
        {QKeySequence(Qt::Key_End), lastTop},
        {QKeySequence(Qt::Key_Down), lastTop},
        {QKeySequence(Qt::Key_Home), 0},
        {QKeySequence(Qt::CTRL | Qt::Key_End), lastTop},
        {QKeySequence(Qt::Key_Up), lastTop - 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Home), 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys.toString().toStdString());
        QTest::keySequence(m_view, step.keys);
        EXPECT_EQ(m_view->topLine(), step.top);
        EXPECT_EQ(m_view->verticalScrollBar()->value(), step.top) << "the bar counts lines";
    }
    QTest::keySequence(m_view, QKeySequence(Qt::Key_End));
    EXPECT_FALSE(m_view->characterRect(m_view->characterCount() - 1).isEmpty()) << "the last line is in view";
    qsizetype start = 0;
    qsizetype end = 0;
    // Finds where the last line starts, to measure the room left below its row: End may not scroll
    // the text further up than needed.
    m_view->lineAround(m_view->characterCount() - 1, &start, &end);
    const QRect lastRow = m_view->characterRect(start);
    EXPECT_LE(m_view->viewport()->height() - lastRow.bottom(), 2 * lastRow.height()) << "at the view's bottom";
    // The wheel moves by rows too, as many as the desktop says.
    QTest::keySequence(m_view, QKeySequence(Qt::Key_Home));
    // An angle of -120 is one notch of a common wheel, turned towards the user. The pixel delta
    // stays empty, so the angle alone decides the distance.
    QWheelEvent wheel(QPointF(10, 10), m_view->viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view->viewport(), &wheel);
    EXPECT_EQ(m_view->topLine(), QApplication::wheelScrollLines());
}

TEST_F(MessageViewTest, TabMovesTheFocusOn) {
    m_view->setPlainText(QStringLiteral("text"));
    m_view->setFocus();
    ASSERT_TRUE(m_view->hasFocus());
    // Tab has to reach the button rather than be taken as input, or keyboard users would be stuck
    // in the view.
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
    // Text below the wrapped line gives the view something to scroll; without it Down could not
    // move.
    numberedLines(50);
    // size() - 1 is the space after the last word, so size() - 2 is the "9" of "word29".
    const qsizetype lastOfLine = words.size() - 2;
    const QRect first = m_view->characterRect(0);
    const QRect last = m_view->characterRect(lastOfLine);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(last.isEmpty());
    EXPECT_GT(last.top(), first.top()) << "wrapped onto rows below";
    EXPECT_LE(last.right(), m_view->viewport()->width());
    const int narrowRowsDown = last.top() - first.top();
    // Rows of the first line scroll by one; the line stays the top one.
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Down);
    EXPECT_EQ(m_view->topLine(), 0);
    EXPECT_EQ(m_view->topRow(), 1);
    EXPECT_EQ(m_view->characterRect(lastOfLine).top(), last.top() - first.height());
    // Back to the first row, because characterRect(0) is needed again below and is empty when out
    // of view.
    QTest::keyClick(m_view, Qt::Key_Up);
    // Wider: fewer rows.
    m_window.resize(600, 200);
    m_view->setGeometry(0, 0, 600, 170);
    EXPECT_LT(m_view->characterRect(lastOfLine).top() - m_view->characterRect(0).top(), narrowRowsDown);
    EXPECT_TRUE(m_view->toPlainText().startsWith(words + QStringLiteral("\nline 1\n"))) << "wrapping adds no line ends";
}

TEST_F(MessageViewTest, ALongLineIsLaidOutOnlyWhereItIsShown) {
    // One line of 4 MiB without any line end, the worst case for a view that lays out whole lines.
    const std::string line(4 * 1024 * 1024, 'x');
    m_view->appendUtf8(line);
    // Paints at once instead of waiting for the event loop, so the count below includes what
    // drawing needed.
    m_view->repaint();
    // A few pieces of MaxLineBytes in view and on the last page, not the four megabytes.
    EXPECT_LE(m_view->linesLaidOut(), 8);
    EXPECT_EQ(m_view->characterCount(), static_cast<qsizetype>(line.size()));
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_End);
    m_view->repaint();
    EXPECT_FALSE(m_view->characterRect(m_view->characterCount() - 1).isEmpty());
    // The jump to the end passes megabytes of text, yet may bring the count to no more than 12.
    EXPECT_LE(m_view->linesLaidOut(), 12);
}

TEST_F(MessageViewTest, ClearLeavesNothingSelectedOrScrolled) {
    numberedLines(100);
    m_view->selectAll();
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_End);
    ASSERT_GT(m_view->topLine(), 0);
    m_view->clear();
    EXPECT_TRUE(m_view->toPlainText().isEmpty());
    EXPECT_EQ(m_view->characterCount(), 0);
    EXPECT_EQ(m_view->lineCount(), 1);
    EXPECT_FALSE(m_view->hasSelection());
    EXPECT_EQ(m_view->topLine(), 0);
    EXPECT_EQ(m_view->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(m_view->endsMidLine());
    m_view->appendUtf8("again");
    EXPECT_EQ(m_view->toPlainText(), "again");
}

TEST_F(MessageViewTest, ScreenReadersReadTheTextItsLengthAndTheSelection) {
    // Offsets used below: the emoji takes two units, 6 and 7, its line end is 8, "second" runs
    // from 9 to 15, and "third" starts at 21.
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
    EXPECT_EQ(reading->characterCount(), text.size());
    EXPECT_EQ(reading->text(0, reading->characterCount()), text);
    EXPECT_EQ(reading->text(6, 8), QStringLiteral("😀"));
    EXPECT_EQ(reading->text(9, 15), "second");
    int start = 0;
    int end = 0;
    const struct {
        // The third case asks at text.size(), one past the last character, where a cursor may
        // stand; it still belongs to the last line.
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
        // The bounds handed back must fit the text handed back, since a reader uses them to move
        // on.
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
    // Here the change goes the other way: the interface sets the selection and the view has to
    // follow.
    reading->setSelection(0, 0, 5);
    EXPECT_EQ(m_view->selectedText(), QStringLiteral("Grüße"));
    // Accessible points and rectangles are in screen coordinates, the view's own in those of its
    // viewport, hence the mapping.
    const QPoint onSecond = m_view->viewport()->mapToGlobal(pointOf(11));
    EXPECT_EQ(reading->offsetAtPoint(onSecond), 11);
    EXPECT_TRUE(reading->characterRect(11).contains(onSecond));
}

// The form's view: the look and name it had as a text box.
TEST_F(MailFormFixture, TheReceivedMessageIsNavyThroughThePaletteAndNamed) {
    start();
    const MessageView* view = ui().mReadMessage;
    EXPECT_EQ(view->palette().color(QPalette::Active, QPalette::Text), QColor(0x00, 0x00, 0x80));
    // The inactive group is set apart from the active one, so the colour must also hold while
    // another window has the focus.
    EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Text), QColor(0x00, 0x00, 0x80));
    EXPECT_TRUE(view->styleSheet().isEmpty());
    EXPECT_EQ(view->accessibleName(), "Received message");
    EXPECT_EQ(view->font(), ui().RecvPage->font());
    EXPECT_NE(view->frameShape(), QFrame::NoFrame);
}
