/*
 * Exposes a MessageView to screen readers through Qt's text interface, adding no fields of its
 * own: each answer is taken from the view at the time of the call. Offsets are UTF-16 positions,
 * the unit the view's public methods use, so they pass through with only a change of integer
 * width. Lookups by character, word and line meet in textAtOffset; those before and after an
 * offset call it twice, first for the unit at the offset and then for its neighbour.
 */
#include "MessageView.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

namespace zeptora::mail {

namespace {

// What a screen reader reads of a MessageView: its text, its length, its caret and its selection. Text around
// an offset is looked for in the offset's line, never in the whole text, which may be long.
class MessageViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is that of an editable text; state() adds that it is read-only.
    explicit MessageViewAccessible(MessageView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the text interface lies at another address than
        // the object's start, and a void pointer to the wrong base would be misread by the caller.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // Only index 0 can exist; for others, and with nothing selected, both offsets stay 0.
        if (selectionIndex != 0 || !view()->hasSelection())
            return;
        qsizetype start = 0;
        qsizetype end = 0;
        view()->selection(&start, &end);
        *startOffset = static_cast<int>(start);
        *endOffset = static_cast<int>(end);
    }
    [[nodiscard]] int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // The view has one anchor and one caret, so a selection added replaces the present one.
    void addSelection(int startOffset, int endOffset) override { view()->select(startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            view()->select(0, 0);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            view()->select(startOffset, endOffset);
    }

    [[nodiscard]] int cursorPosition() const override { return static_cast<int>(view()->caretPosition()); }
    void setCursorPosition(int position) override { view()->setCaretPosition(position); }

    [[nodiscard]] QString text(int startOffset, int endOffset) const override {
        return view()->textBetween(startOffset, endOffset);
    }
    [[nodiscard]] QString text(QAccessible::Text type) const override { return QAccessibleWidget::text(type); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        if (!inLine(type))
            return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
        int start = 0;
        int end = 0;
        textAtOffset(offset, type, &start, &end);
        // Covers two cases: 0 when the unit at the offset is the text's first, and -1 when the
        // offset was refused.
        if (start <= 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // The position just before a unit belongs to the one before it. In "ab cd" the word at 3
        // starts at 3, so position 2 is looked up and gives the space, 2 to 3.
        return textAtOffset(start - 1, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        if (!inLine(type))
            return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
        int start = 0;
        int end = 0;
        textAtOffset(offset, type, &start, &end);
        if (end >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // The end is exclusive, so it is the next unit's first position. A refused offset leaves
        // -1 here, which is refused again and gives an empty result.
        return textAtOffset(end, type, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        if (!inLine(type))
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        *startOffset = *endOffset = -1;
        const int count = characterCount();
        // -2 stands for the caret; other negative offsets are refused below.
        if (offset == -2)
            offset = cursorPosition();
        // An offset equal to the length is let through, as the caret may stand there. Empty text
        // must leave here, or the clamp below would yield -1.
        if (offset < 0 || offset > count || count == 0)
            return {};
        offset = std::min(offset, count - 1); // at the end: the last
        qsizetype lineStart = 0;
        qsizetype lineEnd = 0;
        view()->lineAround(offset, &lineStart, &lineEnd);
        qsizetype start = lineStart;
        qsizetype end = lineEnd;
        if (type != QAccessible::LineBoundary) {
            const QString line = view()->textBetween(lineStart, lineEnd);
            QTextBoundaryFinder finder(
                type == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme : QTextBoundaryFinder::Word, line);
            const qsizetype local = offset - lineStart;
            finder.setPosition(local);
            // Stepping back moves the finder, so the position is set again before looking forward.
            // With "cd" at 13 to 15 in a line starting at 10, offset 14 is local 4, the boundaries
            // are 3 and 5, and the result is 13 to 15.
            const qsizetype before = finder.isAtBoundary() ? local : finder.toPreviousBoundary();
            finder.setPosition(local);
            const qsizetype after = finder.toNextBoundary();
            start = lineStart + std::max<qsizetype>(before, 0);
            end = lineStart + (after < 0 ? line.size() : after);
        }
        *startOffset = static_cast<int>(start);
        *endOffset = static_cast<int>(end);
        return view()->textBetween(start, end);
    }

    [[nodiscard]] int characterCount() const override { return static_cast<int>(view()->characterCount()); }
    [[nodiscard]] QRect characterRect(int offset) const override {
        const QRect local = view()->characterRect(offset);
        if (local.isEmpty())
            return {};
        // The view answers in viewport coordinates, while Qt's accessibility expects screen ones.
        return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
        return static_cast<int>(view()->positionAt(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override { view()->scrollToPosition(startIndex); }
    [[nodiscard]] QString attributes(int, int* startOffset, int* endOffset) const override {
        // One font and colour throughout.
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    [[nodiscard]] MessageView* view() const { return static_cast<MessageView*>(widget()); }
    static bool inLine(QAccessible::TextBoundaryType type) {
        return type == QAccessible::CharBoundary || type == QAccessible::WordBoundary ||
               type == QAccessible::LineBoundary;
    }
};

} // namespace

QAccessibleInterface* messageViewAccessible(const QString& className, QObject* object) {
    // Qt also asks with the names of base classes, so a class derived from MessageView matches in
    // its turn. Null lets Qt try other factories.
    if (className != QLatin1String(MessageView::staticMetaObject.className()) || !object || !object->isWidgetType())
        return nullptr;
    return new MessageViewAccessible(static_cast<MessageView*>(object));
}

} // namespace zeptora::mail
