#pragma once

#include "MappedBytes.h"
#include "PaintPacing.h"

#include <QAbstractScrollArea>

#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

class QKeyEvent;
class QTextLayout;

namespace zeptora::mail {

// A read-only view of a text that grows at its end, as a message being received does. The text is
// held once, as UTF-8, with an index of where its lines start; only the lines in view are laid out,
// wrapped at the view's width, and painted. The scroll bar counts lines; the wheel moves by wrapped
// rows. A caret, as read-only text views have, moves with the keys by wrapped rows and characters
// (Shift selects) and the view scrolls to keep it shown; the mouse selects, Ctrl+C copies.
class MessageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MessageView(QWidget* parent = nullptr);
    ~MessageView() override;

    // Adds valid UTF-8 text at the end; "\n" ends a line. Costs its copy and a scan, whatever is shown.
    // Text that keeps coming is painted once a frame, not at each piece.
    void appendUtf8(std::string_view text);
    // Paints what was appended without waiting for the next frame: no more is coming.
    void showAppended();
    void setPlainText(const QString& text);
    void clear();
    [[nodiscard]] QString toPlainText() const;
    // The text's length in UTF-16 code units, as a QString of it counts.
    [[nodiscard]] qsizetype characterCount() const { return m_chars; }
    // Something follows the last line end (or there is text without one).
    [[nodiscard]] bool endsMidLine() const;

    [[nodiscard]] bool hasSelection() const { return m_anchor != m_cursor; }
    // The caret, in UTF-16 positions: the selection's moving end.
    [[nodiscard]] qsizetype caretPosition() const;
    // Moves the caret there, nothing selected, and scrolls it into view.
    void setCaretPosition(qsizetype position);
    [[nodiscard]] QString selectedText() const;
    void selectAll();
    // Puts the selection on the clipboard as plain text, lines ended by "\n".
    void copy() const;

    // The line at the top of the view, and how many of its wrapped rows are scrolled past.
    [[nodiscard]] qsizetype topLine() const { return m_top; }
    [[nodiscard]] int topRow() const { return m_topRow; }
    // Lines as the index holds them: a line longer than MaxLineBytes is held as several.
    [[nodiscard]] qsizetype lineCount() const { return static_cast<qsizetype>(m_lines.size()); }
    // How many lines have been laid out since the view was made: the work showing the text took.
    [[nodiscard]] qint64 linesLaidOut() const { return m_laidOut; }

    // In UTF-16 positions, for screen readers.
    [[nodiscard]] QString textBetween(qsizetype start, qsizetype end) const;
    // The selection's start and end, both the same without one.
    void selection(qsizetype* start, qsizetype* end) const;
    void select(qsizetype start, qsizetype end);
    // The hard line (up to and with its "\n") holding a position.
    void lineAround(qsizetype position, qsizetype* start, qsizetype* end) const;
    // A point of the viewport, and back; -1 or an empty rectangle where nothing is shown.
    [[nodiscard]] qsizetype positionAt(QPoint point) const;
    [[nodiscard]] QRect characterRect(qsizetype position) const;
    void scrollToPosition(qsizetype position);

    // Longer lines are indexed (and laid out) in pieces, so that no line can take long to lay out.
    static constexpr qsizetype MaxLineBytes = 8192;

signals:
    // The caret moved there, by the keys, the mouse, a screen reader or the text being cleared.
    void caretMoved(qsizetype position);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Line {
        qsizetype byte; // where it starts in m_text
        qsizetype chr;  // the same place in UTF-16 positions
    };
    struct Spot {
        qsizetype line;
        int row;
        auto operator<=>(const Spot&) const = default;
    };
    void indexFrom(qsizetype from);
    // A line's bytes without its "\n".
    void lineBytes(qsizetype line, qsizetype* start, qsizetype* end) const;
    [[nodiscard]] QString lineText(qsizetype line) const;
    [[nodiscard]] qsizetype lineOfByte(qsizetype byte) const;
    [[nodiscard]] qsizetype lineOfChar(qsizetype chr) const;
    [[nodiscard]] qsizetype byteOfChar(qsizetype chr) const;
    [[nodiscard]] qsizetype charOfByte(qsizetype byte) const;
    // A line's layout at the view's width, made when first asked for.
    QTextLayout* layoutOf(qsizetype line) const;
    // How far the top row lies below its line's first.
    [[nodiscard]] qreal topRowY() const;
    [[nodiscard]] int rowsOf(qsizetype line) const;
    [[nodiscard]] qreal heightOf(qsizetype line) const;
    void dropLayoutsOutOfView() const;
    [[nodiscard]] qsizetype textSize() const;
    [[nodiscard]] int textWidth() const;
    [[nodiscard]] int pageRows() const;
    // The last place the top may scroll to: from there the text's end fills the view.
    void updateRange();
    // The range brought up to date where text came since.
    void ensureRange();
    void setTop(Spot top);
    void scrollRows(qsizetype rows);
    // The row after or before one, the same at the text's end or start.
    [[nodiscard]] Spot rowAfter(Spot spot) const;
    [[nodiscard]] Spot rowBefore(Spot spot) const;
    [[nodiscard]] Spot caretSpot() const;
    [[nodiscard]] qreal rowHeight(Spot spot) const;
    // The byte of a line's UTF-16 position.
    [[nodiscard]] qsizetype byteInLine(qsizetype line, int local) const;
    [[nodiscard]] int localOfByte(qsizetype line, qsizetype byte) const;
    // The caret moved to a byte, the anchor kept with Shift; then in view.
    void moveCaret(qsizetype byte, bool select);
    void moveCaretRows(qsizetype rows, bool select);
    void moveCaretInRow(bool toEnd, bool select);
    void moveCaretByCharacter(bool forward, bool select);
    void ensureCaretVisible();
    [[nodiscard]] bool caretKey(const QKeyEvent* event);
    [[nodiscard]] qsizetype byteAt(QPoint point) const;
    void selectBytes(qsizetype anchor, qsizetype cursor);
    void selectWordAt(qsizetype byte);
    // Emits caretMoved and sends screen readers the caret's event.
    void tellCaretMoved();
    void offerSelection() const;

    MappedBytes m_text;
    std::deque<Line> m_lines{{0, 0}}; // grows without copying what it holds
    qsizetype m_chars = 0;
    qsizetype m_anchor = 0; // the selection, in bytes; the cursor is the caret
    qsizetype m_cursor = 0;
    std::optional<qreal> m_caretX; // where Up and Down keep the caret across rows
    qsizetype m_top = 0;
    int m_topRow = 0;
    Spot m_last{0, 0};
    bool m_rangeStale = true;
    bool m_settingBar = false;
    bool m_dragging = false;
    int m_wheel = 0; // eighths of a degree not yet scrolled
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts;
    mutable int m_layoutWidth = -1;
    mutable qint64 m_laidOut = 0;
    // Of the text and its scroll bar while text keeps coming; the range follows with each frame.
    PaintPacing m_growth{[this] { ensureRange(); }};
};

} // namespace zeptora::mail
