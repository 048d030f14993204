/*
 * Checks a length limit on a plain text field: typed text is cut to what still fits, while text
 * put in with load() may be longer. Lengths count UTF-16 units, and a line break counts as one or
 * two of them, as the limiter is told.
 */
#include "TypingLimit.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zeptora;

TEST(TypingLimit, KeepsOnlyWhatFitsOfTheTypedText) {
    struct Row {
        const char* name;
        TypingLimit::LineBreak lineBreak;
        QString before;
        QString typed;
        QString after;
    };
    const QString smile = QStringLiteral("\U0001F600"); // two UTF-16 units
    // With a limit of 6, "abcd" leaves room for two. A break counted as one lets "x" in after it;
    // counted as CR LF it fills the field. The smile needs two units, so after "abcde" it is
    // dropped whole.
    const Row rows[] = {
        {"fits", TypingLimit::LineBreak::OneChar, "ab", "cd", "abcd"},
        {"cut at the limit", TypingLimit::LineBreak::OneChar, "abcd", "efgh", "abcdef"},
        {"full already", TypingLimit::LineBreak::OneChar, "abcdef", "g", "abcdef"},
        {"line break as one", TypingLimit::LineBreak::OneChar, "abcd", "\nxyz", "abcd\nx"},
        {"line break as CR LF", TypingLimit::LineBreak::CrLf, "abcd", "\nxyz", "abcd\n"},
        {"no half character", TypingLimit::LineBreak::OneChar, "abcde", smile, "abcde"},
        {"a whole one fits", TypingLimit::LineBreak::OneChar, "abcd", smile + "x", "abcd" + smile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QPlainTextEdit field;
        new TypingLimit(&field, 6, row.lineBreak);
        field.setPlainText(row.before);
        field.moveCursor(QTextCursor::End);
        field.insertPlainText(row.typed);
        EXPECT_EQ(field.toPlainText(), row.after);
    }
}

TEST(TypingLimit, LoadedTextStaysWholeAndTypingStillStops) {
    QPlainTextEdit field;
    TypingLimit* limit = new TypingLimit(&field, 6, TypingLimit::LineBreak::OneChar);
    limit->load(QStringLiteral("a longer note"));
    EXPECT_EQ(field.toPlainText(), "a longer note");
    field.moveCursor(QTextCursor::End);
    QTest::keyClicks(&field, QStringLiteral("xy"));
    EXPECT_EQ(field.toPlainText(), "a longer note");
    // Going from 13 characters to 12 is still over the limit, yet deleting has to work.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.toPlainText(), "a longer not");
}
