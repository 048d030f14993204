#include "DesktopSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

// One Zeptora per folder on the real zeptora: whatever an earlier run or another program left
// behind, in a folder its user cannot write, reached by another path, and with its name on the
// session bus taken by someone else.

namespace {

const QString MessageBoxName = QStringLiteral("^Zeptora$");

} // namespace

class InstanceE2E : public DesktopSession {
protected:
    // A second start in folder that should find the first running: it says so, shows its box
    // and, asked to stop, ends with 1. Returns what it wrote.
    QByteArray expectASecondStartToSayZeptoraRuns(const QString& folder = {}) {
        QProcess second;
        startAnotherZeptora(second, folder);
        QByteArray said;
        EXPECT_TRUE(waitFor([&] {
            said += second.readAllStandardError();
            return said.contains("Zeptora is already running in") || second.state() == QProcess::NotRunning;
        })) << said.toStdString();
        EXPECT_TRUE(said.contains("Zeptora is already running in")) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("(process %1)").arg(zeptoraPid()).toUtf8())) << said.toStdString();
        EXPECT_TRUE(waitFor([this] { return findWindows(MessageBoxName).size() == 1; })) << "no message box";
        if (second.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
        EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }));
        said += second.readAllStandardError();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 1) << said.toStdString();
        return said;
    }

    // zeptora runs and shows no box for a while.
    bool runsWithoutABox() {
        return waitForZeptoraOnDisplay() &&
               holdsFor([this] { return zeptoraRunning() && findWindows(MessageBoxName).isEmpty(); },
                        std::chrono::seconds{3});
    }
};

// What a crash, a power loss or another program can leave as Zeptora.lock in the folder: a file
// with content, or a symlink to symlinkTo.
struct LeftoverLock {
    const char* name;
    QByteArray content;
    const char* symlinkTo = nullptr;
};

void PrintTo(const LeftoverLock& leftover, std::ostream* out) {
    *out << leftover.name;
}

class LeftoverLockE2E : public InstanceE2E, public ::testing::WithParamInterface<LeftoverLock> {};

TEST_P(LeftoverLockE2E, ALockFileNoLiveZeptoraHoldsLetsZeptoraStart) {
    writeSchedule({});
    const LeftoverLock& leftover = GetParam();
    if (leftover.symlinkTo)
        ASSERT_TRUE(QFile::link(QString::fromUtf8(leftover.symlinkTo), path(QStringLiteral("Zeptora.lock"))));
    else
        writeFile(QStringLiteral("Zeptora.lock"), leftover.content);
    startZeptora();
    EXPECT_TRUE(runsWithoutABox()) << zeptoraOutput().toStdString();
    // And it is the one Zeptora of the folder.
    expectASecondStartToSayZeptoraRuns();
    EXPECT_TRUE(zeptoraRunning());
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverLockE2E,
                         ::testing::Values(LeftoverLock{"Empty", {}},
                                           // A folder shared between computers: a process of another host.
                                           LeftoverLock{"AnotherHosts", "4242\nZeptora\nanother-host.example\n"},
                                           LeftoverLock{"DanglingSymlink", {}, "/nonexistent/Zeptora.lock"}),
                         [](const ::testing::TestParamInfo<LeftoverLock>& row) { return std::string(row.param.name); });

TEST_F(InstanceE2E, InAFolderItsUserCannotWriteASecondStartByAnotherPathSaysZeptoraRuns) {
    // Root writes through any file mode: the folder is read only only for an ordinary user.
    if (!runZeptoraAsOrdinaryUser())
        GTEST_SKIP() << "the tests run as root and there is no user \"nobody\" to run zeptora as";
    writeSchedule({});
    const QByteArray folder = QFile::encodeName(startDir());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
    }
    // Writable again at the end, so that a user who is not root can remove the test's folder.
    struct WritableAtTheEnd {
        QString folder;
        ~WritableAtTheEnd() { QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner); }
    } writableAtTheEnd{startDir()};
    ASSERT_TRUE(QFile::setPermissions(startDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
    // The same folder by a second path.
    const QString otherPath = QFileInfo(startDir()).dir().filePath(QStringLiteral("same-folder"));
    ASSERT_TRUE(QFile::link(startDir(), otherPath));

    startZeptora();
    ASSERT_TRUE(runsWithoutABox()) << zeptoraOutput().toStdString();
    expectASecondStartToSayZeptoraRuns(otherPath);
    EXPECT_TRUE(zeptoraRunning());
}

TEST_F(InstanceE2E, WhenAnotherProgramOwnsTheFoldersBusNameASecondStartSaysZeptoraRuns) {
    writeSchedule({});
    startSessionBus();
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(startDir()).canonicalFilePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    QProcess squatter;
    squatter.setProcessEnvironment(zeptoraEnvironment());
    squatter.start(QStringLiteral(E2E_TOOLS_DIR "/squat-name.py"),
                   {QStringLiteral("org.zeptora.Zeptora.Folder_") + QString::fromLatin1(key)});
    ASSERT_TRUE(squatter.waitForStarted());
    QByteArray squatterSaid;
    ASSERT_TRUE(waitFor([&] {
                    squatterSaid += squatter.readAllStandardOutput();
                    return squatterSaid.contains("ready") || squatter.state() == QProcess::NotRunning;
                }) &&
                squatterSaid.contains("ready"))
        << squatter.readAllStandardError().toStdString();

    // The first runs without the name; the second trusts no answer but the first's.
    startZeptora();
    ASSERT_TRUE(runsWithoutABox()) << zeptoraOutput().toStdString();
    const QByteArray said = expectASecondStartToSayZeptoraRuns();
    EXPECT_FALSE(said.contains("setup dialog is open")) << said.toStdString();
    squatterSaid += squatter.readAllStandardOutput();
    EXPECT_FALSE(squatterSaid.contains("asked"));
    endProgram(squatter, "squat-name.py");
}
