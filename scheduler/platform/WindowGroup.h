#pragma once

class QWidget;

namespace zeptora {

// Puts window into an X11 window group of its own (WM_HINTS). Window managers keep an application's
// dialogs above every window of their group, even one that is to stay on top (mutter puts the setup
// dialog and the message boxes over the note): out of the group, the note stays above them. Does
// nothing where the windows are not X11 windows.
void giveOwnWindowGroup(QWidget* window);

} // namespace zeptora
