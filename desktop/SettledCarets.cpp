/*
 * Visits nested line edits too and sets each caret where it was.
 */
#include "SettledCarets.h"

#include <QLineEdit>

namespace zeptora {

void settleCarets(QWidget* window) {
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        edit->setCursorPosition(edit->cursorPosition());
}

} // namespace zeptora
