/*
 * Puts UTF-8 text on the ordinary clipboard, not the X11 mouse selection.
 */
#include "DesktopClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zeptora {

void DesktopClipboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

} // namespace zeptora
