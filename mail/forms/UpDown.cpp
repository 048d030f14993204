/*
 * Keeps a bounded position that arrows, keys and setters change. Every change passes through
 * setPosition, which clamps it and emits positionChanged only when the value differs. A user's
 * step then also emits clicked, so a listener to both hears positionChanged first.
 */
#include "UpDown.h"

#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

namespace zeptora::mail {

UpDown::UpDown(QWidget* parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    for (QToolButton* arrow : {m_up, m_down}) {
        // Clicking an arrow leaves the keyboard focus where it is, and Tab stops at this widget,
        // whose keyPressEvent handles Up and Down.
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setAutoRepeat(true);
    }
    m_up->setObjectName(QStringLiteral("upArrow"));
    m_down->setObjectName(QStringLiteral("downArrow"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { step(true); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(false); });
}

void UpDown::setMinimum(int minimum) {
    m_minimum = minimum;
    // A minimum above the maximum drags the maximum along, because std::clamp requires low <=
    // high. setMaximum does the reverse.
    m_maximum = std::max(m_maximum, minimum);
    clampPosition();
}

void UpDown::setMaximum(int maximum) {
    m_maximum = maximum;
    m_minimum = std::min(m_minimum, maximum);
    clampPosition();
}

void UpDown::setPosition(int position) {
    const int kept = std::clamp(position, m_minimum, m_maximum);
    if (kept == m_position)
        return;
    m_position = kept;
    emit positionChanged(m_position);
}

void UpDown::clampPosition() {
    setPosition(m_position);
}

void UpDown::step(bool up) {
    const int before = m_position;
    setPosition(up ? m_position + 1 : m_position - 1);
    // At maximum 5 a step up asks for 6, is clamped to 5 and emits neither signal.
    if (m_position != before)
        emit clicked(up);
}

void UpDown::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        step(event->key() == Qt::Key_Up);
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: height 21 splits into 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
}

} // namespace zeptora::mail
