#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <initializer_list>

class QWidget;

namespace zeptora::mail {

// Paints widgets that change many times a second (text and progress arriving from a fast server)
// once a frame: a change just after a frame is painted with the next one. The widgets' state stays
// current; only their painting waits, never longer than a frame.
class PaintPacing : public QObject {
public:
    // beforeFrame runs as a frame paints what was held, before its widgets are painted.
    explicit PaintPacing(std::function<void()> beforeFrame = {}, QObject* parent = nullptr);

    // Before the widgets change: they are painted as usual when no frame was painted just now,
    // else their painting is held until the next frame. True when held.
    bool beforeChange(std::initializer_list<QWidget*> widgets);
    // Paints what is held now rather than with the next frame: no more is coming.
    void release();

    // A frame of the screen.
    static constexpr int FrameMs = 16;

private:
    std::function<void()> m_beforeFrame;
    QTimer m_frame;
    QElapsedTimer m_painted; // since the last frame
    QList<QPointer<QWidget>> m_held;
};

} // namespace zeptora::mail
