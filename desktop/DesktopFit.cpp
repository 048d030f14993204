/*
 * Measures widgets in pixels and moves or resizes them directly. fitTextsToFont goes through the
 * text widgets of a window and either grows each to its size hint or widens it by its shortfall,
 * turning to growRightward when neither side is free; that function climbs from parent to parent
 * as far as the growth is needed. After growth to size hints, clearLabels and flowRow part the
 * rows before growToChildren measures the boxes. placeOnScreen uses the size the window has when
 * called, so it comes after the fitting.
 */
#include "DesktopFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>

namespace zeptora {

namespace {

// How many pixels a widget lacks for its text in its font; 0 when it has enough.
int shortfall(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->wordWrap())
            return 0;
        // The contents rectangle leaves out the frame but not the label's margin, which is
        // therefore added once for each side. A negative indent, Qt's automatic setting, counts as
        // 0.
        const int frame = label->width() - label->contentsRect().width();
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) + frame + 2 * label->margin() +
                           std::max(label->indent(), 0);
        return std::max(needed - label->width(), 0);
    }
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button)
        return 0;
    // A check box or a radio button asks for exactly its mark, the gap and its caption.
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button))
        return std::max(button->sizeHint().width() - button->width(), 0);
    const auto* push = qobject_cast<const QPushButton*>(button);
    if (!push)
        return 0;
    QStyleOptionButton option;
    option.initFrom(push);
    option.rect = push->rect();
    // The style tells how much width remains for icon and caption inside the button's own borders.
    const int room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
    QString caption = push->text();
    // A doubled ampersand shows as one, a single one only marks the shortcut letter. The pair
    // becomes one other character first, so that removing the marks does not take it too.
    caption.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
    return std::max(push->fontMetrics().horizontalAdvance(caption) + icon - room, 0);
}

// Both edges are inclusive: a widget at y 0 with height 20 has its bottom at 19 and shares no row
// with one at y 20.
bool sideBySide(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The siblings of widget beside it on the same row, whose left edge lies within [from, to].
bool hasSiblingBetween(const QWidget* widget, int from, int to) {
    const QWidget* parent = widget->parentWidget();
    for (const QObject* child : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        // isVisibleTo asks whether the sibling would show if the parent did, so this also works
        // before the window is shown and on a tab page that is not in front.
        if (!sibling || sibling == widget || sibling->isWindow() || !sibling->isVisibleTo(parent))
            continue;
        const QRect place = sibling->geometry();
        // Any overlap with the range counts, even that of a sibling which starts left of it.
        if (sideBySide(place, widget->geometry()) && place.right() >= from && place.left() <= to)
            return true;
    }
    return false;
}

// The right edge is the last pixel inside a child, in the parent's coordinates; hidden children
// count too, and -1 means there are none.
int rightmostChild(const QWidget* parent) {
    int right = -1;
    for (const QObject* child : parent->children()) {
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && !widget->isWindow())
            right = std::max(right, widget->geometry().right());
    }
    return right;
}

// The widgets of window that show a text of their own: labels and captioned buttons (a tool button
// shows an arrow or a picture). Pages of a tab widget are hidden while another is shown and still
// count; a widget hidden itself is never seen, and one in a window of its own is that window's.
QList<QWidget*> textWidgets(QWidget* window) {
    QList<QWidget*> widgets;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            widgets << label;
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty() && !qobject_cast<QToolButton*>(button))
            widgets << button;
    }
    widgets.removeIf([window](const QWidget* widget) { return widget->isHidden() || widget->window() != window; });
    return widgets;
}

void growToSizeHint(QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label && label->wordWrap()) {
        widget->resize(widget->width(), std::max(widget->height(), label->heightForWidth(widget->width())));
        return;
    }
    // The larger of the two is taken for width and height separately, so a widget never shrinks.
    widget->resize(widget->size().expandedTo(widget->sizeHint()));
}

} // namespace

void growRightward(QWidget* widget, int by) {
    if (by <= 0)
        return;
    if (widget->isWindow()) {
        const QSize size(widget->width() + by, widget->height());
        // Equal minimum and maximum sizes mean a fixed size, which a plain resize could not
        // exceed.
        if (widget->minimumSize() == widget->maximumSize())
            widget->setFixedSize(size);
        else
            widget->resize(size);
        return;
    }
    QWidget* parent = widget->parentWidget();
    // The space right of the outermost child is measured before anything moves, so that the parent
    // can keep it afterwards.
    const int margin = std::max(parent->width() - 1 - rightmostChild(parent), 0);
    const QRect old = widget->geometry();
    widget->resize(old.width() + by, old.height());
    for (QObject* child : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        if (sibling && sibling != widget && !sibling->isWindow() && sibling->x() > old.right() &&
            sideBySide(sibling->geometry(), old))
            sibling->move(sibling->x() + by, sibling->y());
    }
    // With a parent 200 wide and its outermost child ending at 189, the margin is 10. If that
    // child grows by 15 to end at 204, the parent gets 204 + 10 - 199 = 15. If the outermost edge
    // did not move, the result is 0 and the climb stops.
    growRightward(parent, rightmostChild(parent) + margin - (parent->width() - 1));
}

