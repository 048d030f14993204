/*
 * Checks how a list of schedule lines becomes the event table, and how ScheduleEditor changes that
 * list and everything kept in step with it. The first tests call RebuildTable and the list
 * functions directly. The Editing tests load lines into a table, let the editor list them, then
 * add, update or remove an event and compare the list, the table, the schedule file and the note
 * files. An applied change reaches all of them, while a stopped one must leave them as they were.
 * A test that depends on an event's note calls show() first, because the editor works with the
 * note it last showed.
 */
#include "ScheduleEditor.h"

#include "FakeClock.h"
#include "FakeDesktop.h"
#include "Firing.h"
#include "ScheduleFile.h"
#include "TableSlots.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace zeptora;
namespace fs = std::filesystem;

namespace {

// One table slot without its number. The state defaults to InUse so that the rows below spell out
// only the exceptions.
struct Slot {
    std::string line;
    int time;
    int repeat;
    SlotState state = SlotState::InUse;

    // Compares all four members, the line with its letter case, so a rebuilt slot must also have
    // taken over the spelling of the new list.
    friend bool operator==(const Slot&, const Slot&) = default;
    // GoogleTest prints a slot through this when a comparison fails.
    friend std::ostream& operator<<(std::ostream& out, const Slot& slot) {
        return out << '"' << slot.line << "\" " << slot.time << ' ' << slot.repeat << " state "
                   << static_cast<int>(slot.state);
    }
};

// A table holding slots in slots 1, 2, ...
EventTable tableOf(const std::vector<Slot>& slots) {
    // The number is the size before the append plus one, so the first slot gets 0 + 1 = 1. Slot 0
    // is left alone, as the table's entries count from 1.
    std::vector<testsupport::Slot> numbered;
    for (const Slot& slot : slots)
        numbered.push_back({static_cast<int>(numbered.size()) + 1, slot.line, slot.time, slot.repeat, slot.state});
    return testsupport::tableWith(numbered);
}

// Reads every slot and not just the first EventCount, so that values left behind in slots no
// longer used show up in a comparison.
std::vector<Slot> slotsOf(const EventTable& table) {
    std::vector<Slot> slots;
    for (int slot = 1; slot <= MaxEvents; ++slot)
        slots.push_back(
            {table.EventLines[slot], table.EventTimes[slot], table.EventRepeats[slot], table.EventStates[slot]});
    return slots;
}

// The expected 24 slots: the given ones, then slots not in use.
std::vector<Slot> padded(std::vector<Slot> slots) {
    // resize only appends here, as no row lists more than MaxEvents slots. A longer list would be
    // cut.
    slots.resize(MaxEvents, Slot{"", NotInUse, NotInUse, SlotState::Unused});
    return slots;
}

// A line holds the time, the program, the repeat in minutes and the parameters. Morning times
// start with a blank, which sorts before a digit, so a plain text order puts the morning first.
// Tables hold the time as hour * 100 + minute: 900 for this line, 1815 for Evening.
const std::string Nine = " 09:00 AM    ,nine,60,";
const std::string Ten = " 10:00 AM    ,ten,0,";
const std::string Noon = "12:00 PM    ,noon,0,";
const std::string Evening = "06:15 PM    ,evening,30,x";

} // namespace

