#pragma once

#include <QObject>

namespace zeptora {

// Tells when any mouse button goes down on the watched widget.
class MouseDownFilter : public QObject {
    Q_OBJECT
public:
    explicit MouseDownFilter(QObject* watched);

signals:
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zeptora
