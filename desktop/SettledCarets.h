#pragma once

class QWidget;

namespace zeptora {

// Places the caret of every line edit in window where it already stands. A line edit that takes the
// focus for the first time reports its caret before the focus; a screen reader (Orca) then follows
// the caret there in silence and never speaks the field. Settled once, the focus comes first.
void settleCarets(QWidget* window);

} // namespace zeptora
