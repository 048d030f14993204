#include "NoteQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zeptora;

namespace {

Note note(const std::string& path, const std::string& time = " 09:00 AM") {
    return {path, time};
}

// The notes in the order they take the window, until it is free.
std::vector<std::string> drain(NoteQueue& queue) {
    std::vector<std::string> shown;
    if (queue.shown())
        shown.push_back(queue.shown()->path);
    while (const std::optional<Note> next = queue.finish())
        shown.push_back(next->path);
    return shown;
}

} // namespace

TEST(NoteQueue, TheFirstNoteTakesTheWindowAndTheOthersWaitInOrder) {
    NoteQueue queue;
    EXPECT_EQ(queue.arrive(note("a.txt")), note("a.txt"));
    EXPECT_EQ(queue.arrive(note("b.txt")), std::nullopt);
    EXPECT_EQ(queue.arrive(note("c.txt", " 09:01 AM")), std::nullopt);
    EXPECT_EQ(queue.waiting(), 2u);
    EXPECT_EQ(queue.finish(), note("b.txt"));
    EXPECT_EQ(queue.shown(), note("b.txt"));
    EXPECT_EQ(queue.finish(), note("c.txt", " 09:01 AM"));
    EXPECT_EQ(queue.finish(), std::nullopt);
    EXPECT_EQ(queue.shown(), std::nullopt);
    // The window is free again.
    EXPECT_EQ(queue.arrive(note("a.txt")), note("a.txt"));
}

// One entry per note file, the shown one included: a repeat of a note shown or waiting is dropped,
// so that finishing a note takes its repeats with it; once it is finished, it may come again.
TEST(NoteQueue, HoldsEachNoteFileOnce) {
    const struct {
        const char* what;
        std::vector<std::string> fired; // "-": the user finishes the note shown
        std::vector<std::string> thenShown;
    } rows[] = {
        {"a repeat of the note shown", {"a", "a", "b", "a"}, {"a", "b"}},
        {"a repeat of a note waiting", {"a", "b", "c", "b", "b"}, {"a", "b", "c"}},
        {"finished, then fired again", {"a", "b", "-", "a"}, {"b", "a"}},
        {"24 notes of one minute",
         {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13",
          "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "1",  "24"},
         {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
          "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        NoteQueue queue;
        for (const std::string& path : row.fired) {
            if (path == "-")
                (void)queue.finish();
            else
                (void)queue.arrive(note(path));
        }
        for (const std::string& path : row.thenShown)
            EXPECT_TRUE(queue.holds(path)) << path;
        EXPECT_EQ(queue.waiting(), row.thenShown.size() - 1);
        EXPECT_EQ(drain(queue), row.thenShown);
        EXPECT_FALSE(queue.holds(row.thenShown.front()));
    }
}

TEST(NoteLabel, CountsTheNotesWaiting) {
    EXPECT_EQ(noteLabel(" 09:00 AM", 0), " 09:00 AM");
    EXPECT_EQ(noteLabel(" 09:00 AM", 1), " 09:00 AM (1 more)");
    EXPECT_EQ(noteLabel(" 09:00 AM", 23), " 09:00 AM (23 more)");
}
