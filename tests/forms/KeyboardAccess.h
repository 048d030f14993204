#pragma once

// What a keyboard or screen reader user meets in a window, checked the same way for every window of
// both programs: the name a screen reader reads for each control the Tab key reaches, and who owns
// each Alt accelerator.

#include <QString>
#include <QStringList>

#include <map>
#include <string>

class QWidget;

namespace formtest {

// The accessible name of each control of window that takes focus by Tab, on whichever page of its
// tab widgets it lies, by object name; the window itself under its own object name. A tab bar is
// left out: each of its tabs is read by its title.
[[nodiscard]] std::map<std::string, std::string> accessibleNames(QWidget* window);

// One line for each accelerator letter that two controls of window visible at the same time claim
// (buttons, check boxes, radio buttons, labels with a buddy, group boxes and tabs), with every tab
// page of the window shown in turn: "h: HelpBtn RepeatHours".
[[nodiscard]] QStringList sharedAccelerators(QWidget* window);

// The object names of the widgets around a control the Tab key reaches that a screen reader takes for
// a window of their own (AT-SPI's "frame", "window" or "dialog"): Orca drops the focus changes inside
// such a window while it is not the active one, and the real window never is.
[[nodiscard]] QStringList windowsInside(QWidget* window);

// The object names of the controls that, the first time the Tab key brings them the focus, report a
// caret move before the focus itself: Orca follows the caret there in silence and then has no focus
// change left to speak. window is shown and activated for it.
[[nodiscard]] QStringList caretsBeforeFocus(QWidget* window);

} // namespace formtest
