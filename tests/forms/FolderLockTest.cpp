/*
 * Checks who gets a folder's lock: a live process keeps others out, while a file left behind by a
 * dead one does not. The rival has to be a real second process, because POSIX record locks belong
 * to a process and do not conflict within one. The tests need python3 on the path for it.
 */
#include "FolderLock.h"

#include "QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using zeptora::FolderLock;

namespace {

// Another process holding the lock file at path with a record lock, as a running Zeptora does.
class LockHolder {
public:
    // The script prints its line after lockf() has returned, so once the constructor has read it
    // the lock is held. It then blocks reading its standard input, which keeps the lock until
    // end(). If python3 does not start or says nothing for 10 seconds, locked() stays false.
    explicit LockHolder(const QString& path) {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import fcntl, os, sys\n"
                                        "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                        "fcntl.lockf(fd, fcntl.LOCK_EX)\n"
                                        "print('locked', flush=True)\n"
                                        "sys.stdin.read()\n"),
                         path});
        m_locked = m_process.waitForReadyRead(10000) && m_process.readAll().startsWith("locked");
    }
    ~LockHolder() { end(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    [[nodiscard]] bool locked() const { return m_locked; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    void end() {
        // Closing the script's standard input ends its read; the script exits and the kernel drops
        // its lock. The destructor's second call finds the process finished and does not wait.
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    bool m_locked = false;
};

} // namespace

TEST(FolderLock, ALiveProcessHoldingTheLockIsNamedAndOnceItEndsTheLockIsTaken) {
    QTemporaryDir folder;
    FolderLock lock(folder.path());
    ASSERT_FALSE(lock.path().isEmpty());
    LockHolder holder(lock.path());
    ASSERT_TRUE(holder.locked());

    EXPECT_EQ(lock.tryLock(), FolderLock::Outcome::HeldByAnother);
    // Compared before end(), since QProcess gives 0 as the id of a process that has finished.
    EXPECT_EQ(lock.holder(), holder.pid());
    EXPECT_FALSE(lock.isLocked());
    holder.end();
    EXPECT_EQ(lock.tryLock(), FolderLock::Outcome::Locked);
    EXPECT_TRUE(lock.isLocked());
}

TEST(FolderLock, ALeftoverLockFileThatNoProcessHoldsIsTaken) {
    QTemporaryDir folder;
    FolderLock lock(folder.path());
    QFile leftover(lock.path());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    // The text names a process and another host, yet the lock is expected to be taken: what counts
    // is a held record lock, not the file's contents.
    leftover.write("4242\nZeptora\nanother-host\n");
    leftover.close();
    EXPECT_EQ(lock.tryLock(), FolderLock::Outcome::Locked);
}

TEST(FolderLock, TheLockLiesInTheRuntimeFolderAndOneFolderByTwoPathsHasOneLock) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("folder"));
    const QString otherPath = root.filePath(QStringLiteral("same"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(folder, otherPath));
    ASSERT_TRUE(QDir().mkdir(root.filePath(QStringLiteral("another"))));

    FolderLock lock(folder);
    EXPECT_EQ(QFileInfo(lock.path()).absolutePath(),
              QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR")).absoluteFilePath());
    EXPECT_EQ(FolderLock(otherPath).path(), lock.path());
    EXPECT_NE(FolderLock(root.filePath(QStringLiteral("another"))).path(), lock.path());
    ASSERT_EQ(lock.tryLock(), FolderLock::Outcome::Locked);
    // Hidden and system entries are listed too, so a dot file left in the user's folder would fail
    // this.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

TEST(FolderLock, ASymlinkInTheLocksPlaceIsNotFollowed) {
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    FolderLock lock(folder.path());
    // The link dangles: opening it with creation through the link would make the target, which the
    // check below looks for.
    ASSERT_TRUE(QFile::link(target, lock.path()));
    EXPECT_EQ(lock.tryLock(), FolderLock::Outcome::Unavailable);
    EXPECT_FALSE(QFile::exists(target));
    // The link lies outside both temporary folders, so their clean-up would leave it behind.
    QFile::remove(lock.path());
}
