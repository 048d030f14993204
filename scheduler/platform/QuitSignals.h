#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace zeptora {

// Turns SIGTERM, SIGINT and SIGHUP into the signal `received` on the event loop, so that the
// program can end in order. Only one may exist at a time: signal handlers are process-wide.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

signals:
    // One of the watched signals arrived.
    void received(int signalNumber);

private:
    void drain();

    int m_readFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace zeptora
