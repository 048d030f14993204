#pragma once

#include <QList>
#include <QSize>

class QLabel;
class QWidget;

// The window is laid out in pixels for a small font; these make room where the desktop's font
// needs more, and leave every other size and place as designed.
namespace zeptora::mail::TextFit {

// Gives every label that does not wrap the width of its text, every button and check box at least
// the width and height its caption needs, and every wrapping label the height its text needs at
// its width. Below container only.
void fitCaptions(QWidget* container);

// Moves the widgets in movers right by the distance the widest label of a row overlaps the field of
// its row (rows are label-field pairs), keeping gap pixels between them. Returns the distance (0 or more).
int clearLabels(const QList<QPair<QLabel*, QWidget*>>& rows, const QList<QWidget*>& movers, int gap);

// Places the widgets of a row left to right at their designed places, or further right where the one
// before now ends too close: gaps[i] is the least space before row[i + 1].
void flowRow(const QList<QWidget*>& row, const QList<int>& gaps);

// Grows box (a group box or a panel) to hold its children with margin pixels to spare, moving the
// widgets below it in its parent down by what it grew in height. Returns the growth in height.
int growToChildren(QWidget* box, int margin);

// The smallest size that holds container's children, with margin pixels to spare.
[[nodiscard]] QSize childrenExtent(const QWidget* container, int margin);

} // namespace zeptora::mail::TextFit
