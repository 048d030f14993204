/*
 * Limits repaints to one per FrameMs while changes keep coming: the first change leaves updates
 * enabled, and later ones disable them on the given widgets until release() enables them again.
 */
#include "PaintPacing.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace zeptora::mail {

PaintPacing::PaintPacing(std::function<void()> beforeFrame, QObject* parent)
    : QObject(parent)
    , m_beforeFrame(std::move(beforeFrame)) {
    m_frame.setSingleShot(true);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, &PaintPacing::release);
}

bool PaintPacing::beforeChange(std::initializer_list<QWidget*> widgets) {
    if (!m_frame.isActive() && (!m_painted.isValid() || m_painted.elapsed() >= FrameMs)) {
        m_painted.start();
        return false;
    }
    for (QWidget* widget : widgets) {
        if (!m_held.contains(widget)) {
            // Its updates wait; being enabled again updates it whole.
            widget->setUpdatesEnabled(false);
            m_held.append(widget);
        }
    }
    // Waits only for what is left of the frame: were FrameMs 16, a change 10 ms after the last
    // start would wait 6.
    if (!m_frame.isActive())
        m_frame.start(static_cast<int>(std::max<qint64>(0, FrameMs - m_painted.elapsed())));
    return true;
}

void PaintPacing::release() {
    const bool held = m_frame.isActive();
    m_frame.stop();
    m_painted.start();
    if (held && m_beforeFrame)
        m_beforeFrame();
    // The member list is emptied before the loop, so a widget held meanwhile cannot alter the list
    // being walked.
    for (const QPointer<QWidget>& widget : std::exchange(m_held, {})) {
        if (widget != nullptr)
            widget->setUpdatesEnabled(true);
    }
}

} // namespace zeptora::mail
