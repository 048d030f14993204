#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace zeptora {

// Holds a text field to a length as a limited edit control does: of what was just typed or pasted,
// only as much is kept as fits. Text loaded through load() is kept whole, however long.
class TypingLimit : public QObject {
    Q_OBJECT
public:
    // How a line break counts: as the one character the field holds, or as the CR LF of the file.
    enum class LineBreak { OneChar, CrLf };

    TypingLimit(QPlainTextEdit* field, int maxChars, LineBreak lineBreak);

    // Replaces the field's text without cutting it.
    void load(const QString& text);

private:
    void cutTyping(int position, int removed, int added);
    [[nodiscard]] int weight(QChar c) const;

    QPlainTextEdit* m_field;
    int m_maxChars;
    LineBreak m_lineBreak;
    bool m_loading = false;
};

} // namespace zeptora
