/*
 * Measures captions against the space their widgets have, widens the ones that are too narrow, and
 * keeps a window within its screen. Fitting takes one widget at a time and reads current geometry,
 * so a widening affects the choices made for later widgets. Free space beside the widget is used
 * first; failing that, growth moves neighbours and climbs through the parents until one can absorb
 * it or the window itself is resized.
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

#include <algorithm>

namespace zeptora {

namespace {

// How many pixels a widget lacks for its text in its font; 0 when it has enough.
int shortfall(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->wordWrap())
            return 0;
        // Whatever the frame and margins take from the width is not available to the text, so it
        // is added to what the text needs.
        const int frame = label->width() - label->contentsRect().width();
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) + frame + 2 * label->margin() +
                           std::max(label->indent(), 0);
        return std::max(needed - label->width(), 0);
    }
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || button->text().isEmpty())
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
    // The style decides how much of the button its border takes, so the room for the caption is
    // asked of it rather than assumed.
    const int room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
    QString caption = push->text();
    // A doubled ampersand shows as one character and a single one marks the shortcut key. The pair
    // is swapped for a placeholder first, or removing the single ones would drop it too.
    caption.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
    return std::max(push->fontMetrics().horizontalAdvance(caption) + icon - room, 0);
}

// QRect edges are inclusive, so sharing a single pixel row is enough to count as the same row.
bool sideBySide(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The siblings of widget beside it on the same row, whose left edge lies within [from, to].
bool hasSiblingBetween(const QWidget* widget, int from, int to) {
    const QWidget* parent = widget->parentWidget();
    for (const QObject* child : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (!sibling || sibling == widget || sibling->isWindow() || !sibling->isVisibleTo(parent))
            continue;
        const QRect place = sibling->geometry();
        if (sideBySide(place, widget->geometry()) && place.right() >= from && place.left() <= to)
            return true;
    }
    return false;
}

// Unlike hasSiblingBetween, this counts hidden children too, so a parent keeps room for them. It
// gives -1 when there are none.
int rightmostChild(const QWidget* parent) {
    int right = -1;
    for (const QObject* child : parent->children()) {
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && !widget->isWindow())
            right = std::max(right, widget->geometry().right());
    }
    return right;
}

} // namespace

void growRightward(QWidget* widget, int by) {
    if (by <= 0)
        return;
    if (widget->isWindow()) {
        const QSize size(widget->width() + by, widget->height());
        // Equal minimum and maximum sizes mean a fixed window, which a plain resize could not
        // widen.
        if (widget->minimumSize() == widget->maximumSize())
            widget->setFixedSize(size);
        else
            widget->resize(size);
        return;
    }
    QWidget* parent = widget->parentWidget();
    // Measured before anything moves, so the same gap can be restored at the right edge
    // afterwards.
    const int margin = std::max(parent->width() - 1 - rightmostChild(parent), 0);
    const QRect old = widget->geometry();
    widget->resize(old.width() + by, old.height());
    // Positions are compared with the old rectangle, because the widened one may already overlap
    // the neighbours that have to move.
    for (QObject* child : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        if (sibling && sibling != widget && !sibling->isWindow() && sibling->x() > old.right() &&
            sideBySide(sibling->geometry(), old))
            sibling->move(sibling->x() + by, sibling->y());
    }
    // Asks the parent for just what is missing. With width 200 and the rightmost child at 189 the
    // margin is 10; if that child ends at 204 after growing, the parent grows by 204 + 10 - 199 =
    // 15. When the rightmost edge has not moved the result is 0 or less and the climb stops,
    // unless children already overhung the parent.
    growRightward(parent, rightmostChild(parent) + margin - (parent->width() - 1));
}

void fitTextsToFont(QWidget* window) {
    QList<QWidget*> widgets;
    for (QLabel* label : window->findChildren<QLabel*>())
        widgets << label;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        widgets << button;
    for (QWidget* widget : widgets) {
        const int by = shortfall(widget);
        // Pages of a tab widget are hidden while another is shown; a widget hidden itself is never seen.
        if (by == 0 || widget->isHidden() || widget->window() != window)
            continue;
        const QRect place = widget->geometry();
        // The search reaches one pixel past the new edge to keep a gap. A widget ending at 99 that
        // needs 10 would end at 109, so a neighbour starting at 110 blocks it and one at 111 does
        // not.
        const bool roomOnTheRight = place.right() + by < widget->parentWidget()->width() &&
                                    !hasSiblingBetween(widget, place.right() + 1, place.right() + by + 1);
        const bool roomOnTheLeft =
            place.left() - by >= 0 && !hasSiblingBetween(widget, place.left() - by - 1, place.left() - 1);
        // The right side wins when both are free, since that leaves the widget's left edge where
        // it was designed.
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

void placeOnScreen(QWidget* window, const QPoint& designed) {
    const QScreen* screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(designed);
        return;
    }
    const QRect area = screen->availableGeometry();
    // The frame counts too, because move() places the outer frame and the borders must also fit.
    const QSize size = window->frameGeometry().size();
    // The lower bound is applied last, so a window wider than the area keeps its left edge
    // visible. In an area from 0 to 1919, a 400-pixel window designed at 1700 moves to 1520.
    const int x = std::max(area.left(), std::min(designed.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(designed.y(), area.bottom() + 1 - size.height()));
    window->move(x, y);
}

} // namespace zeptora
