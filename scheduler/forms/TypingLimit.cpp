/*
 * Trims a text field after each edit rather than blocking keys: the document reports where text
 * went in, and whatever exceeds the limit is removed from the end of that insertion, so older text
 * stays. Loading raises a flag that the change handler checks, which lets long text in whole.
 */
#include "TypingLimit.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

namespace zeptora {

TypingLimit::TypingLimit(QPlainTextEdit* field, int maxChars, LineBreak lineBreak)
    : QObject(field)
    , m_field(field)
    , m_maxChars(maxChars)
    , m_lineBreak(lineBreak) {
    connect(field->document(), &QTextDocument::contentsChange, this, &TypingLimit::cutTyping);
}

void TypingLimit::load(const QString& text) {
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_field->setPlainText(text);
}

int TypingLimit::weight(QChar c) const {
    return m_lineBreak == LineBreak::CrLf && c == QLatin1Char('\n') ? 2 : 1;
}

void TypingLimit::cutTyping(int position, int, int added) {
    if (m_loading || added <= 0)
        return;
    const QString text = m_field->toPlainText();
    int over = -m_maxChars;
    for (const QChar c : text)
        over += weight(c);
    // The reported count can include the document's closing paragraph mark, which the plain text
    // lacks, so the end is held to the text's size.
    const int end = std::min(position + added, static_cast<int>(text.size()));
    int start = end;
    // With a limit of 10, pasting 4 characters at position 2 into 8 gives an excess of 2: start
    // moves from 6 to 4 and the first two pasted characters stay.
    while (over > 0 && start > position) {
        --start;
        over -= weight(text.at(start));
    }
    // A character outside the BMP is two UTF-16 units: never keep half of one.
    if (start > 0 && start < end && text.at(start).isLowSurrogate())
        --start;
    if (start == end)
        return;
    QTextCursor cursor(m_field->document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace zeptora
