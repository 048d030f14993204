#pragma once

// Fitting the designed, pixel-placed windows of both programs to the desktop they are shown on: texts
// in the current font, windows on the current screen. Designed sizes and places are kept wherever they
// already fit.

#include <QList>
#include <QPair>
#include <QPoint>
#include <QSize>

class QLabel;
class QWidget;

namespace zeptora {

// How a widget whose text does not fit is given room.
enum class FitRoom {
    // Widened by what its text lacks, towards a free side: to the left when a neighbour or the parent's
    // edge lies on the right, a label then keeping its text against that neighbour. A widget with no
    // room on either side grows to the right and pushes the widgets beside it (see growRightward).
    TowardsFreeSide,
    // Grown in place to the size its style asks for, a wrapping label to the height its text needs at
    // its width; the caller then sets the rows apart (clearLabels, flowRow) and grows the boxes.
    ToSizeHint,
};

// Makes room for the text of each label, button and check box of window (in window itself, not hidden
// on its own) that its widget cuts off in its font.
void fitTextsToFont(QWidget* window, FitRoom room = FitRoom::TowardsFreeSide);

// Makes widget wider by `by` pixels to the right: its siblings to the right of it move over, and its
// parent grows as much as it must to hold them (a window keeping a fixed size gets the new size fixed).
void growRightward(QWidget* widget, int by);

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

// Moves window to designed, or as near to it as keeps the whole window inside the available area of the
// screen at designed (the primary screen when none is there); a resizable window larger than that area
// first shrinks to it, never below its minimum size.
void placeOnScreen(QWidget* window, const QPoint& designed);

} // namespace zeptora
