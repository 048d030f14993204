#include "FolderLock.h"

#include "FolderKey.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zeptora {

namespace {

flock wholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

FolderLock::FolderLock(const QString& folder) {
    // Qt makes sure of the runtime folder: the user's own, mode 0700, made in /tmp when the
    // session names none. Nobody else can plant a file there.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        m_path = runtime + QStringLiteral("/zeptora-") + folderKey(folder) + QStringLiteral(".lock");
}

FolderLock::~FolderLock() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

FolderLock::Outcome FolderLock::tryLock() {
    if (m_locked)
        return Outcome::Locked;
    if (m_path.isEmpty())
        return Outcome::Unavailable;
    if (m_descriptor < 0)
        m_descriptor = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_descriptor < 0)
        return Outcome::Unavailable;
    // The kernel knows who holds a record lock; one that lets go between the two calls is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        flock lock = wholeFile(F_WRLCK);
        if (::fcntl(m_descriptor, F_SETLK, &lock) == 0) {
            m_locked = true;
            return Outcome::Locked;
        }
        if (errno != EACCES && errno != EAGAIN)
            return Outcome::Unavailable;
        flock held = wholeFile(F_WRLCK);
        if (::fcntl(m_descriptor, F_GETLK, &held) == 0 && held.l_type != F_UNLCK) {
            m_holder = held.l_pid;
            return Outcome::HeldByAnother;
        }
    }
    return Outcome::HeldByAnother;
}

} // namespace zeptora
