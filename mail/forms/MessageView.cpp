/*
 * Shows a long read-only plain text that grows at its end, with a caret, selection, copying and
 * events for screen readers. The text stays as UTF-8 bytes, and an index gives the byte and the
 * UTF-16 unit at which each line starts; callers speak in UTF-16 positions, while caret and anchor
 * are kept as byte offsets. Lines are laid out only when something asks for them and are cached by
 * line number. The scroll place is a line and a row within it, limited by the last useful place,
 * which is measured from the text's end. Appending marks that limit stale when the view is hidden
 * or updates are held, so scrolling refreshes it first. Keys and mouse end in one method that
 * changes the selection and reports what changed.
 */
#include "MessageView.h"

#include "TextCuts.h"
#include "Utf8Text.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zeptora::mail {

QAccessibleInterface* messageViewAccessible(const QString& className, QObject* object);

namespace {

// Room between the frame and the text, as Qt's text views keep.
constexpr int Margin = 4;
// Layouts kept beyond those in view before the far ones are dropped.
constexpr std::size_t KeptLayouts = 512;

// UTF-16 code units of UTF-8 bytes: one per sequence, two for a four-byte one. Eight bytes at a
// time, since every appended byte passes through here.
qsizetype utf16Units(const char* bytes, qsizetype size) {
    // Masks bit 7 of each byte, which is set in every byte of a multi-byte sequence and in no
    // ASCII byte.
    constexpr std::uint64_t High = 0x8080808080808080ULL;
    // Starts from one unit a byte, then takes one off for each continuation byte and adds one for
    // each four-byte lead: a two-byte "é" gives 2 - 1 = 1, a four-byte emoji 4 - 3 + 1 = 2. Since
    // each byte counts by itself, pieces add up to the whole even when a character is split
    // between them.
    qsizetype units = size;
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        const std::uint64_t high = word & High;
        // Eight ASCII bytes are eight units already, so plain text takes only this test.
        if (high == 0)
            continue;
        // Bit 7 of each byte against its bits 6, 5 and 4; the bytes' marks summed by a multiply
        // (std::popcount is a library call without the instruction set that has it).
        const std::uint64_t continuation = high & ~(word << 1);
        // The shifts bring bits 6, 5 and 4 up to bit 7 of the same byte; what spills into the next
        // byte lands in its low bits, which the mask removes.
        const std::uint64_t fourByteLead = high & (word << 1) & (word << 2) & (word << 3);
        constexpr std::uint64_t EachByte = 0x0101010101010101ULL;
        // Each mark is moved to bit 0 of its byte, and the multiply adds all eight into the top
        // byte. The sum is at most 8, so it can't overflow that byte.
        units -= static_cast<qsizetype>(((continuation >> 7) * EachByte) >> 56);
        units += static_cast<qsizetype>(((fourByteLead >> 7) * EachByte) >> 56);
    }
    // The last bytes, fewer than eight, are counted by the same rule one at a time.
    for (; at < size; ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        units -= (byte & 0xC0) == 0x80 ? 1 : 0;
        units += byte >= 0xF0 ? 1 : 0;
    }
    return units;
}

// UTF-8 bytes of UTF-16 text.
qsizetype utf8Bytes(QStringView text) {
    // Each half of a surrogate pair counts two bytes, which makes the four of the whole character.
    // The result fits the stored bytes only while those are valid UTF-8: a U+FFFD put in by
    // decoding counts three, whatever stood there.
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : QChar::isSurrogate(unit) ? 2 : 3;
    }
    return bytes;
}

// The last caret place of a row: on a wrapped row before its trailing space, whose end is the next row's start.
int rowEnd(const QTextLayout* layout, int rowNumber) {
    // A row "hello " that starts at 0 and wraps has the end 6, which is where the next row starts,
    // so the caret stops at 5. The last row of a line has no such neighbour and keeps its full
    // end.
    const QTextLine row = layout->lineAt(rowNumber);
    const int end = row.textStart() + row.textLength();
    return rowNumber + 1 < layout->lineCount() && end > row.textStart() ? end - 1 : end;
}

void installAccessibleOnce() {
    // A static local is initialised once for the whole process, so further views don't register
    // the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(messageViewAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace

// The vertical bar counts lines of text, not pixels, hence the single step of 1. No horizontal bar
// is needed, as rows are wrapped to the view's width.
MessageView::MessageView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    installAccessibleOnce();
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, 0);
}

MessageView::~MessageView() = default;

