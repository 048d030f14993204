/*
 * Checks file saves against real files in a temporary folder, and checks which names count as the
 * temporary of a save. Most tests prepare a file with a certain mode, owner or link, save over it
 * through save(), then look at the bytes and metadata left on disk. Saves that hang on permissions
 * go through AsOrdinaryUser, whose child process sends its result back over a pipe. One test kills
 * a save halfway and hands the name left behind to fileSavedThrough, which ties the two functions
 * together.
 */
#include "SafeFile.h"

#include "FakeDesktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <csignal>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zeptora;
using coretest::TempFolder;

namespace {

namespace fs = std::filesystem;

// lstat does not follow a symbolic link, so a link would report its own mode and not its target's.
// The mask drops the file type and keeps the permission, set-id and sticky bits. A path that
// cannot be examined gives 0.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// What a save reported.
struct Saved {
    bool ok = false;
    std::string error;
};

// Reduces the Outcome to a flag and a text, which is simple enough for saveAsUser to send between
// processes.
Saved save(const std::string& path, const std::string& bytes) {
    const Outcome written = writeFileReplacing(path, bytes);
    return {!written.failed(), written.message()};
}

// Root writes through any file mode, so what an ordinary user meets is tried as one: as "nobody" in a
// child process when the tests run as root, in this process otherwise.
class AsOrdinaryUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            return;
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr)
            GTEST_SKIP() << "running as root and there is no user \"nobody\" to try a file mode as";
        // The ids are copied because getpwnam's result lives in storage that a later call may
        // overwrite. Without root they stay 0 and own() and saveAsUser() do not use them.
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        // The user must be able to create and rename entries in the folder, or a save that
        // replaces the file would fail for a reason the test did not set up.
        ASSERT_EQ(::chown(m_folder.path().c_str(), m_uid, m_gid), 0);
    }

    // Makes a file the user owns.
    void own(const std::string& name) const {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(m_folder.file(name).c_str(), m_uid, m_gid), 0);
        }
    }

    // Runs the save in a forked child, since giving up root cannot be undone in the test process
    // itself. The child leaves through _exit so that it never goes on to run the remaining tests.
    Saved saveAsUser(const std::string& name, const std::string& bytes) const {
        if (::geteuid() != 0)
            return save(m_folder.file(name), bytes);
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return {false, "no pipe"};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            // The group goes first: once setuid has given up root, setgid would no longer be
            // permitted.
            if (::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)
                ::_exit(2);
            const Saved saved = save(m_folder.file(name), bytes);
            // The report is one status character and then the error text, for instance
            // "0Permission denied".
            const std::string report = (saved.ok ? "1" : "0") + saved.error;
            const bool written = ::write(pipeEnds[1], report.data(), report.size()) == ssize_t(report.size());
            ::_exit(written ? 0 : 3);
        }
        ::close(pipeEnds[1]);
        std::string report;
        char buffer[512];
        ssize_t got = 0;
        // read returns 0 only when every copy of the write end is closed, which is why the parent
        // closes its own copy before this loop. Otherwise it would wait forever.
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            report.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A finished child has always sent at least the status character, so an empty report is a
        // failure too, and the indexing below has something to index.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
            return {false, "the child process failed"};
        return {report[0] == '1', report.substr(1)};
    }

    TempFolder m_folder;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace

// The new text is shorter than the old one, so a tail of the old bytes would show if the file were
// overwritten without being cut.
TEST(WriteFileReplacing, ReplacesTheBytesAndLeavesNoTemporaryFile) {
    TempFolder folder;
    folder.write("note.txt", "old and longer");
    const Saved saved = save(folder.file("note.txt"), "new");
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(folder.read("note.txt"), "new");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"note.txt"});
}

TEST(WriteFileReplacing, KeepsTheModeOfTheFileItReplaces) {
    // None of these is 0644, the mode a new file usually gets under the common umask 022, so a
    // save that forgot to copy the mode would be noticed there.
    for (const mode_t mode : {0600u, 0640u, 0664u, 0604u}) {
        SCOPED_TRACE(mode);
        TempFolder folder;
        folder.write("Zeptora.cfg", "old");
        ASSERT_EQ(::chmod(folder.file("Zeptora.cfg").c_str(), mode), 0);
        const Saved saved = save(folder.file("Zeptora.cfg"), "new");
        ASSERT_TRUE(saved.ok) << saved.error;
        EXPECT_EQ(modeOf(folder.file("Zeptora.cfg")), mode);
        EXPECT_EQ(folder.read("Zeptora.cfg"), "new");
    }
}

