#include "ScheduleEditor.h"

#include "ScheduleFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace zeptora;
namespace fs = std::filesystem;

namespace {

struct Slot {
    std::string line;
    int time;
    int repeat;

    friend bool operator==(const Slot&, const Slot&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Slot& slot) {
        return out << '"' << slot.line << "\" " << slot.time << ' ' << slot.repeat;
    }
};

EventTable tableOf(const std::vector<Slot>& slots) {
    EventTable table;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        table.EventLines[slot] = slots[i].line;
        table.EventTimes[slot] = slots[i].time;
        table.EventRepeats[slot] = slots[i].repeat;
    }
    table.EventCount = static_cast<int>(slots.size());
    return table;
}

std::vector<Slot> slotsOf(const EventTable& table) {
    std::vector<Slot> slots;
    for (int slot = 1; slot <= MaxEvents; ++slot)
        slots.push_back({table.EventLines[slot], table.EventTimes[slot], table.EventRepeats[slot]});
    return slots;
}

// The expected 24 slots: the given ones, then slots not in use.
std::vector<Slot> padded(std::vector<Slot> slots) {
    slots.resize(MaxEvents, Slot{"", NotInUse, NotInUse});
    return slots;
}

const std::string Nine = " 09:00 AM    ,nine,60,";
const std::string Ten = " 10:00 AM    ,ten,0,";
const std::string Noon = "12:00 PM    ,noon,0,";
const std::string Evening = "06:15 PM    ,evening,30,x";

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zeptora-editor-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::string read(const std::string& name) const {
        std::ifstream in(fs::path(m_path) / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_path;
};

LocalTime june19() {
    LocalTime today;
    today.year = 2026;
    today.month = 6;
    today.day = 19;
    return today;
}

} // namespace