// Adds a block at the end without touching the lines before the last. Caret, selection and scroll
// place are byte offsets and line numbers, which an append leaves valid.
void MessageView::appendUtf8(std::string_view text) {
    if (text.empty())
        return;
    // Both ends are taken before the text grows: the byte offset tells where indexing starts, the
    // unit count where the screen reader is told of the insertion.
    const qsizetype from = textSize();
    const qsizetype charsBefore = m_chars;
    const bool held = m_growth.beforeChange({viewport(), verticalScrollBar()});
    m_text.append(text.data(), text.size());
    // This has to come before indexFrom(), which adds lines and so changes which number is the
    // last.
    m_layouts.erase(lineCount() - 1); // the last line may have grown
    indexFrom(from);
    // Measuring the range lays out lines from the end back, so it is put off while the view is
    // hidden or m_growth holds updates; ensureRange() or showEvent() makes up for it.
    if (isVisible() && !held)
        updateRange();
    else
        m_rangeStale = true;
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(charsBefore), textOf(text));
        QAccessible::updateAccessibility(&inserted);
    }
}

void MessageView::showAppended() {
    m_growth.release();
}

// Indexes the lines that start in the bytes from `from` on, which are the text's last.
void MessageView::indexFrom(qsizetype from) {
    // On entry m_chars covers exactly the bytes before from, and m_lines has at least one entry,
    // since back() is read. On return m_chars covers the whole text.
    const char* bytes = m_text.data();
    const qsizetype size = textSize();
    qsizetype counted = from; // the bytes before it are in m_chars
    // Counts the units between the last counted byte and the new line's start, so each byte is
    // counted once and both coordinates of the entry belong together.
    const auto startLine = [&](qsizetype at) {
        m_chars += utf16Units(bytes + counted, at - counted);
        counted = at;
        m_lines.push_back({at, m_chars});
    };
    qsizetype at = from;
    while (at < size) {
        const auto* found =
            static_cast<const char*>(std::memchr(bytes + at, '\n', static_cast<std::size_t>(size - at)));
        // A line starts after the line feed, so "ab\ncd\n" has lines at 0, 3 and 6, the last of
        // them empty.
        const qsizetype next = found != nullptr ? found - bytes + 1 : size;
        // A line too long to lay out at once is held in pieces that end on a character.
        while (next - m_lines.back().byte > MaxLineBytes) {
            // With a limit of 4, the five bytes of "abcé" would be cut at 4, inside the "é"; the
            // step back moves the cut to 3. It doesn't go below counted, because the units before
            // that are already in m_chars.
            qsizetype cut = m_lines.back().byte + MaxLineBytes;
            while (cut > counted + 1 && isContinuationByte(bytes[cut]))
                --cut;
            startLine(std::max(cut, counted));
        }
        if (found != nullptr)
            startLine(next);
        at = next;
    }
    // Adds what follows the last line start, the line that a later append may continue.
    m_chars += utf16Units(bytes + counted, size - counted);
}