TEST(WriteFileReplacing, ANewFileGetsTheModeTheUmaskAllows) {
    TempFolder folder;
    // 0666 without the bits of 027 is 0640. The umask belongs to the whole process, so it is put
    // back before an assertion can leave the test.
    const mode_t mask = ::umask(027);
    const Saved saved = save(folder.file("new.txt"), "text");
    ::umask(mask);
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(modeOf(folder.file("new.txt")), 0640);
}

TEST(WriteFileReplacing, KeepsTheOwnerWherePermitted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "there is no user \"nobody\" to own the file";
    TempFolder folder;
    folder.write("note.txt", "old");
    // The group is changed along with the owner because a save that creates a new file as root
    // would lose both.
    ASSERT_EQ(::chown(folder.file("note.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_TRUE(save(folder.file("note.txt"), "new").ok);
    EXPECT_EQ(statOf(folder.file("note.txt")).st_uid, nobody->pw_uid);
    EXPECT_EQ(statOf(folder.file("note.txt")).st_gid, nobody->pw_gid);
}

TEST(WriteFileReplacing, APlantedLinkBesideTheFileIsNotFollowed) {
    TempFolder folder;
    folder.write("Zeptora.cfg", "old");
    folder.write("victim", "precious");
    // The names a save might take for its temporary file, each a link to another file.
    for (const char* planted : {"Zeptora.cfg.saving", "Zeptora.cfg.tmp", ".Zeptora.cfg.saving"})
        fs::create_symlink(folder.file("victim"), folder.file(planted));
    // Had the save opened one of the planted names for writing, "new" would have gone through the
    // link and replaced "precious".
    const Saved saved = save(folder.file("Zeptora.cfg"), "new");
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(folder.read("Zeptora.cfg"), "new");
    EXPECT_EQ(folder.read("victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(folder.file("Zeptora.cfg.saving")));
}

TEST(WriteFileReplacing, AHardLinkedFileIsWrittenInPlaceSoTheLinkSurvives) {
    TempFolder folder;
    folder.write("note.txt", "old and longer");
    // Both names share one inode. Renaming a new file over note.txt would leave other-name.txt
    // with the old bytes and each with a link count of 1.
    fs::create_hard_link(folder.file("note.txt"), folder.file("other-name.txt"));
    const Saved saved = save(folder.file("note.txt"), "new");
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(folder.read("note.txt"), "new");
    EXPECT_EQ(folder.read("other-name.txt"), "new");
    EXPECT_EQ(statOf(folder.file("note.txt")).st_nlink, 2u);
}

TEST(WriteFileReplacing, ThroughASymbolicLinkReplacesTheTargetAndKeepsTheLink) {
    TempFolder folder;
    fs::create_directory(folder.file("real"));
    folder.write("real/Zeptora.cfg", "old");
    ASSERT_EQ(::chmod(folder.file("real/Zeptora.cfg").c_str(), 0600), 0);
    // The target is relative, so it is resolved from the folder that holds the link. A save that
    // renamed over the link itself would leave real/Zeptora.cfg with "old".
    fs::create_symlink("real/Zeptora.cfg", folder.file("Zeptora.cfg"));
    ASSERT_TRUE(save(folder.file("Zeptora.cfg"), "new").ok);
    EXPECT_TRUE(fs::is_symlink(folder.file("Zeptora.cfg")));
    EXPECT_EQ(folder.read("real/Zeptora.cfg"), "new");
    EXPECT_EQ(modeOf(folder.file("real/Zeptora.cfg")), 0600);
}

TEST_F(AsOrdinaryUser, AReadOnlyFileIsRefusedAndLeftAsItWas) {
    m_folder.write("note.txt", "keep me");
    own("note.txt");
    // Renaming over a file needs write permission on the folder only, and the user has that. The
    // refusal therefore has to come from the mode of the file itself.
    ASSERT_EQ(::chmod(m_folder.file("note.txt").c_str(), 0444), 0);
    const Saved saved = saveAsUser("note.txt", "new");
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, "Permission denied");
    EXPECT_EQ(m_folder.read("note.txt"), "keep me");
    EXPECT_EQ(modeOf(m_folder.file("note.txt")), 0444);
}

TEST_F(AsOrdinaryUser, APrivateFileStaysPrivate) {
    m_folder.write("Zeptora.cfg", "old");
    own("Zeptora.cfg");
    ASSERT_EQ(::chmod(m_folder.file("Zeptora.cfg").c_str(), 0600), 0);
    const Saved saved = saveAsUser("Zeptora.cfg", "new");
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(m_folder.read("Zeptora.cfg"), "new");
    EXPECT_EQ(modeOf(m_folder.file("Zeptora.cfg")), 0600);
    // Without root m_uid is still 0 and would not match the user who ran the tests.
    if (::geteuid() == 0) {
        EXPECT_EQ(statOf(m_folder.file("Zeptora.cfg")).st_uid, m_uid);
    }
}

TEST_F(AsOrdinaryUser, AFolderTheUserMayNotWriteGivesTheReasonAndNoFile) {
    m_folder.write("locked/note.txt", "old");
    own("locked");
    own("locked/note.txt");
    // Mode 0555 lets the user read the folder but create nothing in it. The file has to be written
    // before this, and the mode is opened up again afterwards so that the folder can be emptied.
    ASSERT_EQ(::chmod(m_folder.file("locked").c_str(), 0555), 0);
    const Saved saved = saveAsUser("locked/note.txt", "new");
    ::chmod(m_folder.file("locked").c_str(), 0755);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, "Permission denied");
    EXPECT_EQ(m_folder.read("locked/note.txt"), "old");
}

TEST(WriteFileReplacing, ASaveCutShortLeavesATemporaryNamedAfterItsFile) {
    TempFolder folder;
    folder.write("note.txt", "old");
    // The save is killed in its write: the kernel's file size limit ends the process there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        // SIGXFSZ is raised by a write that starts at the limit. Its default action is restored
        // below because an inherited "ignore" would turn the kill into an ordinary write error.
        const rlimit oneByte{1, 1};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &oneByte);
        ::signal(SIGXFSZ, SIG_DFL);
        (void)writeFileReplacing(folder.file("note.txt"), "longer than a byte");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A normal exit would mean that writeFileReplacing returned, so there would be no interrupted
    // save to look at.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was to be cut short";
    EXPECT_EQ(folder.read("note.txt"), "old");
    std::vector<std::string> temporaries;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename() != "note.txt")
            temporaries.push_back(entry.path().filename().string());
    ASSERT_EQ(temporaries.size(), 1u);
    // This uses the name a real save chose, so the pattern that fileSavedThrough accepts cannot
    // drift away from it unnoticed.
    EXPECT_EQ(fileSavedThrough(temporaries[0]), "note.txt") << temporaries[0];
}

TEST(FileSavedThrough, IsTheFileOfASaveTemporaryOnly) {
    // An accepted name is a dot, a file name that is not empty, ".zeptora-save-" and exactly six
    // letters or digits. "a1B2c" has five and "a1B2c3d" seven, so both are refused. In
    // "..zeptora-save-abcdef" nothing is left between the first dot and the marker.
    const struct {
        const char* name;
        std::optional<std::string> saved;
    } rows[] = {
        {".Zeptora.cfg.zeptora-save-a1B2c3", "Zeptora.cfg"},
        {".my notes.txt.zeptora-save-000000", "my notes.txt"},
        {"..zeptora-save-abcdef", std::nullopt},
        {".zeptora-save-abcdef", std::nullopt},
        {".Zeptora.cfg.zeptora-save-a1B2c", std::nullopt},
        {".Zeptora.cfg.zeptora-save-a1B2c3d", std::nullopt},
        {".Zeptora.cfg.zeptora-save_a1B2c3", std::nullopt},
        {".Zeptora.cfg.zeptora-save-a1B-c3", std::nullopt},
        {"Zeptora.cfg.zeptora-save-a1B2c3", std::nullopt},
        {".Zeptora.cfg.a1B2c3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fileSavedThrough(row.name), row.saved) << row.name;
}