TEST(RebuildTable, KeepsTheStateOfSurvivingEvents) {
    struct Row {
        const char* name;
        std::vector<Slot> before;
        std::vector<std::string> list;
        std::vector<Slot> after;
    } rows[] = {
        {"an event added before a moved-on repeating one",
         {{Nine, 1100, 60}, {Noon, 1200, 0}},
         {" 08:00 AM    ,new,0,", Nine, Noon},
         {{" 08:00 AM    ,new,0,", 800, 0}, {Nine, 1100, 60}, {Noon, 1200, 0}}},
        {"an event before it deleted", {{Nine, 1000, 0}, {Ten, 1400, 60}}, {Ten}, {{Ten, 1400, 60}}},
        {"a fired one-shot stays retired",
         {{Nine, 900, 60}, {Ten, 1000, NotInUse}},
         {Ten, Evening},
         {{Ten, 1000, NotInUse}, {Evening, 1815, 30}}},
        {"old values are all taken before any slot is written",
         {{Noon, 1300, 0}, {Nine, 1000, 60}},
         {Nine, Noon},
         {{Nine, 1000, 60}, {Noon, 1300, 0}}},
        {"letter case does not matter",
         {{Nine, 1100, 60}},
         {" 09:00 AM    ,NINE,60,"},
         {{" 09:00 AM    ,NINE,60,", 1100, 60}}},
        {"deleting the last event empties every slot", {{Nine, 1100, 60}}, {}, {}},
        {"lines from the old slots only", {{Nine, 1100, 60}}, {Nine, Ten}, {{Nine, 1100, 60}, {Ten, 1000, 0}}},
        {"a line that does not read back is kept but never chosen",
         {},
         {"08:30 PM    ,a,b,c,0,", Ten},
         {{"08:30 PM    ,a,b,c,0,", NotInUse, NotInUse}, {Ten, 1000, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EventTable table = tableOf(row.before);
        table.CurrentEvent = 2;
        // Stale values past EventCount are not old events.
        if (row.before.size() < MaxEvents) {
            table.EventLines[MaxEvents] = Evening;
            table.EventTimes[MaxEvents] = 2300;
            table.EventRepeats[MaxEvents] = 5;
        }
        RebuildTable(table, row.list);
        EXPECT_EQ(slotsOf(table), padded(row.after));
        EXPECT_EQ(table.EventCount, static_cast<int>(row.list.size()));
        EXPECT_EQ(table.CurrentEvent, 2);
    }
}

TEST(RebuildTable, AnEventDeletedAndAddedAgainStartsFresh) {
    EventTable table = tableOf({{Nine, 1100, 60}, {Ten, 1000, NotInUse}});
    RebuildTable(table, {Ten});
    RebuildTable(table, {Nine, Ten});
    EXPECT_EQ(slotsOf(table), padded({{Nine, 900, 60}, {Ten, 1000, NotInUse}}));
}

TEST(RebuildTable, ReportsALineThatDoesNotReadBack) {
    EventTable table;
    const std::vector<std::string> errors = RebuildTable(table, {"08:30 PM    ,a,b,c,0,"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'b' is not a valid integer value"), std::string::npos);
}

TEST(EventList, SortsByTheWholeLineIgnoringCase) {
    EventTable table = tableOf({{"12:30 PM    ,d,0,", 1230, 0},
                                {" 11:45 AM    ,a,0,", 1145, 0},
                                {"01:00 PM    ,c,0,", 1300, 0},
                                {" 12:15 AM    ,b,0,", 15, 0}});
    ScheduleEditor editor(table);
    editor.fillFromTable();
    EXPECT_EQ(editor.lines(), (std::vector<std::string>{" 11:45 AM    ,a,0,", " 12:15 AM    ,b,0,", "01:00 PM    ,c,0,",
                                                        "12:30 PM    ,d,0,"}));
    editor.insertLine(" 11:45 AM    ,B,0,");
    editor.insertLine(" 11:45 AM    ,A,0,x");
    EXPECT_EQ(editor.lines()[0], " 11:45 AM    ,a,0,");
    EXPECT_EQ(editor.lines()[1], " 11:45 AM    ,A,0,x");
    EXPECT_EQ(editor.lines()[2], " 11:45 AM    ,B,0,");
}

TEST(EventList, DropsADuplicateAndATwentyFifthLine) {
    EventTable table;
    ScheduleEditor editor(table);
    struct Row {
        const char* name;
        int filled;
        std::string line;
        bool added;
    } rows[] = {
        {"a new line", 1, Ten, true},
        {"the same line", 1, Nine, false},
        {"the same line in other letter case", 1, " 09:00 am    ,NINE,60,", false},
        {"the 24th line", 23, Ten, true},
        {"a 25th line", 24, Ten, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        while (editor.lines().size() > 0)
            editor.removeLine(editor.lines().front());
        editor.insertLine(Nine);
        for (int i = 1; i < row.filled; ++i)
            editor.insertLine("11:" + std::to_string(10 + i) + " PM    ,x,0,");
        EXPECT_EQ(editor.addLine(row.line), row.added);
        EXPECT_EQ(editor.lines().size(), static_cast<std::size_t>(row.filled + (row.added ? 1 : 0)));
    }
}

TEST(EventList, RemovesTheFirstEqualEntryIgnoringCase) {
    EventTable table = tableOf({{Nine, 900, 60}, {Ten, 1000, 0}});
    ScheduleEditor editor(table);
    editor.fillFromTable();
    EXPECT_TRUE(editor.removeLine(" 10:00 AM    ,TEN,0,"));
    EXPECT_EQ(editor.lines(), std::vector<std::string>{Nine});
    EXPECT_FALSE(editor.removeLine(Ten));
}

TEST(ScheduleEditor, DoAddWritesTheNoteAndPutsTheLineIn) {
    TempDir dir;
    EventTable table;
    table.StartDir = dir.path();
    ScheduleEditor editor(table);
    ASSERT_EQ(editor.DoAdd({8, 30, "", 0, "", ""}, "first\nsecond", june19()), std::nullopt);
    EXPECT_EQ(editor.MemoFile, "6190830.txt");
    EXPECT_EQ(dir.read("6190830.txt"), "first\r\nsecond");
    EXPECT_EQ(editor.lines(), std::vector<std::string>{" 08:30 AM    ,,0,[6190830.txt]"});

    // A second note at the same time gets the next name.
    editor.MemoFile.clear();
    ASSERT_EQ(editor.DoAdd({8, 30, "", 0, "x", ""}, "other", june19()), std::nullopt);
    EXPECT_EQ(editor.MemoFile, "6200830.txt");
    EXPECT_EQ(dir.read("6200830.txt"), "other");

    // An update keeps the note's file whatever its time now is, and replaces its text.
    editor.MemoFile = "6190830.txt";
    ASSERT_EQ(editor.DoAdd({14, 0, "", 0, "", ""}, "changed", june19()), std::nullopt);
    EXPECT_EQ(dir.read("6190830.txt"), "changed");
    EXPECT_EQ(editor.lines().back(), "02:00 PM    ,,0,[6190830.txt]");

    // Without a note the line carries no reference and no file is made.
    editor.MemoFile.clear();
    ASSERT_EQ(editor.DoAdd({15, 0, "prog", 0, "p", ""}, "", june19()), std::nullopt);
    EXPECT_EQ(editor.lines().back(), "03:00 PM    ,prog,0,p");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ScheduleEditor, DoAddStopsWhenTheNoteCannotBeWritten) {
    TempDir dir;
    EventTable table;
    table.StartDir = dir.path() + "/missing";
    ScheduleEditor editor(table);
    const std::optional<std::string> error = editor.DoAdd({8, 30, "", 0, "", ""}, "note", june19());
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("6190830.txt"), std::string::npos);
    EXPECT_TRUE(editor.lines().empty());
}

TEST(ScheduleEditor, ReadsAndDeletesTheShownNote) {
    TempDir dir;
    EventTable table;
    table.StartDir = dir.path();
    std::ofstream(fs::path(dir.path()) / "6190830.txt", std::ios::binary) << "a\r\nb";
    ScheduleEditor editor(table);
    editor.MemoFile = "6190830.txt";
    std::string error;
    EXPECT_EQ(editor.readNote(&error), "a\nb");
    editor.deleteNoteFile();
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "6190830.txt"));
    EXPECT_EQ(editor.readNote(&error), "");
    editor.deleteNoteFile(); // already gone: no matter
}

TEST(ScheduleEditor, ANoteKeepsItsBytesUnlessItsTextChanges) {
    TempDir dir;
    EventTable table;
    table.StartDir = dir.path();
    const fs::path note = fs::path(dir.path()) / "6190830.txt";
    struct Row {
        const char* name;
        std::string bytes;
        std::string edit; // appended to the text; empty: the text stays
        std::string written;
    } rows[] = {
        {"Latin-1, unchanged", "caf\xe9\nbar", "", "caf\xe9\nbar"},
        {"Latin-1, changed", "caf\xe9\nbar", "!", "caf\xe9\r\nbar!"},
        {"Latin-1, a character beyond it typed", "caf\xe9", "\xe2\x82\xac", "caf\xc3\xa9\xe2\x82\xac"},
        {"UTF-8 with LF line ends, unchanged", "caf\xc3\xa9\nbar", "", "caf\xc3\xa9\nbar"},
        {"UTF-8, changed", "caf\xc3\xa9", "!", "caf\xc3\xa9!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(note, std::ios::binary) << row.bytes;
        ScheduleEditor editor(table);
        editor.MemoFile = "6190830.txt";
        std::string error;
        const std::optional<std::string> text = editor.readNote(&error);
        ASSERT_TRUE(text) << error;
        // An update that changes only the repeat, or the text as well.
        ASSERT_EQ(editor.DoAdd({8, 30, "", 15, "", ""}, *text + row.edit, june19()), std::nullopt);
        EXPECT_EQ(dir.read("6190830.txt"), row.written);
    }
}

TEST(ScheduleEditor, DoAddToAFullListSaysSoAndWritesNoNote) {
    TempDir dir;
    EventTable table;
    table.StartDir = dir.path();
    ScheduleEditor editor(table);
    for (int minute = 10; minute < 34; ++minute)
        editor.insertLine("11:" + std::to_string(minute) + " PM    ,x,0,");
    EXPECT_EQ(editor.DoAdd({8, 30, "", 0, "", ""}, "note", june19()),
              "The schedule is full (24 events): delete one before adding another.");
    EXPECT_EQ(editor.lines().size(), 24u);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ScheduleEditor, WritesTheScheduleFromTheList) {
    TempDir dir;
    EventTable table;
    table.StartDir = dir.path();
    table.CfgFile = dir.path() + "/Zeptora.cfg";
    table.ReservedLine = "kept";
    table.ChimeOn = true;
    ScheduleEditor editor(table);
    editor.insertLine(Noon);
    editor.insertLine(Nine);
    std::string error;
    ASSERT_TRUE(editor.WriteCfgFile(&error)) << error;
    EXPECT_EQ(dir.read("Zeptora.cfg"), "kept\r\n1\r\n" + Nine + "\r\n" + Noon + "\r\n");
}
