#include "NoteSave.h"

#include "FakeDesktop.h"
#include "Firing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

using namespace zeptora;
using coretest::TempFolder;

TEST(EditedCopyPath, StandsBesideTheNoteAndIsNumberedFromTheSecond) {
    EXPECT_EQ(editedCopyPath("/home/ann/Zeptora/130900.txt", 1), "/home/ann/Zeptora/130900 (edited).txt");
    EXPECT_EQ(editedCopyPath("/home/ann/Zeptora/130900.txt", 2), "/home/ann/Zeptora/130900 (edited 2).txt");
    EXPECT_EQ(editedCopyPath("/z/Memo.TXT", 12), "/z/Memo (edited 12).TXT");
}

// Save writes over the note file only when nothing but Save would be lost: the file holds the text the
// window read (its line ends or encoding aside), or it is gone. Otherwise the text goes to the first
// free name beside it and every file there keeps its bytes.
TEST(SaveNote, NeverOverwritesAFileChangedSinceItWasRead) {
    const struct {
        const char* what;
        std::string asRead;
        std::optional<std::string> onDisk; // nullopt: no file
        std::vector<std::string> taken;
        std::string savedTo;
    } rows[] = {
        {"unchanged", "one\ntwo", "one\r\ntwo", {}, "a.txt"},
        {"only its line ends changed", "one\ntwo", "one\ntwo", {}, "a.txt"},
        {"as Latin-1", "caf\u00e9", "caf\xe9", {}, "a.txt"},
        {"gone", "one", std::nullopt, {}, "a.txt"},
        {"changed", "one", "one and more", {}, "a (edited).txt"},
        {"emptied", "one", "", {}, "a (edited).txt"},
        {"changed, names taken", "one", "other", {"a (edited).txt", "a (edited 2).txt"}, "a (edited 3).txt"},
        {"larger than a note", "one", std::string(MaxNoteBytes + 1, 'x'), {}, "a (edited).txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        if (row.onDisk)
            folder.write("a.txt", *row.onDisk);
        for (const std::string& name : row.taken)
            folder.write(name, "someone's");

        const Result<std::string> saved = saveNote(folder.file("a.txt"), row.asRead, "typed");
        ASSERT_FALSE(saved.failed()) << saved.message();
        EXPECT_EQ(saved.value(), folder.file(row.savedTo));
        EXPECT_EQ(folder.read(row.savedTo), "typed");
        if (row.onDisk && row.savedTo != "a.txt") {
            EXPECT_EQ(folder.read("a.txt"), *row.onDisk);
        }
        for (const std::string& name : row.taken)
            EXPECT_EQ(folder.read(name), "someone's");
    }
}

TEST(SaveNote, ThatCannotWriteSaysWhy) {
    TempFolder folder;
    const Result<std::string> saved = saveNote(folder.file("gone/a.txt"), "one", "typed");
    ASSERT_TRUE(saved.failed());
    EXPECT_EQ(saved.message(), "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(folder.file("gone")));
}