void MessageView::setPlainText(const QString& text) {
    clear();
    // The array must outlive the call, as the view passed on points into it.
    const QByteArray bytes = text.toUtf8();
    appendUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void MessageView::clear() {
    const qsizetype removed = m_chars;
    const bool caretWasAway = m_cursor != 0;
    m_text.clear();
    // An empty text still has one empty line, which lineOfByte(), updateRange() and indexFrom()
    // rely on.
    m_lines.assign(1, Line{0, 0});
    m_chars = 0;
    m_anchor = m_cursor = 0;
    m_caretX.reset();
    m_layouts.clear();
    m_top = 0;
    m_topRow = 0;
    m_wheel = 0;
    updateRange();
    viewport()->update();
    if (removed > 0 && QAccessible::isActive()) {
        // The removed text itself is not handed over: it may be long, and is gone.
        QAccessibleTextUpdateEvent updated(this, 0, QString(), QString());
        QAccessible::updateAccessibility(&updated);
    }
    if (caretWasAway)
        tellCaretMoved();
}

QString MessageView::toPlainText() const {
    return QString::fromUtf8(m_text.data(), textSize());
}

qsizetype MessageView::caretPosition() const {
    return charOfByte(m_cursor);
}

void MessageView::setCaretPosition(qsizetype position) {
    moveCaret(byteOfChar(std::clamp<qsizetype>(position, 0, m_chars)), false);
}

// The anchor may lie after the caret when the selection was made backwards, hence the minimum and
// maximum.
QString MessageView::selectedText() const {
    const qsizetype start = std::min(m_anchor, m_cursor);
    return QString::fromUtf8(m_text.data() + start, std::max(m_anchor, m_cursor) - start);
}

void MessageView::selectAll() {
    selectBytes(0, textSize());
    offerSelection();
}

// Without a selection the clipboard keeps what it holds.
void MessageView::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

QString MessageView::textBetween(qsizetype start, qsizetype end) const {
    start = std::clamp<qsizetype>(start, 0, m_chars);
    // Clamping to start as the lower bound makes a reversed range empty instead of negative.
    end = std::clamp<qsizetype>(end, start, m_chars);
    const qsizetype from = byteOfChar(start);
    return QString::fromUtf8(m_text.data() + from, byteOfChar(end) - from);
}

void MessageView::selection(qsizetype* start, qsizetype* end) const {
    *start = charOfByte(std::min(m_anchor, m_cursor));
    *end = charOfByte(std::max(m_anchor, m_cursor));
}

// The first argument becomes the anchor and the second the caret, so a start greater than end
// gives a backward selection. The view isn't scrolled.
void MessageView::select(qsizetype start, qsizetype end) {
    selectBytes(byteOfChar(std::clamp<qsizetype>(start, 0, m_chars)),
                byteOfChar(std::clamp<qsizetype>(end, 0, m_chars)));
}

// Gives the line with its line feed: in "ab\ncd", position 1 yields 0 to 3, and position 4 yields
// 3 to 5, the text's end.
void MessageView::lineAround(qsizetype position, qsizetype* start, qsizetype* end) const {
    qsizetype line = lineOfChar(std::clamp<qsizetype>(position, 0, m_chars));
    // A line held in pieces is still one line.
    while (line > 0 && m_text.data()[m_lines[static_cast<std::size_t>(line)].byte - 1] != '\n')
        --line;
    *start = m_lines[static_cast<std::size_t>(line)].chr;
    const char* bytes = m_text.data();
    const qsizetype from = m_lines[static_cast<std::size_t>(line)].byte;
    // The search runs over the starts of later pieces until a real line feed. An empty last line
    // starts at the text's size, where there is nothing to search.
    const auto* found =
        from < textSize()
            ? static_cast<const char*>(std::memchr(bytes + from, '\n', static_cast<std::size_t>(textSize() - from)))
            : nullptr;
    *end = found != nullptr ? charOfByte(found - bytes + 1) : m_chars;
}

qsizetype MessageView::positionAt(QPoint point) const {
    if (!viewport()->rect().contains(point))
        return -1;
    return charOfByte(byteAt(point));
}

// Gives viewport coordinates, or an empty rectangle when the character is out of view. A character
// only partly in view keeps its full rectangle.
QRect MessageView::characterRect(qsizetype position) const {
    const qsizetype byte = byteOfChar(std::clamp<qsizetype>(position, 0, m_chars));
    const qsizetype line = lineOfByte(byte);
    if (line < m_top)
        return {};
    qreal y = Margin - topRowY();
    // Stops at the first line below the view, so a position far down doesn't cause every line
    // before it to be laid out.
    for (qsizetype shown = m_top; shown < line; ++shown) {
        y += heightOf(shown);
        if (y > viewport()->height())
            return {};
    }
    const QTextLayout* layout = layoutOf(line);
    const QString text = layout->text();
    qsizetype startByte = 0;
    qsizetype endByte = 0;
    lineBytes(line, &startByte, &endByte);
    const int local = static_cast<int>(utf16Units(m_text.data() + startByte, byte - startByte));
    const QTextLine row = layout->lineForTextPosition(std::min(local, static_cast<int>(text.size())));
    if (!row.isValid())
        return {};
    const qreal x = row.cursorToX(local);
    // At the line's end there is no next character to measure to, so an average width stands in
    // for it.
    const qreal next = local < text.size() ? row.cursorToX(local + 1) : x + fontMetrics().averageCharWidth();
    // In right-to-left text the next caret place lies to the left, so the smaller x is the edge
    // and the width is taken as an absolute value.
    const QRect rect =
        QRectF(Margin + std::min(x, next), y + row.y(), std::abs(next - x), row.height()).toAlignedRect();
    return rect.intersects(viewport()->rect()) ? rect : QRect();
}

// Brings the first row of the position's line to the top, even if the position is in a later row;
// setTop() limits it near the text's end.
void MessageView::scrollToPosition(qsizetype position) {
    setTop({lineOfByte(byteOfChar(std::clamp<qsizetype>(position, 0, m_chars))), 0});
}

void MessageView::lineBytes(qsizetype line, qsizetype* start, qsizetype* end) const {
    const auto index = static_cast<std::size_t>(line);
    *start = m_lines[index].byte;
    *end = index + 1 < m_lines.size() ? m_lines[index + 1].byte : textSize();
    if (*end > *start && m_text.data()[*end - 1] == '\n')
        --*end;
}

QString MessageView::lineText(qsizetype line) const {
    qsizetype start = 0;
    qsizetype end = 0;
    lineBytes(line, &start, &end);
    return QString::fromUtf8(m_text.data() + start, end - start);
}

qsizetype MessageView::lineOfByte(qsizetype byte) const {
    const auto after =
        std::upper_bound(m_lines.begin(), m_lines.end(), byte, [](qsizetype b, const Line& l) { return b < l.byte; });
    return static_cast<qsizetype>(after - m_lines.begin()) - 1;
}

qsizetype MessageView::lineOfChar(qsizetype chr) const {
    const auto after =
        std::upper_bound(m_lines.begin(), m_lines.end(), chr, [](qsizetype c, const Line& l) { return c < l.chr; });
    return static_cast<qsizetype>(after - m_lines.begin()) - 1;
}

// Finds the line by its unit start and converts only within it, so the cost depends on one line's
// length, not on the text's.
qsizetype MessageView::byteOfChar(qsizetype chr) const {
    const qsizetype line = lineOfChar(chr);
    const Line& at = m_lines[static_cast<std::size_t>(line)];
    qsizetype start = 0;
    qsizetype end = 0;
    lineBytes(line, &start, &end);
    const qsizetype local = chr - at.chr;
    // As many units as bytes means that the line is pure ASCII, where offsets are equal and no
    // decoding is needed.
    if (utf16Units(m_text.data() + start, end - start) == end - start)
        return std::min(start + local, textSize()); // one byte a character
    return start + utf8Bytes(QStringView(lineText(line)).left(local));
}

// The line start's unit count is known, so only the bytes from there to the given one are counted.
qsizetype MessageView::charOfByte(qsizetype byte) const {
    const Line& at = m_lines[static_cast<std::size_t>(lineOfByte(byte))];
    return at.chr + utf16Units(m_text.data() + at.byte, byte - at.byte);
}

bool MessageView::endsMidLine() const {
    return textSize() > 0 && m_text.data()[textSize() - 1] != '\n';
}

qsizetype MessageView::textSize() const {
    return static_cast<qsizetype>(m_text.size());
}

int MessageView::textWidth() const {
    // Stays positive when the view is narrower than its two margins, so that rows get a usable
    // width.
    return std::max(1, viewport()->width() - 2 * Margin);
}

// Returns the cached layout or makes it. The pointer lasts until the entry is dropped, by a change
// of width or font, an append to the last line, clear() or dropLayoutsOutOfView(), so don't keep
// it across those.
QTextLayout* MessageView::layoutOf(qsizetype line) const {
    const int width = textWidth();
    if (width != m_layoutWidth) {
        m_layouts.clear();
        m_layoutWidth = width;
    }
    std::unique_ptr<QTextLayout>& layout = m_layouts[line];
    if (layout)
        return layout.get();
    layout = std::make_unique<QTextLayout>(lineText(line), font(), viewport());
    QTextOption option;
    // Breaks at words where possible and inside a word that is wider than the view, so that text
    // without blanks is still reachable with no horizontal bar.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    // Rows are stacked from y = 0, so their positions are relative to the line's top; callers add
    // where the line stands in the view.
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    ++m_laidOut;
    return layout.get();
}

// The height of the top line's rows that are scrolled off above the view. Callers subtract it from
// the margin to get where that line starts, which may be above the viewport.
qreal MessageView::topRowY() const {
    const QTextLayout* layout = layoutOf(m_top);
    return m_topRow < layout->lineCount() ? layout->lineAt(m_topRow).y() : 0;
}

int MessageView::rowsOf(qsizetype line) const {
    return std::max(1, layoutOf(line)->lineCount());
}

// A layout without rows counts as one row of the font's spacing, in step with rowsOf() and
// rowHeight().
qreal MessageView::heightOf(qsizetype line) const {
    const QTextLayout* layout = layoutOf(line);
    if (layout->lineCount() == 0)
        return fontMetrics().lineSpacing();
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return last.y() + last.height();
}

void MessageView::dropLayoutsOutOfView() const {
    if (m_layouts.size() <= KeptLayouts)
        return;
    // Layouts within 128 lines of the top or of the last scroll place stay. With the top at 1000
    // and the last place at 5000, those of 872 to 1128 and from 4872 on are kept, the latter
    // because updateRange() measures from the end each time.
    const qsizetype near = static_cast<qsizetype>(KeptLayouts / 4);
    std::erase_if(m_layouts, [&](const auto& entry) {
        return std::abs(entry.first - m_top) > near && std::abs(entry.first - m_last.line) > near;
    });
}

// One row less than fits, so that a page step leaves a row of the previous page in view: 300
// pixels of 15-pixel rows hold 20 and give 19.
int MessageView::pageRows() const {
    return std::max(1, (viewport()->height() - 2 * Margin) / std::max(1, fontMetrics().lineSpacing()) - 1);
}

// Finds m_last, the top place at which the text's end just fits in the view, by measuring only the
// lines that fit there. The cost doesn't grow with the number of lines.
void MessageView::updateRange() {
    // Cleared first, because setTop() below calls ensureRange(), which would otherwise come back
    // here.
    m_rangeStale = false;
    dropLayoutsOutOfView();
    // From the end back, as long as the lines fit in the view.
    qreal room = viewport()->height() - 2 * Margin;
    qsizetype line = lineCount() - 1;
    // Stays at the very start when the whole text fits, which leaves nothing to scroll.
    Spot last{0, 0};
    for (;; --line) {
        const qreal height = heightOf(line);
        if (height <= room) {
            room -= height;
            if (line == 0)
                break;
            continue;
        }
        // This line fits only in part, so its rows are taken from the bottom up. With room for 80
        // and eight rows of 20, rows 7 to 4 fit and the last place is row 4.
        const QTextLayout* layout = layoutOf(line);
        int row = layout->lineCount() - 1;
        while (row >= 0 && layout->lineAt(row).height() <= room) {
            room -= layout->lineAt(row).height();
            --row;
        }
        // If none of its rows fit, the view starts at the next line. When there is no next line,
        // the view is lower than a single row and shows the last row.
        if (row + 1 < layout->lineCount())
            last = {line, row + 1};
        else
            last = line + 1 < lineCount() ? Spot{line + 1, 0} : Spot{line, std::max(0, row)};
        break;
    }
    m_last = last;
    QScrollBar* bar = verticalScrollBar();
    // Changing the bar can call scrollContentsBy(); the flag makes that ignore changes that don't
    // come from the user.
    m_settingBar = true;
    bar->setRange(0, static_cast<int>(m_last.line) + (m_last.row > 0 ? 1 : 0));
    bar->setPageStep(pageRows());
    m_settingBar = false;
    // The old top may now be past the last place or have fewer rows, so it goes through the limits
    // again.
    setTop({m_top, m_topRow});
}

void MessageView::ensureRange() {
    if (m_rangeStale && isVisible())
        updateRange();
}

// Every change of the scroll place other than clear() goes through here: it limits the place, sets
// the bar to match and repaints only if the place moved.
void MessageView::setTop(Spot top) {
    ensureRange();
    top = std::min(top, m_last);
    top.line = std::clamp<qsizetype>(top.line, 0, lineCount() - 1);
    // Row 0 exists in every line, so the line is laid out only when a later row is asked for.
    top.row = std::clamp(top.row, 0, top.row > 0 ? rowsOf(top.line) - 1 : 0);
    const bool moved = top.line != m_top || top.row != m_topRow;
    m_top = top.line;
    m_topRow = top.row;
    // At the end the bar is at its end, also where the last place is within a line.
    QScrollBar* bar = verticalScrollBar();
    m_settingBar = true;
    bar->setValue(top == m_last ? bar->maximum() : static_cast<int>(m_top));
    m_settingBar = false;
    if (moved)
        viewport()->update();
}

void MessageView::scrollContentsBy(int, int) {
    if (m_settingBar)
        return;
    ensureRange();
    const QScrollBar* bar = verticalScrollBar();
    // The bar knows lines only, so a value stands for a line's first row, except the maximum,
    // which stands for the last place even within a line.
    setTop(bar->value() == bar->maximum() ? m_last : Spot{bar->value(), 0});
}

void MessageView::scrollRows(qsizetype rows) {
    ensureRange();
    Spot top{m_top, m_topRow};
    // Stops at the last place or the start, so a large count costs no more than the rows actually
    // passed.
    for (; rows > 0 && top < m_last; --rows)
        top = rowAfter(top);
    for (; rows < 0 && top > Spot{0, 0}; ++rows)
        top = rowBefore(top);
    setTop(top);
}

// At the text's last row this returns the same place, so callers may step on without a check;
// rowBefore() does the same at the first.
MessageView::Spot MessageView::rowAfter(Spot spot) const {
    if (spot.row + 1 < rowsOf(spot.line))
        return {spot.line, spot.row + 1};
    return spot.line + 1 < lineCount() ? Spot{spot.line + 1, 0} : spot;
}

MessageView::Spot MessageView::rowBefore(Spot spot) const {
    if (spot.row > 0)
        return {spot.line, spot.row - 1};
    return spot.line > 0 ? Spot{spot.line - 1, rowsOf(spot.line - 1) - 1} : spot;
}

qreal MessageView::rowHeight(Spot spot) const {
    const QTextLayout* layout = layoutOf(spot.line);
    return spot.row < layout->lineCount() ? layout->lineAt(spot.row).height() : fontMetrics().lineSpacing();
}

MessageView::Spot MessageView::caretSpot() const {
    const qsizetype line = lineOfByte(m_cursor);
    const QTextLayout* layout = layoutOf(line);
    const QTextLine row = layout->lineForTextPosition(localOfByte(line, m_cursor));
    return {line, row.isValid() ? row.lineNumber() : std::max(0, layout->lineCount() - 1)};
}

qsizetype MessageView::byteInLine(qsizetype line, int local) const {
    qsizetype start = 0;
    qsizetype end = 0;
    lineBytes(line, &start, &end);
    // The same ASCII shortcut as in byteOfChar(), with the offset limited to the line's end.
    if (utf16Units(m_text.data() + start, end - start) == end - start)
        return start + std::min<qsizetype>(local, end - start); // one byte a character
    return start + utf8Bytes(QStringView(lineText(line)).left(local));
}

int MessageView::localOfByte(qsizetype line, qsizetype byte) const {
    const qsizetype start = m_lines[static_cast<std::size_t>(line)].byte;
    return static_cast<int>(utf16Units(m_text.data() + start, byte - start));
}

// With select the anchor stays and the selection stretches to the new place; otherwise both ends
// meet there and the selection is gone.
void MessageView::moveCaret(qsizetype byte, bool select) {
    selectBytes(select ? m_anchor : byte, byte);
    ensureCaretVisible();
}

void MessageView::moveCaretRows(qsizetype rows, bool select) {
    const Spot from = caretSpot();
    const QTextLayout* fromLayout = layoutOf(from.line);
    // The wished-for x is taken at the first vertical move only; later ones reuse it until another
    // caret move or selection resets it.
    if (!m_caretX && from.row < fromLayout->lineCount())
        m_caretX = fromLayout->lineAt(from.row).cursorToX(localOfByte(from.line, m_cursor));
    const qreal x = m_caretX.value_or(0);
    Spot to = from;
    for (; rows > 0; --rows)
        to = rowAfter(to);
    for (; rows < 0; ++rows)
        to = rowBefore(to);
    const QTextLayout* layout = layoutOf(to.line);
    int local = 0;
    if (to.row < layout->lineCount()) {
        const QTextLine row = layout->lineAt(to.row);
        // Past a wrapped row's end is the next row's start: the caret stays on the row.
        local = std::min(row.xToCursor(x), rowEnd(layout, to.row));
    }
    // Moving the caret resets m_caretX in selectBytes(), so the x is stored again afterwards.
    moveCaret(byteInLine(to.line, local), select);
    m_caretX = x; // kept across short rows, as text views keep it
}

// Home and End work on the wrapped row, not on the whole line; End on a wrapped row stops before
// its trailing space.
void MessageView::moveCaretInRow(bool toEnd, bool select) {
    const Spot spot = caretSpot();
    const QTextLayout* layout = layoutOf(spot.line);
    if (spot.row >= layout->lineCount())
        return;
    const int local = toEnd ? rowEnd(layout, spot.row) : layout->lineAt(spot.row).textStart();
    moveCaret(byteInLine(spot.line, local), select);
}

void MessageView::moveCaretByCharacter(bool forward, bool select) {
    if (hasSelection() && !select) { // to the selection's edge, as text views do
        moveCaret(forward ? std::max(m_anchor, m_cursor) : std::min(m_anchor, m_cursor), false);
        return;
    }
    qsizetype line = lineOfByte(m_cursor);
    const int local = localOfByte(line, m_cursor);
    const QTextLayout* layout = layoutOf(line);
    qsizetype byte = m_cursor;
    if (forward && local < layout->text().size()) {
        // The layout steps over whole characters as the user sees them, so the caret doesn't land
        // inside a surrogate pair or before a combining mark.
        byte = byteInLine(line, layout->nextCursorPosition(local));
    } else if (forward) {
        // After the line's last character the next place is the following line's start; at the end
        // of the text the caret stays.
        byte = line + 1 < lineCount() ? m_lines[static_cast<std::size_t>(line) + 1].byte : m_cursor;
    } else if (local > 0) {
        byte = byteInLine(line, layout->previousCursorPosition(local));
    } else if (line > 0 && m_text.data()[m_cursor - 1] == '\n') {
        // At a line's start, one byte back is the line feed, which is the end of the line before.
        byte = m_cursor - 1;
    } else if (line > 0) { // a piece of a long line: into the piece before
        --line;
        const QTextLayout* before = layoutOf(line);
        // The end of that piece and the start of this one are the same caret place, so the step
        // goes back from the piece's end by one character.
        byte = byteInLine(line, before->previousCursorPosition(static_cast<int>(before->text().size())));
    }
    moveCaret(byte, select);
}

// Scrolls by the least that brings the caret's row into view, and not at all if it is there
// already.
void MessageView::ensureCaretVisible() {
    const Spot caret = caretSpot();
    const Spot top{m_top, m_topRow};
    if (caret < top) {
        setTop(caret);
        return;
    }
    // The top from which the caret's row is the last in view: only the rows that would then show are laid out.
    qreal room = viewport()->height() - 2 * Margin - rowHeight(caret);
    // With room for ten equal rows and the caret in row 30, the walk up ends at row 21: a top at
    // 18 moves to 21, while one at 25 stays.
    Spot lowest = caret;
    while (lowest > Spot{0, 0}) {
        const Spot before = rowBefore(lowest);
        const qreal height = rowHeight(before);
        if (height > room)
            break;
        room -= height;
        lowest = before;
    }
    if (top < lowest)
        setTop(lowest);
}

bool MessageView::caretKey(const QKeyEvent* event) {
    const bool select = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Left to keyPressEvent(), which scrolls by a row for these keys without moving the caret.
        if (control)
            return false;
        moveCaretRows(event->key() == Qt::Key_Up ? -1 : 1, select);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The text moves by a page, and the caret with it.
        const qsizetype rows = event->key() == Qt::Key_PageUp ? -pageRows() : pageRows();
        // Scrolling first and then moving the caret by as many rows keeps it at about the same
        // height in the view, so ensureCaretVisible() seldom has to scroll again.
        scrollRows(rows);
        moveCaretRows(rows, select);
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        if (control)
            moveCaret(event->key() == Qt::Key_Home ? 0 : textSize(), select);
        else
            moveCaretInRow(event->key() == Qt::Key_End, select);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        moveCaretByCharacter(event->key() == Qt::Key_Right, select);
        return true;
    default:
        return false;
    }
}