TEST(RebuildTable, KeepsTheStateOfSurvivingEvents) {
    // before fills the table, list is what it is rebuilt from, and after names the slots expected
    // in use. A time that differs from its line, such as 1100 for a line saying 09:00, is an event
    // that has moved on. Ten with a repeat of 60 although its line says 0 shows that the repeat is
    // also taken from the old slot and not read again.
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
         {{Nine, 900, 60}, {Ten, 1000, 0, SlotState::Retired}},
         {Ten, Evening},
         {{Ten, 1000, 0, SlotState::Retired}, {Evening, 1815, 30}}},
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
         {{"08:30 PM    ,a,b,c,0,", NotInUse, NotInUse, SlotState::Unreadable}, {Ten, 1000, 0}}},
        {"an unreadable line kept stays unreadable",
         {{"08:30 PM    ,a,b,c,0,", NotInUse, NotInUse, SlotState::Unreadable}},
         {"08:30 PM    ,a,b,c,0,", Ten},
         {{"08:30 PM    ,a,b,c,0,", NotInUse, NotInUse, SlotState::Unreadable}, {Ten, 1000, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EventTable table = tableOf(row.before);
        // A rebuild must leave this number alone, even when the new list has fewer than two
        // events.
        table.CurrentEvent = 2;
        // Stale values past EventCount are not old events.
        if (row.before.size() < MaxEvents) {
            // Evening is a new event in one of the rows and expected there as 1815 with repeat 30.
            // A search running past EventCount would find this slot and give 2300 with repeat 5
            // instead.
            table.fillSlot(MaxEvents, Evening, 2300, 5);
        }
        (void)RebuildTable(table, row.list);
        // Padding makes the comparison cover the slots behind the list, so the stale one filled
        // above must have been emptied.
        EXPECT_EQ(slotsOf(table), padded(row.after));
        EXPECT_EQ(table.EventCount, static_cast<int>(row.list.size()));
        EXPECT_EQ(table.CurrentEvent, 2);
    }
}

// The first rebuild drops Nine and with it the time 1100, so the second has only the text to go by
// and sets 900. Ten is in both lists and stays retired throughout.
TEST(RebuildTable, AnEventDeletedAndAddedAgainStartsFresh) {
    EventTable table = tableOf({{Nine, 1100, 60}, {Ten, 1000, 0, SlotState::Retired}});
    (void)RebuildTable(table, {Ten});
    (void)RebuildTable(table, {Nine, Ten});
    EXPECT_EQ(slotsOf(table), padded({{Nine, 900, 60}, {Ten, 1000, 0, SlotState::Retired}}));
}

TEST(RebuildTable, ReportsALineThatDoesNotReadBack) {
    EventTable table;
    // The third field is the repeat. In this line that is "b", because the extra commas push the
    // number to a later place.
    const std::vector<std::string> errors = RebuildTable(table, {"08:30 PM    ,a,b,c,0,"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'b' is not a valid integer value"), std::string::npos);
}

// The order is that of the text and not of the clock: "12:30 PM" comes after "01:00 PM", and 12:15
// AM after 11:45 AM.
TEST(EventList, SortsByTheWholeLineIgnoringCase) {
    EventTable table = tableOf({{"12:30 PM    ,d,0,", 1230, 0},
                                {" 11:45 AM    ,a,0,", 1145, 0},
                                {"01:00 PM    ,c,0,", 1300, 0},
                                {" 12:15 AM    ,b,0,", 15, 0}});
    const testsupport::FakeClock clock;
    ScheduleFile file;
    ScheduleEditor editor(table, file, clock);
    editor.fillFromTable();
    EXPECT_EQ(editor.lines(), (std::vector<std::string>{" 11:45 AM    ,a,0,", " 12:15 AM    ,b,0,", "01:00 PM    ,c,0,",
                                                        "12:30 PM    ,d,0,"}));
    // By character code both capitals would come before "a". Ignoring case, the line with "a" is
    // the beginning of the one with "A" and an "x" at its end, so the shorter goes first, and "B"
    // follows them.
    editor.insertLine(" 11:45 AM    ,B,0,");
    editor.insertLine(" 11:45 AM    ,A,0,x");
    EXPECT_EQ(editor.lines()[0], " 11:45 AM    ,a,0,");
    EXPECT_EQ(editor.lines()[1], " 11:45 AM    ,A,0,x");
    EXPECT_EQ(editor.lines()[2], " 11:45 AM    ,B,0,");
}

TEST(EventList, DropsADuplicateAndATwentyFifthLine) {
    EventTable table;
    const testsupport::FakeClock clock;
    ScheduleFile file;
    ScheduleEditor editor(table, file, clock);
    // filled is the number of lines listed before the attempt, Nine included.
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
        // The rows share one editor, so each starts by emptying its list.
        while (editor.lines().size() > 0)
            editor.removeLine(editor.lines().front());
        editor.insertLine(Nine);
        // The minutes run from 11 to at most 33 for a list of 24, so they stay two digits long and
        // no filler equals another or the line under test.
        for (int i = 1; i < row.filled; ++i)
            editor.insertLine("11:" + std::to_string(10 + i) + " PM    ,x,0,");
        // addLine tells whether the line went in. The size is checked as well, so a refused line
        // must not have pushed out another.
        EXPECT_EQ(editor.addLine(row.line), row.added);
        EXPECT_EQ(editor.lines().size(), static_cast<std::size_t>(row.filled + (row.added ? 1 : 0)));
    }
}

TEST(EventList, RemovesTheFirstEqualEntryIgnoringCase) {
    EventTable table = tableOf({{Nine, 900, 60}, {Ten, 1000, 0}});
    const testsupport::FakeClock clock;
    ScheduleFile file;
    ScheduleEditor editor(table, file, clock);
    editor.fillFromTable();
    // The entry is found although its case differs. Asking again for Ten then fails, which shows
    // that the entry itself was removed.
    EXPECT_TRUE(editor.removeLine(" 10:00 AM    ,TEN,0,"));
    EXPECT_EQ(editor.lines(), std::vector<std::string>{Nine});
    EXPECT_FALSE(editor.removeLine(Ten));
}

namespace {

// A note event has no program here and ends in the name of its note file in brackets. The name is
// made of month, day and time: 6, 19 and 1000 for 19 June at 10:00.
const std::string NoteAtTen = " 10:00 AM    ,,0,[6191000.txt]";

// Minutes 10 to 33 make 24 lines. They are generated in sorted order, so the list and the table
// keep them as they stand here.
std::vector<std::string> twentyFourEvents() {
    std::vector<std::string> lines;
    for (int minute = 10; minute < 34; ++minute)
        lines.push_back("11:" + std::to_string(minute) + " PM    ,x,0,");
    return lines;
}

// The bytes of a schedule file with the reserved line "kept".
std::string cfgBytes(bool chime, const std::vector<std::string>& lines) {
    std::string bytes = std::string("kept\r\n") + (chime ? "1" : "0") + "\r\n";
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// The first value is the chime setting and the second tells whether New mode is on.
constexpr EditContext InSetupMode{false, false};
constexpr EditContext InNewMode{false, true};

// The editor of a table whose files live in a fresh folder, on 19 June 2026 at 08:30.
class Editing : public ::testing::Test {
protected:
    Editing() {
        m_table.StartDir = m_dir.path();
        m_table.CfgFile = m_dir.file(CfgFileName);
        m_table.ReservedLine = "kept";
        // A new note for 08:30 is therefore named 6190830.txt.
        m_clock.m_now = {2026, 6, 19, 8, 30, 15};
    }

    // The table holding lines with entry currentEvent current, as the dialog opens on it.
    void load(const std::vector<std::string>& lines, int currentEvent = 1) {
        (void)RebuildTable(m_table, lines);
        // Set after the rebuild, which does not touch it. Entries count from 1 here, while the
        // editor's rows count from 0.
        m_table.CurrentEvent = currentEvent;
        m_editor.fillFromTable();
    }
    // Compares with letter case. For a line not listed the result is the size of the list, a row
    // past its end.
    [[nodiscard]] int rowOf(const std::string& line) const {
        const auto& lines = m_editor.lines();
        return static_cast<int>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
    // Stops at EventCount, so it gives the events the table counts, unreadable lines among them.
    [[nodiscard]] std::vector<std::string> tableLines() const {
        std::vector<std::string> lines;
        for (int slot = 1; slot <= m_table.EventCount; ++slot)
            lines.push_back(m_table.EventLines[slot]);
        return lines;
    }
    [[nodiscard]] bool exists(const std::string& name) const { return fs::exists(m_dir.file(name)); }
    // The names of the note files in the folder, sorted.
    [[nodiscard]] std::vector<std::string> noteFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            if (entry.path().extension() == ".txt")
                names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to compare them
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file replaced by a save gets a new inode, so an equal number before and after shows that
    // it was left alone. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    [[nodiscard]] ino_t inode(const std::string& name) const {
        struct stat status {};
        EXPECT_EQ(::stat(m_dir.file(name).c_str(), &status), 0) << name;
        return status.st_ino;
    }

    coretest::TempFolder m_dir;
    EventTable m_table;
    ScheduleFile m_file;
    testsupport::FakeClock m_clock;
    // Declared last because it works on the table, file and clock above, which must be built
    // before it and outlive it.
    ScheduleEditor m_editor{m_table, m_file, m_clock};
};

} // namespace

TEST_F(Editing, AddWritesTheNoteInAFileOfItsOwnAndUpdateKeepsThatFile) {
    load({});
    ASSERT_EQ(m_editor.add({8, 30, "", 0, "", ""}, "first\nsecond", InSetupMode).result, EditResult::Applied);
    // The text has plain line feeds in the editor and carriage return plus line feed in the file.
    // show() below turns them back.
    EXPECT_EQ(m_dir.read("6190830.txt"), "first\r\nsecond");
    EXPECT_EQ(m_editor.lines(), std::vector<std::string>{" 08:30 AM    ,,0,[6190830.txt]"});

    // A second note at the same time gets the next name.
    ASSERT_EQ(m_editor.add({8, 30, "", 0, "x", ""}, "other", InSetupMode).result, EditResult::Applied);
    // 6190830.txt is taken, so the day part goes up by one until a name is free.
    EXPECT_EQ(m_dir.read("6200830.txt"), "other");
    // The "x" line comes first because letters are compared as capitals: "X" has code 88 and "["
    // 91, whereas a small "x" would have 120.
    EXPECT_EQ(m_editor.lines(),
              (std::vector<std::string>{" 08:30 AM    ,,0,x[6200830.txt]", " 08:30 AM    ,,0,[6190830.txt]"}));

    // An update keeps the note's file whatever its time now is, and replaces its text.
    const int first = rowOf(" 08:30 AM    ,,0,[6190830.txt]");
    ASSERT_EQ(m_editor.show(first, false).note, "first\nsecond");
    // The event moves from 08:30 to 14:00, yet the name still says 0830. The name only has to be
    // unique and is not read as a time.
    ASSERT_EQ(m_editor.update(first, {14, 0, "", 0, "", ""}, "changed", InSetupMode).result, EditResult::Applied);
    EXPECT_EQ(m_dir.read("6190830.txt"), "changed");
    EXPECT_EQ(m_editor.lines().back(), "02:00 PM    ,,0,[6190830.txt]");

    // Without a note the line carries no reference and no file is made.
    ASSERT_EQ(m_editor.add({15, 0, "prog", 0, "p", ""}, "", InSetupMode).result, EditResult::Applied);
    EXPECT_EQ(m_editor.lines().back(), "03:00 PM    ,prog,0,p");
    EXPECT_EQ(noteFiles(), (std::vector<std::string>{"6190830.txt", "6200830.txt"}));
}

TEST_F(Editing, EachChangeSavesTheListRebuildsTheTableAndShowsEntryCurrentEvent) {
    const std::string NineEveryHalfHour = " 09:00 AM    ,nine,30,";
    // Each change starts from Nine and Noon with entry 2 current, and shownRow is where entry 2 is
    // then found. After Add that is Ten in row 1. After Delete there is a single line left and row
    // 0 is shown.
    struct Row {
        const char* name;
        std::function<EditOutcome(ScheduleEditor&, const EditContext&)> change;
        std::vector<std::string> listed;
        int shownRow;
        bool clearsNote;
    } rows[] = {
        {"Add",
         [](ScheduleEditor& editor, const EditContext& context) {
             return editor.add({10, 0, "ten", 0, "", ""}, "", context);
         },
         {Nine, Ten, Noon},
         1,
         false},
        {"Add of a line already listed: dropped, the file written all the same",
         [](ScheduleEditor& editor, const EditContext& context) {
             // "NOON" gives the same line as Noon except for its case, so the list does not grow.
             return editor.add({12, 0, "NOON", 0, "", ""}, "", context);
         },
         {Nine, Noon},
         1,
         false},
        {"Update",
         [](ScheduleEditor& editor, const EditContext& context) {
             return editor.update(0, {9, 0, "nine", 30, "", ""}, "", context);
         },
         {NineEveryHalfHour, Noon},
         1,
         false},
        {"Delete",
         [](ScheduleEditor& editor, const EditContext& context) { return editor.remove(0, context); },
         {Noon},
         0,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load({Nine, Noon}, 2);
        // The chime is on in this context only, so finding "1" in the file and ChimeOn in the
        // table shows that the setting travels with the change.
        const EditOutcome outcome = row.change(m_editor, {true, false});
        EXPECT_EQ(outcome.result, EditResult::Applied);
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_TRUE(outcome.prodClock);
        EXPECT_EQ(outcome.clearNote, row.clearsNote);
        EXPECT_EQ(m_editor.lines(), row.listed);
        // The file, the list and the table are compared with the same lines, in the same order.
        EXPECT_EQ(m_dir.read(CfgFileName), cfgBytes(true, row.listed));
        EXPECT_TRUE(m_table.ChimeOn);
        EXPECT_EQ(tableLines(), row.listed);
        EXPECT_EQ(m_table.CurrentEvent, 2);
        // Entry CurrentEvent is shown again, or the first when the list has no such entry.
        ASSERT_TRUE(outcome.shown);
        EXPECT_EQ(outcome.shown->row, row.shownRow);
        ASSERT_TRUE(outcome.shown->view);
        EXPECT_EQ(outcome.shown->view->program,
                  readEventView(row.listed[static_cast<std::size_t>(row.shownRow)]).program);
        EXPECT_FALSE(outcome.shown->newMode);
    }
}

TEST_F(Editing, NewModeLastsAndDeletingTheLastEventStartsIt) {
    load({Nine});
    // The added event has no note and would open on the Run page in Setup mode. The Note page
    // therefore comes from New mode.
    const EditOutcome added = m_editor.add({10, 0, "ten", 0, "", ""}, "", {false, true});
    ASSERT_TRUE(added.shown);
    EXPECT_TRUE(added.shown->newMode);
    EXPECT_EQ(added.shown->page, SetupPage::Note);

    load({Nine});
    // The context asks for Setup mode, but with no event left there is nothing to set up. The
    // outcome carries row -1, no view and New mode.
    const EditOutcome removed = m_editor.remove(0, InSetupMode);
    ASSERT_TRUE(removed.shown);
    EXPECT_TRUE(removed.shown->newMode);
    EXPECT_EQ(removed.shown->row, -1);
    EXPECT_FALSE(removed.shown->view);
    EXPECT_EQ(removed.shown->page, SetupPage::Note);
    EXPECT_EQ(m_table.EventCount, 0);
    // An empty schedule is still written, as the reserved line and the chime flag alone.
    EXPECT_EQ(m_dir.read(CfgFileName), cfgBytes(false, {}));
}

TEST_F(Editing, NothingToDoChangesNothing) {
    // An event needs a program or a note, so parameters alone are ignored like a row that does not
    // exist. Ignored differs from Stopped in that there is no message.
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        std::function<EditOutcome(ScheduleEditor&)> change;
    } rows[] = {
        {"Add with parameters alone",
         {Nine},
         [](ScheduleEditor& editor) {
             return editor.add({10, 0, "", 0, "only parameters", ""}, "", InSetupMode);
         }},
        {"Update with no entry selected",
         {},
         [](ScheduleEditor& editor) {
             return editor.update(-1, {10, 0, "ten", 0, "", ""}, "", InSetupMode);
         }},
        {"Delete with no entry selected", {}, [](ScheduleEditor& editor) { return editor.remove(-1, InSetupMode); }},
        {"Delete of a row past the list", {Nine}, [](ScheduleEditor& editor) { return editor.remove(1, InSetupMode); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load(row.lines);
        const EditOutcome outcome = row.change(m_editor);
        EXPECT_EQ(outcome.result, EditResult::Ignored);
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_FALSE(outcome.shown);
        EXPECT_FALSE(outcome.prodClock);
        EXPECT_EQ(m_editor.lines(), row.lines);
        // Even the rewriting of an unchanged list counts as a change here, so the file must not
        // have been created at all.
        EXPECT_FALSE(exists(CfgFileName));
    }
}

TEST_F(Editing, ANoteThatCannotBeWrittenStopsTheChangeAndUpdatePutsTheLineBack) {
    struct Row {
        const char* name;
        bool newMode;
        std::function<EditOutcome(ScheduleEditor&)> change;
    } rows[] = {
        {"Add", true,
         [](ScheduleEditor& editor) {
             return editor.add({10, 0, "", 0, "", ""}, "note", {false, true});
         }},
        {"Update to another time", false,
         [](ScheduleEditor& editor) {
             return editor.update(0, {11, 0, "", 0, "", ""}, "more", InSetupMode);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load({NoteAtTen});
        // Only the notes go to the missing folder. CfgFile still points to a folder that can be
        // written, so its absence at the end shows that the editor gave up before it came to the
        // schedule.
        m_table.StartDir = m_dir.file("missing");
        // A note file that is missing is not an error when shown, so the one message checked below
        // comes from the write.
        ASSERT_TRUE(m_editor.show(0, row.newMode).messages.empty());
        const EditOutcome outcome = row.change(m_editor);
        EXPECT_EQ(outcome.result, EditResult::Stopped);
        ASSERT_EQ(outcome.messages.size(), 1u);
        // rfind with position 0 tests for a beginning only, as the reason after the colon is the
        // system's. Both changes name the same file: Add makes the name from the day and 10:00,
        // and Update to 11:00 keeps the one its line has.
        EXPECT_EQ(outcome.messages[0].rfind(
                      "The note file \"" + m_dir.file("missing/6191000.txt") + "\" could not be written: ", 0),
                  0u)
            << outcome.messages[0];
        EXPECT_FALSE(outcome.shown);
        EXPECT_FALSE(outcome.prodClock);
        // Update takes its old line out before it writes the note, so this holds only if the line
        // is put back on failure.
        EXPECT_EQ(m_editor.lines(), std::vector<std::string>{NoteAtTen});
        EXPECT_EQ(tableLines(), std::vector<std::string>{NoteAtTen});
        EXPECT_FALSE(exists(CfgFileName));
    }
}

TEST_F(Editing, AddingToAFullScheduleSaysSoAndWritesNoNote) {
    const std::vector<std::string> full = twentyFourEvents();
    load(full);
    // The limit has to be checked before the note is written, or a refused event would leave a
    // file that no line names.
    const EditOutcome outcome = m_editor.add({8, 30, "", 0, "", ""}, "note", {false, true});
    EXPECT_EQ(outcome.result, EditResult::Stopped);
    EXPECT_EQ(outcome.messages,
              std::vector<std::string>{"The schedule is full (24 events): delete one before adding another."});
    EXPECT_FALSE(outcome.prodClock);
    EXPECT_EQ(m_editor.lines().size(), 24u);
    EXPECT_TRUE(noteFiles().empty());
    EXPECT_FALSE(exists(CfgFileName));

    // An update takes its line out first, so a full schedule takes it back.
    const EditOutcome updated = m_editor.update(0, {8, 30, "", 0, "", ""}, "note", InSetupMode);
    EXPECT_EQ(updated.result, EditResult::Applied);
    // The replaced line had no note, so a file is made for it here, named after the new time.
    EXPECT_EQ(m_editor.lines().front(), " 08:30 AM    ,,0,[6190830.txt]");
    EXPECT_EQ(m_editor.lines().size(), 24u);
}

TEST_F(Editing, AScheduleFileThatCannotBeWrittenIsToldAndTheChangeIsUndone) {
    // The two ways to fail differ in where they stop: in the first the write itself fails, in the
    // second the ScheduleFile refuses to try.
    struct Row {
        const char* name;
        std::function<void(EventTable&, ScheduleFile&, const coretest::TempFolder&)> breakFile;
        const char* says;
    } rows[] = {
        {"no folder",
         [](EventTable& table, ScheduleFile&, const coretest::TempFolder& dir) {
             table.CfgFile = dir.file("missing/Zeptora.cfg");
         },
         "could not be written"},
        {"unread at start-up",
         [](EventTable&, ScheduleFile& file, const coretest::TempFolder&) { file.refuseWrites("Permission denied"); },
         "is not overwritten"},
    };
    const std::string noteAtNoon = "12:00 PM    ,,0,[6191200.txt]";
    // Each change, and the note files it would leave behind.
    const struct {
        const char* name;
        std::function<EditOutcome(ScheduleEditor&)> change;
    } changes[] = {
        {"add with a note",
         [](ScheduleEditor& editor) {
             return editor.add({8, 30, "", 0, "", ""}, "new", InNewMode);
         }},
        {"update of a note",
         [](ScheduleEditor& editor) {
             (void)editor.show(1, false);
             // The change from "old" to "changed" is written before the schedule, so undoing it
             // means bringing back the earlier bytes.
             return editor.update(1, {12, 5, "", 0, "", ""}, "changed", InSetupMode);
         }},
        {"delete of a note event",
         [](ScheduleEditor& editor) {
             (void)editor.show(1, false);
             return editor.remove(1, InSetupMode);
         }},
    };
    for (const Row& row : rows) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(row.name) + ", " + change.name);
            m_dir.clear();
            // A fresh object forgets the refusal set by an earlier round, just as the new table
            // below forgets the broken path.
            m_file = ScheduleFile();
            m_table = EventTable();
            m_table.StartDir = m_dir.path();
            m_table.CfgFile = m_dir.file(CfgFileName);
            m_dir.write("6191200.txt", "old");
            load({Nine, noteAtNoon});
            // The line says 09:00. An undo that merely rebuilt the table from the text would set
            // 900, so this value shows that the running state comes back too.
            m_table.EventTimes[1] = 1000; // moved on by its repeat
            // Comes after the loading, so that the schedule is in place and only the save of the
            // change can fail.
            row.breakFile(m_table, m_file, m_dir);
            const EditOutcome outcome = change.change(m_editor);
            EXPECT_EQ(outcome.result, EditResult::Stopped);
            ASSERT_EQ(outcome.messages.size(), 1u);
            EXPECT_NE(outcome.messages[0].find(m_table.CfgFile), std::string::npos) << outcome.messages[0];
            EXPECT_NE(outcome.messages[0].find(row.says), std::string::npos) << outcome.messages[0];
            EXPECT_FALSE(outcome.shown);
            EXPECT_FALSE(outcome.prodClock);
            EXPECT_EQ(m_editor.lines(), (std::vector<std::string>{Nine, noteAtNoon}));
            EXPECT_EQ(tableLines(), (std::vector<std::string>{Nine, noteAtNoon}));
            EXPECT_EQ(m_table.EventTimes[1], 1000);
            // The file made for the added note, 6190830.txt, must be gone again, and the one of
            // the deleted event must still be there.
            EXPECT_EQ(noteFiles(), std::vector<std::string>{"6191200.txt"});
            EXPECT_EQ(m_dir.read("6191200.txt"), "old");
            EXPECT_FALSE(exists(CfgFileName));
        }
    }
}

TEST_F(Editing, AFailedSaveCanBeTriedAgain) {
    m_table.CfgFile = m_dir.file("missing/Zeptora.cfg");
    load({Nine});
    // The note itself can be written, since only the schedule's folder is missing. The failed
    // attempt has to take it away again.
    ASSERT_EQ(m_editor.add({8, 30, "", 0, "", ""}, "new", InNewMode).result, EditResult::Stopped);
    m_table.CfgFile = m_dir.file(CfgFileName);
    const EditOutcome again = m_editor.add({8, 30, "", 0, "", ""}, "new", InNewMode);
    EXPECT_EQ(again.result, EditResult::Applied);
    EXPECT_EQ(m_editor.lines(), (std::vector<std::string>{" 08:30 AM    ,,0,[6190830.txt]", Nine}));
    // With a file left over from the first attempt, the second would have been named 6200830.txt.
    EXPECT_EQ(noteFiles(), std::vector<std::string>{"6190830.txt"});
    EXPECT_EQ(m_dir.read("6190830.txt"), "new");
}

TEST_F(Editing, FieldsThatWouldNotReadBackAreRefusedBeforeAnythingIsWritten) {
    // This makes 230 characters. The line adds 13 for the time field, 1 for a comma, 3 for ",0,"
    // and 13 for "[6190930.txt]", which is 260 in all.
    const std::string longProgram = "/opt/" + std::string(225, 'p');
    struct Row {
        const char* name;
        EventFields fields;
        std::string note;
        std::string message;
    } rows[] = {
        {"a comma in the program",
         {9, 30, "/home/u/bin/a,b.sh", 0, "", ""},
         "",
         "The program \"/home/u/bin/a,b.sh\" holds a comma, which would end the program in the schedule file: rename "
         "the program or its folder, or start it from a script without a comma in its path."},
        {"a line break in the parameters",
         {9, 30, "x", 0, "a\nb", ""},
         "",
         "The program and the parameters must each stay on one line."},
        {"parameters that would read back as a note",
         {9, 30, "tool", 0, "--log=[out.txt]", ""},
         "",
         "The parameters end in a bracketed \".txt\" name, which would be read back as the event's note: put a "
         "blank or another character after the \"]\"."},
        {"a line over 255 characters, its note reference counted",
         {9, 30, longProgram, 0, "", ""},
         "note",
         "The event's line would be 260 characters long, 5 more than the 255 a line of the schedule holds: shorten "
         "the program or the parameters by 5 characters."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_dir.clear();
        load({Nine});
        // Fields are checked before the first write, so neither a note nor a schedule file may
        // exist after a refusal.
        const EditOutcome outcome = m_editor.add(row.fields, row.note, InNewMode);
        EXPECT_EQ(outcome.result, EditResult::Stopped);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{row.message});
        EXPECT_EQ(m_editor.lines(), std::vector<std::string>{Nine});
        EXPECT_TRUE(noteFiles().empty());
        EXPECT_FALSE(exists(CfgFileName));
    }
    // With a note of its own, such parameters are fine: the note's reference ends the line.
    EXPECT_EQ(m_editor.add({9, 15, "tool", 0, "--log=[out.txt]", ""}, "note", InNewMode).result, EditResult::Applied);
    EXPECT_EQ(readEventView(m_editor.lines().back()).params, "--log=[out.txt]");
    // Exactly 255 characters, and a comma in the parameters, are fine.
    EventFields fits{9, 30, "/opt/" + std::string(230, 'p'), 0, "a,b", ""};
    EXPECT_EQ(m_editor.add(fits, "", InNewMode).result, EditResult::Applied);
    EXPECT_EQ(m_editor.lines().back().size(), 255u);
}

TEST_F(Editing, AScheduleEditedByHandMeanwhileIsKeptAsABackupAndTold) {
    m_dir.write(CfgFileName, cfgBytes(false, {Nine, Noon}));
    // Tells the ScheduleFile which bytes were last read. A save compares the file with them, and
    // that is how the edit made below is noticed.
    m_file.seen(cfgBytes(false, {Nine, Noon}));
    load({Nine, Noon});
    const std::string handEdit = cfgBytes(false, {Nine, Noon, Evening});
    m_dir.write(CfgFileName, handEdit);
    // The change still wins: the new file holds the editor's lines without Evening, and the hand
    // edit survives only in the backup.
    const EditOutcome outcome = m_editor.remove(0, InSetupMode);
    EXPECT_EQ(outcome.result, EditResult::Applied);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_NE(outcome.messages[0].find("was changed since Zeptora read it"), std::string::npos) << outcome.messages[0];
    EXPECT_NE(outcome.messages[0].find(m_dir.file("Zeptora.cfg.bak")), std::string::npos) << outcome.messages[0];
    EXPECT_EQ(m_dir.read("Zeptora.cfg.bak"), handEdit);
    EXPECT_EQ(m_dir.read(CfgFileName), cfgBytes(false, {Noon}));
}

TEST_F(Editing, ALineThatDoesNotReadBackIsKeptAndTold) {
    load({Nine});
    const EditOutcome outcome = m_editor.add({10, 0, "ten", 0, "1,2", ""}, "", InSetupMode);
    EXPECT_EQ(outcome.result, EditResult::Applied);
    EXPECT_TRUE(outcome.messages.empty()) << "the parameters may hold commas";

    // insertLine puts the text into the list without the checks that add() makes, so it can stand
    // for a line typed into the file by hand.
    m_editor.insertLine("08:30 PM    ,a,b,c,0,");
    // Row 0 is Nine. The remaining two lines include the unreadable one, which counts as an event
    // and is reported when the table is rebuilt.
    const EditOutcome saved = m_editor.remove(0, InSetupMode);
    ASSERT_EQ(saved.messages.size(), 1u);
    EXPECT_NE(saved.messages[0].find("'b' is not a valid integer value"), std::string::npos) << saved.messages[0];
    EXPECT_EQ(m_table.EventCount, 2);
}

TEST_F(Editing, ALineZeptoraCannotReadStaysInTheFileThroughEverySave) {
    // Five events, the second typed with a letter O for a zero.
    const std::vector<std::string> written = {" 06:00 AM    ,a,0,", " 7:3O AM    ,b,0,", " 08:00 AM    ,c,0,",
                                              " 09:00 AM    ,d,0,", "10:00 PM    ,e,0,"};
    m_dir.write(CfgFileName, cfgBytes(false, written));
    ParsedEvent event;
    const Outcome loaded = m_file.load(m_dir.path(), m_table, event);
    ASSERT_TRUE(loaded.failed());
    EXPECT_NE(loaded.message().find("line 4: ' 7:3O AM    ' is not a valid time"), std::string::npos)
        << loaded.message();
    EXPECT_EQ(m_table.EventCount, 5) << "the events after the bad line are scheduled";
    EXPECT_EQ(m_table.EventTimes[5], 2200);
    m_table.ReservedLine = "kept";
    m_editor.fillFromTable();

    // Every line stays, in the list's order.
    ASSERT_EQ(m_editor.update(rowOf(written[0]), {6, 30, "a", 0, "", ""}, "", InSetupMode).result, EditResult::Applied);
    // The bad line moves from second to fourth place because "7" sorts after "0" behind the
    // leading blank. The evening line has no blank and stays last.
    std::vector<std::string> expected = {" 06:30 AM    ,a,0,", " 08:00 AM    ,c,0,", " 09:00 AM    ,d,0,",
                                         " 7:3O AM    ,b,0,", "10:00 PM    ,e,0,"};
    EXPECT_EQ(m_dir.read(CfgFileName), cfgBytes(false, expected));
    EXPECT_EQ(tableLines(), expected);
    // Slot 4 is where the bad line now stands, so its state has moved with it.
    EXPECT_EQ(m_table.EventStates[4], SlotState::Unreadable);
    EXPECT_FALSE(exists("Zeptora.cfg.bak")) << "nothing was left out, so nothing needs keeping";

    ASSERT_EQ(m_editor.remove(rowOf(written[3]), InSetupMode).result, EditResult::Applied);
    // written[3] is the 09:00 line, which has index 2 in the new order.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(m_dir.read(CfgFileName), cfgBytes(false, expected));
}

TEST_F(Editing, ANoteKeepsItsBytesUnlessItsTextChanges) {
    // An unchanged note keeps its encoding and line ends. A changed one gets carriage return plus
    // line feed but stays Latin-1 as long as its characters fit. The euro sign does not exist in
    // Latin-1, so that note is written as UTF-8, where the single byte e9 becomes c3 a9.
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
        m_dir.write("6191000.txt", row.bytes);
        load({NoteAtTen});
        // update() needs to know the text as it was read to tell whether it changed, so the note
        // is shown first.
        const ShownEvent shown = m_editor.show(0, false);
        ASSERT_TRUE(shown.messages.empty());
        const ino_t before = inode("6191000.txt");
        // An update that changes only the repeat, or the text as well.
        ASSERT_EQ(m_editor.update(0, {10, 0, "", 15, "", ""}, shown.note + row.edit, InSetupMode).result,
                  EditResult::Applied);
        EXPECT_EQ(m_dir.read("6191000.txt"), row.written);
        if (row.edit.empty()) {
            // Equal bytes alone would not prove this, as a save could write the same text again.
            EXPECT_EQ(inode("6191000.txt"), before) << "an unchanged note is not written again";
        }
    }
}

TEST_F(Editing, DeleteRemovesTheNoteFileOnceNoLineNamesItAndAFileAlreadyGoneIsNoMatter) {
    // Two reminders of one note (the pills at nine and at five), and a note whose name holds the other's.
    const std::string alsoAtFive = "05:00 PM    ,,0,[6191000.txt]";
    // "16191000.txt" ends in "6191000.txt". A search for the bare name would take this line for a
    // second user of the note and keep the file forever.
    const std::string holdingTheName = " 11:00 AM    ,,0,[16191000.txt]";
    m_dir.write("6191000.txt", "a\r\nb");
    m_dir.write("16191000.txt", "other");
    load({NoteAtTen, holdingTheName, alsoAtFive});
    ASSERT_EQ(m_editor.show(rowOf(alsoAtFive), false).note, "a\nb");
    const EditOutcome first = m_editor.remove(rowOf(alsoAtFive), InSetupMode);
    EXPECT_EQ(first.result, EditResult::Applied);
    EXPECT_TRUE(first.clearNote);
    EXPECT_EQ(m_dir.read("6191000.txt"), "a\r\nb") << "the ten o'clock line still names it";
    ASSERT_TRUE(first.shown);
    // Entry 1 is shown after the removal. It is the ten o'clock line, so the note reappears
    // although the outcome also asks for the old text to be cleared.
    EXPECT_EQ(first.shown->note, "a\nb");

    ASSERT_EQ(m_editor.show(rowOf(NoteAtTen), false).note, "a\nb");
    const EditOutcome second = m_editor.remove(rowOf(NoteAtTen), InSetupMode);
    EXPECT_EQ(second.result, EditResult::Applied);
    // The eleven o'clock line is still listed at this point, so the names must have been compared
    // whole.
    EXPECT_FALSE(exists("6191000.txt")) << "no line names it any more";
    EXPECT_EQ(m_dir.read("16191000.txt"), "other");
    EXPECT_EQ(tableLines(), std::vector<std::string>{holdingTheName});

    // A file already gone: no message.
    fs::remove(m_dir.file("16191000.txt"));
    ASSERT_EQ(m_editor.show(0, false).note, "");
    const EditOutcome third = m_editor.remove(0, InSetupMode);
    EXPECT_EQ(third.result, EditResult::Applied);
    EXPECT_TRUE(third.messages.empty());
    EXPECT_TRUE(m_editor.lines().empty());
}

TEST_F(Editing, ShowDecidesTheModeThePageAndTheNote) {
    m_dir.write("6191000.txt", "note\r\ntext");
    // A folder under the name of a note cannot be read as a file by anyone, root included, whereas
    // taking away read permission would not stop root.
    fs::create_directory(m_dir.file("6191200.txt"));
    const std::string unreadableNote = "12:00 PM    ,,0,[6191200.txt]";
    const std::string missingNote = "01:00 PM    ,,0,[6191300.txt]";
    // The note window's limit holds here too: a huge note is not loaded whole.
    m_dir.write("6191400.txt", std::string(MaxNoteBytes + 1, 'x'));
    const std::string hugeNote = "02:00 PM    ,,0,[6191400.txt]";
    const std::string badRepeat = "05:00 PM    ,other,x5,";
    // row and newMode are what show() is asked for, and the members after them what it must
    // answer. A row outside the list falls back to the first, and an empty list turns New mode on.
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        int row;
        bool newMode;
        bool nowNewMode;
        int shownRow;
        SetupPage page;
        std::string note;
        std::vector<std::string> messages;
    } rows[] = {
        {"an empty list starts New mode", {}, -1, false, true, -1, SetupPage::Note, "", {}},
        {"New mode shows the line but not its note", {NoteAtTen}, 0, true, true, 0, SetupPage::Note, "", {}},
        {"an event without a note", {Nine}, 0, false, false, 0, SetupPage::Run, "", {}},
        {"an event with a note", {NoteAtTen}, 0, false, false, 0, SetupPage::Note, "note\ntext", {}},
        {"a note file that is missing", {missingNote}, 0, false, false, 0, SetupPage::Note, "", {}},
        {"a note file larger than a note holds",
         {hugeNote},
         0,
         false,
         false,
         0,
         SetupPage::Note,
         "",
         {"Cannot show the note \"" + m_dir.file("6191400.txt") +
          "\": Text exceeds memo capacity (a note holds at most 65536 bytes)."}},
        {"no row selected: the first", {Nine, NoteAtTen}, -1, false, false, 0, SetupPage::Run, "", {}},
        {"a row past the list: the first", {NoteAtTen, Nine}, 5, false, false, 0, SetupPage::Run, "", {}},
        {"a note file that cannot be read",
         {unreadableNote},
         0,
         false,
         false,
         0,
         SetupPage::Note,
         "",
         {"Cannot open file \"" + m_dir.file("6191200.txt") + "\". Is a directory."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load(row.lines);
        const ShownEvent shown = m_editor.show(row.row, row.newMode);
        EXPECT_EQ(shown.newMode, row.nowNewMode);
        EXPECT_EQ(shown.row, row.shownRow);
        EXPECT_EQ(shown.view.has_value(), !row.lines.empty());
        // The view is complete even when the note cannot be loaded: that adds a message and leaves
        // the note empty, but the event's own fields were converted.
        EXPECT_TRUE(shown.complete());
        EXPECT_EQ(shown.page, row.page);
        EXPECT_EQ(shown.note, row.note);
        EXPECT_EQ(shown.messages, row.messages);
    }
}

TEST_F(Editing, ShowStopsAtAFieldThatDoesNotConvertAndForgetsTheNoteShownBefore) {
    m_dir.write("A.txt", "note A");
    const std::string noteA = " 07:00 AM    ,,0,[A.txt]";
    load({noteA, "05:00 PM    ,other,x5,"});
    ASSERT_EQ(m_editor.show(0, false).note, "note A");
    // The repeat "x5" is no number. The fields before it are already in the view, so the program
    // can still be displayed, while the repeat stays without a value.
    const ShownEvent shown = m_editor.show(1, false);
    EXPECT_FALSE(shown.complete());
    EXPECT_EQ(shown.messages, std::vector<std::string>{"'x5' is not a valid integer value"});
    ASSERT_TRUE(shown.view);
    EXPECT_EQ(shown.view->program, "other");
    EXPECT_FALSE(shown.view->repeat);
    // Deleting that line leaves the note of the one shown before alone.
    ASSERT_EQ(m_editor.remove(1, InSetupMode).result, EditResult::Applied);
    EXPECT_EQ(m_dir.read("A.txt"), "note A");
}

TEST_F(Editing, ShowsEntryCurrentEventOrElseTheFirst) {
    // Pairs of an entry counted from 1 and the row expected for it. Entry 2 is row 1. Entries 3
    // and 0 lie outside a list of two and give row 0.
    for (const auto& [currentEvent, row] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 0}, {0, 0}}) {
        SCOPED_TRACE(currentEvent);
        load({Nine, Noon}, currentEvent);
        EXPECT_EQ(m_editor.showCurrentEvent(false).row, row);
    }
}

TEST_F(Editing, ANewNoteFileIsWrittenEvenUnderTheNameOfANoteReadBefore) {
    // The note read is deleted with its event; a new note of the same text, time and day gets its name.
    m_dir.write("6191000.txt", "call Ann");
    load({Nine, NoteAtTen});
    ASSERT_EQ(m_editor.show(1, false).note, "call Ann");
    const EditOutcome removed = m_editor.remove(1, InSetupMode);
    // Nine is shown after the removal and has no note, so the text read for the deleted event must
    // no longer count as the current one.
    ASSERT_EQ(removed.shown->page, SetupPage::Run);
    // The removal has deleted 6191000.txt, so its name is free again. If the new text were
    // compared with the note read earlier, it would look unchanged, the write would be skipped and
    // the line would name a file that does not exist.
    ASSERT_EQ(m_editor.add({10, 0, "", 0, "", ""}, "call Ann", InSetupMode).result, EditResult::Applied);
    EXPECT_EQ(m_editor.lines().back(), NoteAtTen);
    EXPECT_EQ(m_dir.read("6191000.txt"), "call Ann");
}
