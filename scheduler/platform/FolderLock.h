#pragma once

#include <QString>
#include <QtGlobal>

namespace zeptora {

// One Zeptora per folder, also where the folder is read only: a lock file in the user's private
// runtime folder, named by the folder's key and held by the kernel for the process that took it.
// It goes with the process however that ends, so no lock is ever left behind.
class FolderLock {
public:
    enum class Outcome {
        Locked,        // this process holds the folder now
        HeldByAnother, // a live process holds it: holder() says which
        Unavailable,   // no lock can be had (no runtime folder); the caller runs without one
    };

    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the folder's lock unless a live process holds it.
    Outcome tryLock();
    [[nodiscard]] bool isLocked() const { return m_locked; }
    // The process that holds the lock, after tryLock() gave HeldByAnother; 0 when unknown.
    [[nodiscard]] qint64 holder() const { return m_holder; }
    // The lock file's path; empty when there is no private runtime folder.
    [[nodiscard]] QString path() const { return m_path; }

private:
    QString m_path;
    int m_descriptor = -1;
    bool m_locked = false;
    qint64 m_holder = 0;
};

} // namespace zeptora