// Walks down from the top line adding heights until the point's line is reached; the last line
// also takes all points below it. The row is the last one that starts at or above the point.
qsizetype MessageView::byteAt(QPoint point) const {
    // Above the text is its top row; past the bottom, the row at the bottom.
    const int y = std::clamp(point.y(), Margin, std::max(Margin, viewport()->height() - 1));
    qreal top = Margin - topRowY();
    for (qsizetype line = m_top; line < lineCount(); ++line) {
        const qreal height = heightOf(line);
        if (y < top + height || line + 1 == lineCount()) {
            const QTextLayout* layout = layoutOf(line);
            qsizetype start = 0;
            qsizetype end = 0;
            lineBytes(line, &start, &end);
            if (layout->lineCount() == 0)
                return start;
            int row = 0;
            while (row + 1 < layout->lineCount() && y >= top + layout->lineAt(row + 1).y())
                ++row;
            return byteInLine(line, layout->lineAt(row).xToCursor(point.x() - Margin));
        }
        top += height;
    }
    return textSize();
}

// Sets caret and anchor together and tells listeners after both are in place, so a slot that reads
// the view sees the new state. It doesn't scroll, which moveCaret() adds for the keys.
void MessageView::selectBytes(qsizetype anchor, qsizetype cursor) {
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    // Both comparisons need the old values, so they are made before the members change. Going from
    // anchor 3 and caret 7 to anchor 7 and caret 3 moves the caret but leaves the selection as it
    // was.
    const bool caretChanged = cursor != m_cursor;
    // Nothing selected before and after is no change of the selection.
    const bool selectionChanged =
        (anchor != cursor || hasSelection()) && (std::min(anchor, cursor) != std::min(m_anchor, m_cursor) ||
                                                 std::max(anchor, cursor) != std::max(m_anchor, m_cursor));
    m_anchor = anchor;
    m_cursor = cursor;
    m_caretX.reset();
    viewport()->update();
    if (caretChanged)
        tellCaretMoved();
    if (selectionChanged && QAccessible::isActive()) {
        qsizetype start = 0;
        qsizetype end = 0;
        selection(&start, &end);
        QAccessibleTextSelectionEvent selected(this, static_cast<int>(start), static_cast<int>(end));
        selected.setCursorPosition(static_cast<int>(charOfByte(m_cursor)));
        QAccessible::updateAccessibility(&selected);
    }
}

