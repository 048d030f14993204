#pragma once

// Fitting the designed, pixel-placed windows to the desktop they are shown on: texts in the current
// font, windows on the current screen. Designed sizes and places are kept wherever they already fit.

#include <QPoint>

class QWidget;

namespace zeptora {

// Widens each label, button and check box of window whose text is cut off in its font, by as much as
// the text needs: towards a free side (to the left when a neighbour or the parent's edge lies on the
// right, a label then keeping its text against that neighbour). A widget with no room on either side
// grows to the right and pushes the widgets beside it, its parents growing with it (see growRightward).
void fitTextsToFont(QWidget* window);

// Makes widget wider by `by` pixels to the right: its siblings to the right of it move over, and its
// parent grows as much as it must to hold them (a window keeping a fixed size gets the new size fixed).
void growRightward(QWidget* widget, int by);

// Moves window to designed, or as near to it as keeps the whole window inside the available area of the
// screen at designed (the primary screen when none is there).
void placeOnScreen(QWidget* window, const QPoint& designed);

} // namespace zeptora
