/*
 * Checks that a file is read whole and unchanged when it is a regular file within the limit, and
 * otherwise refused with a reason. The fixture makes a folder for the test to fill with files,
 * links and a pipe, and removes it afterwards.
 */
#include "BoundedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace zeptora::mail;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test.
class BoundedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs and tests apart. The name can be
        // asked for only while a test runs.
        m_dir = fs::temp_directory_path() / ("bounded-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    [[nodiscard]] std::string path(const char* name) const { return (m_dir / name).string(); }
    // The stream is a temporary, so it is flushed and closed before write() returns.
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    fs::path m_dir;
};

} // namespace

TEST_F(BoundedFileTest, ReadsRegularFilesUpToTheLimitAndRefusesTheRestWithTheReason) {
    constexpr std::size_t Limit = 16;
    write("small", "two\r\nlines\r\n");
    write("exact", std::string(Limit, 'x'));
    write("over", std::string(Limit + 1, 'x'));
    // Sparse: a gibibyte that takes no room, refused by its size alone.
    write("huge", "");
    fs::resize_file(path("huge"), std::uintmax_t{1} << 30);
    // A pipe without a writer: an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    // A device that never ends, so it has to be turned away by its kind. The other link leads to a
    // regular file and is judged by its target's size.
    fs::create_symlink("/dev/zero", path("zero"));
    fs::create_symlink(path("over"), path("link-over"));
    const struct {
        const char* name;
        const char* bytes; // what is read, or nullptr when refused
        const char* why;
    } cases[] = {
        {"small", "two\r\nlines\r\n", ""},
        {"exact", "xxxxxxxxxxxxxxxx", ""},
        {"over", nullptr, "It is larger than the 16 bytes it may hold"},
        {"link-over", nullptr, "It is larger than the 16 bytes it may hold"},
        {"huge", nullptr, "It is larger than the 16 bytes it may hold"},
        {"fifo", nullptr, "Not a regular file"},
        {"zero", nullptr, "Not a regular file"},
        {"folder", nullptr, "Is a directory"},
        {"missing", nullptr, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readBoundedFile(path(c.name), Limit);
        if (c.bytes) {
            ASSERT_FALSE(read.failed()) << read.message();
            EXPECT_EQ(read.value(), c.bytes);
        } else {
            ASSERT_TRUE(read.failed());
            EXPECT_EQ(read.message(), c.why);
        }
    }
}