void MessageView::tellCaretMoved() {
    const qsizetype position = charOfByte(m_cursor);
    emit caretMoved(position);
    // A screen reader speaks the line the caret comes to.
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, static_cast<int>(position));
        QAccessible::updateAccessibility(&moved);
    }
}

void MessageView::selectWordAt(qsizetype byte) {
    const qsizetype line = lineOfByte(byte);
    qsizetype start = 0;
    qsizetype end = 0;
    lineBytes(line, &start, &end);
    const QString text = lineText(line);
    const auto local = static_cast<qsizetype>(utf16Units(m_text.data() + start, std::min(byte, end) - start));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(local);
    // In "the cat" with the click at offset 5, the word starts at 4 and ends at 7. A click right
    // on a boundary takes the word that begins there.
    qsizetype wordStart = words.isAtBoundary() ? local : words.toPreviousBoundary();
    // Looking for the start may have moved the finder, so it is set back before looking for the
    // end.
    words.setPosition(local);
    qsizetype wordEnd = words.toNextBoundary();
    if (local == text.size()) { // after the line's last character: the word before it
        words.setPosition(local);
        wordStart = words.toPreviousBoundary();
        wordEnd = local;
    }
    // The finder answers -1 when there is no further boundary, as in an empty line; the limits
    // turn that into the line's start or end.
    wordStart = std::max<qsizetype>(wordStart, 0);
    wordEnd = wordEnd < 0 ? text.size() : wordEnd;
    selectBytes(start + utf8Bytes(QStringView(text).left(wordStart)),
                start + utf8Bytes(QStringView(text).left(wordEnd)));
}

