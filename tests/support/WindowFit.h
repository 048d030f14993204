#pragma once

// What a user would notice of a window's layout, checked the same way for every window of both
// programs: a text cut off by its widget in the current font, parts that cover each other or stick out
// of what holds them, and a window that lies partly outside the screen.

#include <QStringList>

class QWidget;

namespace formtest {

// One line for each label, button, check box, radio button, group box caption or tab of window
// (shown or not) whose text is wider than the room its widget gives it in the widget's font, or
// whose text runs into a neighbour; a wrapped text taller than its label, a caption taller than its button.
[[nodiscard]] QStringList textsThatDoNotFit(const QWidget* window);

// Fails the test for each text of window that does not fit, each part that lies outside the part
// holding it or partly over a sibling, and when the window, frame aside, does not lie inside its
// screen's available area.
void expectFitsTheDesktop(const QWidget* window);

} // namespace formtest
