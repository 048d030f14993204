/*
 * Makes room for text that outgrows a pixel layout by changing widget geometry directly. Widgets
 * only grow, and move only right or down, so running a function again once everything fits changes
 * nothing. The other functions measure the sizes widgets have at the time of the call, so captions
 * have to be fitted first.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace zeptora::mail::TextFit {

void fitCaptions(QWidget* container) {
    for (QLabel* label : container->findChildren<QLabel*>()) {
        // A picture label keeps its designed size.
        if (!label->pixmap().isNull())
            continue;
        if (label->wordWrap())
            label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
        else
            label->resize(std::max(label->width(), label->sizeHint().width()),
                          std::max(label->height(), label->sizeHint().height()));
    }
    for (QAbstractButton* button : container->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QToolButton*>(button)) // arrows and pictures: no caption
            continue;
        const QSize needed = button->sizeHint();
        button->resize(std::max(button->width(), needed.width()), std::max(button->height(), needed.height()));
    }
}

// QRect::right() is x + width - 1, hence the + 1. A label at x 8, 100 wide, with gap 4 needs its
// field at 112; a field at 100 gives distance 12, and all movers shift by the largest such
// distance, which keeps them aligned.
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
        // The previous widget may just have been moved, so a push carries on along the row. gaps
        // needs at least row.size() - 1 entries.
        const int earliest = row[i - 1]->geometry().right() + 1 + gaps[i - 1];
        if (row[i]->x() < earliest)
            row[i]->move(earliest, row[i]->y());
    }
}

QSize childrenExtent(const QWidget* container, int margin) {
    QSize extent;
    for (const QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child window's geometry is in screen coordinates, not the container's.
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
    // Taken before the resize, so that siblings are judged by the old edge: with y 10 and height
    // 50 the bottom is 59, so a sibling at 60 moves and one beside the box at 30 stays.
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

} // namespace zeptora::mail::TextFit