// Fills the selection clipboard that X11 pastes with the middle button, where the platform has
// one. As it copies the whole selected text, it is called when a selection is finished, not at
// each step of a drag.
void MessageView::offerSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

bool MessageView::event(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The cached layouts have rows measured in the old font, and layoutOf() by itself notices
        // only a change of width.
        m_layouts.clear();
        updateRange();
    }
    return QAbstractScrollArea::event(event);
}

void MessageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    // Done before any layout is fetched, as it may destroy those that pointers refer to.
    dropLayoutsOutOfView();
    const qsizetype selStart = std::min(m_anchor, m_cursor);
    const qsizetype selEnd = std::max(m_anchor, m_cursor);
    // Without focus no caret is drawn: -1 matches no line.
    const qsizetype caretLine = hasFocus() ? lineOfByte(m_cursor) : -1;
    qreal y = Margin - topRowY();
    for (qsizetype line = m_top; line < lineCount() && y < viewport()->height(); ++line) {
        QTextLayout* layout = layoutOf(line);
        QList<QTextLayout::FormatRange> selected;
        qsizetype start = 0;
        qsizetype end = 0;
        lineBytes(line, &start, &end);
        if (selStart < selEnd && selStart <= end && selEnd > start) {
            const qsizetype from = std::max(selStart, start);
            const qsizetype to = std::min(selEnd, end);
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(utf16Units(m_text.data() + start, from - start));
            range.length = static_cast<int>(utf16Units(m_text.data() + from, to - from));
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selected.append(range);
        }
        // Only the rows in view: a long line's others cost nothing.
        layout->draw(&painter, QPointF(Margin, y), selected, QRectF(viewport()->rect()));
        // A selected line end shows as a space's width after the line, so that an empty line does too.
        const bool endsInLineEnd = end < textSize() && m_text.data()[end] == '\n';
        if (endsInLineEnd && selStart <= end && selEnd > end && layout->lineCount() > 0) {
            const QTextLine last = layout->lineAt(layout->lineCount() - 1);
            painter.fillRect(QRectF(Margin + last.naturalTextWidth(), y + last.y(),
                                    fontMetrics().horizontalAdvance(QLatin1Char(' ')), last.height()),
                             palette().brush(QPalette::Highlight));
        }
        if (line == caretLine)
            layout->drawCursor(&painter, QPointF(Margin, y), localOfByte(line, m_cursor));
        y += heightOf(line);
    }
}

void MessageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes how lines wrap and a new height how many rows fit, so the last place is
    // measured again in either case.
    updateRange();
}

void MessageView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (m_rangeStale)
        updateRange();
}

// The caretKey() branch is empty because the call has done the work already. Keys that nothing
// here handles go to the base class, which decides whether they are accepted.
void MessageView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (caretKey(event)) {
    } else if (event->modifiers() == Qt::ControlModifier &&
               (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // The text moves by a row, the caret staying where it is.
        scrollRows(event->key() == Qt::Key_Up ? -1 : 1);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MessageView::wheelEvent(QWheelEvent* event) {
    // Fine wheels and touchpads send parts of a notch, so the rest is carried on: three deltas of
    // 50 make 150, which scrolls one notch of 120 and keeps 30. Turning away from the user is
    // positive and goes up, hence the minus below.
    m_wheel += event->angleDelta().y();
    const int notches = m_wheel / QWheelEvent::DefaultDeltasPerStep;
    m_wheel -= notches * QWheelEvent::DefaultDeltasPerStep;
    scrollRows(-qsizetype{notches} * QApplication::wheelScrollLines());
    event->accept();
}

void MessageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype byte = byteAt(event->position().toPoint());
    // With Shift the old anchor stays, so a click extends the selection.
    selectBytes(event->modifiers() & Qt::ShiftModifier ? m_anchor : byte, byte);
    m_dragging = true;
}

void MessageView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Dragged past an edge: the text comes along by a row.
    if (point.y() < 0)
        scrollRows(-1);
    else if (point.y() >= viewport()->height())
        scrollRows(1);
    // Comes after the scroll, so the caret lands on the row just brought in; byteAt() limits a
    // point outside the view to its edge rows.
    selectBytes(m_anchor, byteAt(point));
}

void MessageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        offerSelection();
    }
}

void MessageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    selectWordAt(byteAt(event->position().toPoint()));
    // With dragging off, moving the mouse before the release doesn't replace the selected word.
    m_dragging = false;
    offerSelection();
}

void MessageView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
    // The shortcuts are shown beside the menu's entries; outside the menu, keyPressEvent() handles
    // these keys itself.
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(tr("Select All"), this, &MessageView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(textSize() > 0);
    menu.exec(event->globalPos());
}

void MessageView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    update();             // the frame shows the focus
    viewport()->update(); // and the text its caret
}

void MessageView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    update();
    viewport()->update();
}

} // namespace zeptora::mail
