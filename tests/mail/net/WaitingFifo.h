#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace zeptora::mail::test {

// A FIFO with a writer waiting on it, as a user might choose one as a text file: a reader that
// waits for a writer gets one, which writes nothing and closes, so that a test of such a reader
// fails instead of hanging.
class WaitingFifo {
public:
    explicit WaitingFifo(const QByteArray& path)
        : m_path(path) {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_writer = std::thread([this] {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            });
    }
    ~WaitingFifo() {
        if (!m_made)
            return;
        // A reader that does not wait lets the writer go, if none came.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
        ::unlink(m_path.constData());
    }
    WaitingFifo(const WaitingFifo&) = delete;
    WaitingFifo& operator=(const WaitingFifo&) = delete;

    [[nodiscard]] bool made() const { return m_made; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::thread m_writer;
};

} // namespace zeptora::mail::test