void fitTextsToFont(QWidget* window, FitRoom room) {
    for (QWidget* widget : textWidgets(window)) {
        if (room == FitRoom::ToSizeHint) {
            growToSizeHint(widget);
            continue;
        }
        const int by = shortfall(widget);
        if (by == 0)
            continue;
        const QRect place = widget->geometry();
        // The range reaches one pixel past the new edge, so a gap remains: a widget ending at 99
        // that lacks 10 is blocked by a sibling at 110, but not by one at 111.
        const bool roomOnTheRight = place.right() + by < widget->parentWidget()->width() &&
                                    !hasSiblingBetween(widget, place.right() + 1, place.right() + by + 1);
        const bool roomOnTheLeft =
            place.left() - by >= 0 && !hasSiblingBetween(widget, place.left() - by - 1, place.left() - 1);
        // The right side wins when both are free. Growing to the left keeps the right edge in
        // place, and a label changes only its horizontal alignment.
        if (!roomOnTheRight && roomOnTheLeft) {
            widget->setGeometry(place.adjusted(-by, 0, 0, 0));
            if (auto* label = qobject_cast<QLabel*>(widget))
                label->setAlignment((label->alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight);
        } else if (roomOnTheRight) {
            widget->resize(place.width() + by, place.height());
        } else {
            growRightward(widget, by);
        }
    }
}

// One distance serves all rows, so the movers stay aligned with each other. A label ending at 119
// with a gap of 6 and its field at 110 gives 120 + 6 - 110 = 16. Fields move only if they are in
// movers too.
int clearLabels(const QList<QPair<QLabel*, QWidget*>>& rows, const QList<QWidget*>& movers, int gap) {
    int distance = 0;
    for (const auto& [label, field] : rows)
        distance = std::max(distance, label->geometry().right() + 1 + gap - field->x());
    if (distance > 0) {
        for (QWidget* widget : movers)
            widget->move(widget->x() + distance, widget->y());
    }
    return distance;
}

void flowRow(const QList<QWidget*>& row, const QList<int>& gaps) {
    for (qsizetype i = 1; i < row.size(); ++i) {
        // The previous widget may just have been moved, so a shift carries on along the row. gaps
        // needs at least one entry fewer than row has widgets.
        const int earliest = row[i - 1]->geometry().right() + 1 + gaps[i - 1];
        if (row[i]->x() < earliest)
            row[i]->move(earliest, row[i]->y());
    }
}

QSize childrenExtent(const QWidget* container, int margin) {
    // A default QSize is -1 by -1, which is also the result for a container without children;
    // growToChildren then keeps the box's size.
    QSize extent;
    for (const QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        extent =
            extent.expandedTo(QSize(child->geometry().right() + 1 + margin, child->geometry().bottom() + 1 + margin));
    }
    return extent;
}

int growToChildren(QWidget* box, int margin) {
    const QSize needed = childrenExtent(box, margin).expandedTo(box->size());
    const int taller = needed.height() - box->height();
    // The old bottom is read before the resize, as it decides which siblings lay below the box.
    // The parent itself does not grow here, so nested boxes are handled from the inside out.
    const int bottom = box->geometry().bottom();
    box->resize(needed);
    if (taller > 0 && box->parentWidget()) {
        for (QWidget* sibling : box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling != box && sibling->y() > bottom)
                sibling->move(sibling->x(), sibling->y() + taller);
        }
    }
    return taller;
}

void placeOnScreen(QWidget* window, const QPoint& designed) {
    const QScreen* screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(designed);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize border = window->frameGeometry().size() - window->size();
    // The minimum size is applied last and so wins over the screen's area. The border is
    // subtracted because resize sets the size without the window frame.
    if (window->minimumSize() != window->maximumSize())
        window->resize(window->size().boundedTo(area.size() - border).expandedTo(window->minimumSize()));
    const QSize size = window->frameGeometry().size();
    // The left and top limits are applied last, so a window too large for the area still shows its
    // top left corner. In an area from 0 to 1919, a frame 400 wide designed at 1700 lands at 1520.
    const int x = std::max(area.left(), std::min(designed.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(designed.y(), area.bottom() + 1 - size.height()));
    window->move(x, y);
}

} // namespace zeptora
