/*
 * Turns a mouse press on the watched object, which owns the filter, into the pressed signal.
 */
#include "MouseDownFilter.h"

#include <QEvent>

namespace zeptora {

MouseDownFilter::MouseDownFilter(QObject* watched)
    : QObject(watched) {
    watched->installEventFilter(this);
}

bool MouseDownFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        emit pressed();
        // Returning true swallows the press, so the watched widget does not handle it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zeptora
