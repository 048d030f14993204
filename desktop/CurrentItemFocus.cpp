#include "CurrentItemFocus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QEvent>
#include <QTimer>

namespace zeptora {

CurrentItemFocus::CurrentItemFocus(QAbstractItemView* view)
    : QObject(view)
    , m_view(view) {
    view->installEventFilter(this);
}

bool CurrentItemFocus::eventFilter(QObject* watched, QEvent* event) {
    // Qt tells of the view's focus after the view has handled its focus event: the item's follows.
    if (watched == m_view && event->type() == QEvent::FocusIn && QAccessible::isActive())
        QTimer::singleShot(0, this, &CurrentItemFocus::tell);
    return QObject::eventFilter(watched, event);
}

void CurrentItemFocus::tell() {
    const QModelIndex current = m_view->currentIndex();
    if (!m_view->hasFocus() || !current.isValid())
        return;
    // A list's items are its accessible children in row order.
    QAccessibleEvent focus(m_view, QAccessible::Focus);
    focus.setChild(current.row());
    QAccessible::updateAccessibility(&focus);
}

} // namespace zeptora
