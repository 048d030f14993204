/*
 * Exercises the schedule file's round trip: bytes are split into lines, the lines fill an
 * EventTable, and event lines are written back as bytes. The first tables of cases work on strings
 * alone, while the LoadSchedule and WriteCfg fixtures go through a temporary folder on disk. In
 * the LoadSchedule tests the order of calls matters: load() puts the path and the head lines into
 * the table and leaves the ScheduleFile knowing what it read, and a later WriteCfgFile on the same
 * object depends on both, since that knowledge decides whether the file found on disk is first
 * kept as a backup. Many expected messages are compared as whole text, so a change of wording in
 * the reader or writer shows up here.
 */
#include "ScheduleFile.h"

#include "FakeDesktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

using namespace zeptora;
using coretest::TempFolder;

namespace {

using Lines = std::vector<std::string>;

// A schedule file's bytes as the writer lays them out, with a given chime line.
std::string cfgBytes(const std::string& chime, const Lines& events) {
    std::string bytes = "reserved\r\n" + chime + "\r\n";
    for (const std::string& line : events)
        bytes += line + "\r\n";
    return bytes;
}

// Pads the minute to two digits, so 7 gives "17:07,prog7,0,". The result is a valid time only
// while index stays below 60.
std::string eventAt(int index) {
    return "17:" + std::string(index < 10 ? "0" : "") + std::to_string(index) + ",prog" + std::to_string(index) + ",0,";
}

// Counts from 1 because the table's slots do: the line made for index 5 belongs in slot 5.
Lines eventLines(int count) {
    Lines lines;
    for (int index = 1; index <= count; ++index)
        lines.push_back(eventAt(index));
    return lines;
}

// A slot as it should be after reading.
struct Loaded {
    // The text stays even when the line could not be converted; such a slot still holds what the
    // file said.
    std::string line;
    // Hour times 100 plus minute on the 24-hour clock: "05:30 PM" is 1730 and "6:00 AM" is 600. A
    // line that does not convert has NotInUse here and in repeat.
    int time;
    int repeat;
    // The default lets rows for ordinary events give three values only. A negative repeat goes
    // with Inactive, a line that does not convert with Unreadable.
    SlotState state = SlotState::InUse;
};

// Must stay in step with eventAt: index 24 gives the text "17:24,prog24,0,", so the time is 1700 +
// 24 = 1724 and the repeat is 0.
std::vector<Loaded> loadedEvents(int count) {
    std::vector<Loaded> loaded;
    for (int index = 1; index <= count; ++index)
        loaded.push_back({eventAt(index), 1700 + index, 0});
    return loaded;
}

// Checks slots 1..loaded.size() hold loaded and every slot above is not in use.
void expectSlots(const EventTable& table, const std::vector<Loaded>& loaded) {
    // Lines that did not convert count too, because they occupy a slot like the others.
    EXPECT_EQ(table.EventCount, static_cast<int>(loaded.size()));
    // Runs to the end of the table, not just to the last expected event, so that anything left in
    // a higher slot is caught.
    for (int slot = 1; slot <= MaxEvents; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        // Slots start at 1 and the vector at 0, so slot 1 is compared with loaded[0].
        const std::size_t index = static_cast<std::size_t>(slot - 1);
        const Loaded expected =
            index < loaded.size() ? loaded[index] : Loaded{"", NotInUse, NotInUse, SlotState::Unused};
        EXPECT_EQ(table.EventLines[slot], expected.line);
        EXPECT_EQ(table.EventStates[slot], expected.state);
        EXPECT_EQ(table.EventTimes[slot], expected.time);
        EXPECT_EQ(table.EventRepeats[slot], expected.repeat);
    }
}

// 20 characters of fields and 280 of filler make 300. The cut at 255 falls in the filler, so time
// and repeat survive and the shortened line can still be scheduled at 1730.
const std::string longLine = "17:30,notepad.exe,0," + std::string(280, 'x');

} // namespace

// A CR takes at most one LF directly after it along, so "a\r\n\nb" has an empty line in the middle
// while "a\r\nb" has none. An end after the last line adds no further line: "a\r\nb\r\n" gives two
// lines, and a lone "\r\n" gives one empty line.
TEST(SplitCfgLines, EndsLinesAtCrLfOrCrLfAndTheFileAtCharacter26) {
    // One character that takes two bytes in UTF-8. It shows that the limit of 255 counts
    // characters and that a cut does not fall between the two bytes.
    const std::string twoByte = "\xc3\xa9";
    struct Row {
        const char* name;
        // In the row with character 26 first, the literal is split in two because a hex escape
        // takes in all hex digits that follow: "\x1aa" would be read as one escape, not as
        // character 26 and the letter a.
        std::string bytes;
        Lines lines;
    } rows[] = {
        {"empty file", "", {}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR alone", "a\rb\r", {"a", "b"}},
        {"LF alone", "a\nb\n", {"a", "b"}},
        {"mixed ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"only one LF after a CR is skipped", "a\r\n\nb", {"a", "", "b"}},
        {"LF LF is an empty line", "a\n\nb", {"a", "", "b"}},
        {"CR CR LF is an empty line", "a\r\r\nb", {"a", "", "b"}},
        {"LF CR is an empty line", "a\n\rb", {"a", "", "b"}},
        {"no end after the last line", "a\r\nb", {"a", "b"}},
        {"a lone line end", "\r\n", {""}},
        {"character 26 ends the file", "a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
        {"character 26 first",
         "\x1a"
         "a\r\n",
         {}},
        {"cut to 255 characters", longLine + "\r\nnext", {longLine.substr(0, 255), "next"}},
        {"a cut keeps a two-byte character whole",
         std::string(254, 'a') + twoByte + twoByte + "\r\n",
         {std::string(254, 'a') + twoByte}},
        {"255 two-byte characters are not cut",
         [&] {
             // 256 characters in 512 bytes, one character over the limit. A limit counted in bytes
             // would already stop after 127 whole characters.
             std::string line;
             for (int i = 0; i < 256; ++i)
                 line += twoByte;
             return line;
         }(),
         {[&] {
             // 255 characters in 510 bytes: only the last character of the input is dropped.
             std::string line;
             for (int i = 0; i < 255; ++i)
                 line += twoByte;
             return line;
         }()}},
    };
    for (const Row& row : rows) {
        // The rows share one assertion, so the trace is what tells which row failed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(splitCfgLines(row.bytes), row.lines);
    }
}

TEST(ReadSchedule, FillsTheTableFromTheFile) {
    struct Row {
        const char* name;
        std::string bytes;
        // nullopt means that nothing is to be told. Several complaints are joined with a line feed
        // in the order of the file's lines. Lines behind the end of the events raise none, even if
        // they are too long.
        std::optional<std::string> message;
        // Only the exact text "1" turns the chime on; a blank after it is enough to leave it off,
        // and so is a file that ends before its second line.
        bool chimeOn;
        // Checked whether or not a message is expected, because a complaint does not empty the
        // table. The time is the text before the first comma, so "notepad.exe" without a comma has
        // the time ''. In a message that text is cut to 12 characters: "half past five pm" becomes
        // 'half past fi'.
        std::vector<Loaded> slots;
    } rows[] = {
        {"chime line 1 turns the chime on", cfgBytes("1", {}), std::nullopt, true, {}},
        {"chime line 1 and a blank leaves it off", cfgBytes("1 ", {}), std::nullopt, false, {}},
        {"chime line on leaves it off", cfgBytes("on", {}), std::nullopt, false, {}},
        {"chime line true leaves it off", cfgBytes("true", {}), std::nullopt, false, {}},
        {"chime line 0", cfgBytes("0", {"17:30,a,0,"}), std::nullopt, false, {{"17:30,a,0,", 1730, 0}}},
        {"only the reserved line", "reserved\r\n", std::nullopt, false, {}},
        {"no line end at all", "reserved", std::nullopt, false, {}},
        {"an empty file", "", std::nullopt, false, {}},
        {"the editor's morning line",
         cfgBytes("0", {" 09:15 AM    ,notepad.exe,0,"}),
         std::nullopt,
         false,
         {{" 09:15 AM    ,notepad.exe,0,", 915, 0}}},
        {"the editor's evening line with a note",
         cfgBytes("1", {"05:30 PM    ,,0,[6191730.txt]"}),
         std::nullopt,
         true,
         {{"05:30 PM    ,,0,[6191730.txt]", 1730, 0}}},
        {"an empty repeat reads as 0",
         cfgBytes("0", {"17:30,calc.exe,,"}),
         std::nullopt,
         false,
         {{"17:30,calc.exe,,", 1730, 0}}},
        {"a negative repeat is kept",
         cfgBytes("0", {"17:30,calc.exe,-1,", "18:00,x,-7,"}),
         std::nullopt,
         false,
         {{"17:30,calc.exe,-1,", 1730, -1, SlotState::Inactive}, {"18:00,x,-7,", 1800, -7, SlotState::Inactive}}},
        {"repeats and commas in the parameters",
         cfgBytes("0", {"17:30,notepad.exe,0,a,b", "6:00 AM,x,1440,y"}),
         std::nullopt,
         false,
         {{"17:30,notepad.exe,0,a,b", 1730, 0}, {"6:00 AM,x,1440,y", 600, 1440}}},
        {"an empty line ends the events and names the line",
         cfgBytes("0", {"17:30,a,0,", "", "18:00,b,0,"}),
         "Line 4 of the schedule file \"Zeptora.cfg\" is empty: the lines after it were not read.",
         false,
         {{"17:30,a,0,", 1730, 0}}},
        {"an empty first event line",
         cfgBytes("0", {"", "18:00,b,0,"}),
         "Line 3 of the schedule file \"Zeptora.cfg\" is empty: the lines after it were not read.",
         false,
         {}},
        {"empty lines at the end say nothing",
         cfgBytes("0", {"17:30,a,0,", "", ""}),
         std::nullopt,
         false,
         {{"17:30,a,0,", 1730, 0}}},
        {"a 300-character line is cut to 255, and told",
         cfgBytes("0", {longLine}),
         "The schedule file \"Zeptora.cfg\", line 3: the line is longer than 255 characters and was cut there.",
         false,
         {{longLine.substr(0, 255), 1730, 0}}},
        {"each cut line and each line not scheduled is told, in line order",
         cfgBytes("0", {longLine, "17:30,b,0,", longLine, "25:00,c,0,", longLine}),
         "The schedule file \"Zeptora.cfg\", line 3: the line is longer than 255 characters and was cut there.\n"
         "The schedule file \"Zeptora.cfg\", line 5: the line is longer than 255 characters and was cut there.\n"
         "The schedule file \"Zeptora.cfg\", line 6: '25:00' is not a valid time. The event is not scheduled; its line "
         "stays in the file as written.\n"
         "The schedule file \"Zeptora.cfg\", line 7: the line is longer than 255 characters and was cut there.",
         false,
         {{longLine.substr(0, 255), 1730, 0},
          {"17:30,b,0,", 1730, 0},
          {longLine.substr(0, 255), 1730, 0},
          {"25:00,c,0,", NotInUse, NotInUse, SlotState::Unreadable},
          {longLine.substr(0, 255), 1730, 0}}},
        {"a cut line after the end of the events says nothing",
         cfgBytes("0", {"17:30,b,0,", ""}) + longLine + "\r\n",
         "Line 4 of the schedule file \"Zeptora.cfg\" is empty: the lines after it were not read.",
         false,
         {{"17:30,b,0,", 1730, 0}}},
        {"LF line ends",
         "reserved\n1\n17:30,a,0,\n18:00,b,0,\n",
         std::nullopt,
         true,
         {{"17:30,a,0,", 1730, 0}, {"18:00,b,0,", 1800, 0}}},
        {"character 26 ends the file",
         cfgBytes("0", {"17:30,a,0,"}) + "\x1a" + "18:00,b,0,\r\n",
         std::nullopt,
         false,
         {{"17:30,a,0,", 1730, 0}}},
        {"24 events fill the table", cfgBytes("0", eventLines(24)), std::nullopt, false, loadedEvents(24)},
        {"a 25th event is a range error", cfgBytes("0", eventLines(25)),
         "The schedule file \"Zeptora.cfg\", line 27: Range check error", false, loadedEvents(24)},
        {"a bad time is kept unscheduled and the lines after it are read",
         cfgBytes("1", {"17:30,a,0,", "25:00,b,0,", "18:00,c,0,"}),
         "The schedule file \"Zeptora.cfg\", line 4: '25:00' is not a valid time. The event is not scheduled; its line "
         "stays in the file as written.",
         true,
         {{"17:30,a,0,", 1730, 0}, {"25:00,b,0,", NotInUse, NotInUse, SlotState::Unreadable}, {"18:00,c,0,", 1800, 0}}},
        {"a line without a comma has an empty time",
         cfgBytes("0", {"17:30,a,0,", "notepad.exe"}),
         "The schedule file \"Zeptora.cfg\", line 4: '' is not a valid time. The event is not scheduled; its line "
         "stays in the file as written.",
         false,
         {{"17:30,a,0,", 1730, 0}, {"notepad.exe", NotInUse, NotInUse, SlotState::Unreadable}}},
        {"the time text is cut to 12 characters in the message",
         cfgBytes("0", {"half past five pm,a,0,"}),
         "The schedule file \"Zeptora.cfg\", line 3: 'half past fi' is not a valid time. The event is not scheduled; "
         "its line stays in the file as written.",
         false,
         {{"half past five pm,a,0,", NotInUse, NotInUse, SlotState::Unreadable}}},
        {"a bad repeat is kept unscheduled and the lines after it are read",
         cfgBytes("0", {"17:30,a,0,", "18:00,b,often,", "19:00,c,0,"}),
         "The schedule file \"Zeptora.cfg\", line 4: 'often' is not a valid integer value. The event is not scheduled; "
         "its line stays in the file as written.",
         false,
         {{"17:30,a,0,", 1730, 0},
          {"18:00,b,often,", NotInUse, NotInUse, SlotState::Unreadable},
          {"19:00,c,0,", 1900, 0}}},
        {"every line not scheduled is named by its number (a letter O for a zero)",
         cfgBytes("0", {" 06:00 AM    ,a,0,", " 7:3O AM,b,0,", " 08:00 AM    ,c,0,", "9:O0,d,0,", "10:00 PM,e,0,"}),
         "The schedule file \"Zeptora.cfg\", line 4: ' 7:3O AM' is not a valid time. The event is not scheduled; its "
         "line stays in the file as written.\n"
         "The schedule file \"Zeptora.cfg\", line 6: '9:O0' is not a valid time. The event is not scheduled; its line "
         "stays in the file as written.",
         false,
         {{" 06:00 AM    ,a,0,", 600, 0},
          {" 7:3O AM,b,0,", NotInUse, NotInUse, SlotState::Unreadable},
          {" 08:00 AM    ,c,0,", 800, 0},
          {"9:O0,d,0,", NotInUse, NotInUse, SlotState::Unreadable},
          {"10:00 PM,e,0,", 2200, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh objects for each row, so that events or the chime flag of one row cannot make the
        // next one pass.
        EventTable table;
        ParsedEvent event;
        EXPECT_EQ(coretest::failureOf(ReadSchedule(row.bytes, table, event)), row.message);
        EXPECT_EQ(table.ChimeOn, row.chimeOn);
        expectSlots(table, row.slots);
    }
}

// The blank at the end of the first line must survive: the line belongs to the user and is written
// back at the top of the file on a save.
TEST(ReadSchedule, HoldsTheReservedLine) {
    EventTable table;
    ParsedEvent event;
    EXPECT_EQ(ReadSchedule("My own first line \r\n0\r\n", table, event), Outcome());
    EXPECT_EQ(table.ReservedLine, "My own first line ");
}

// googletest builds a new fixture object for each test, so each one starts with its own folder,
// table and ScheduleFile. Tests that loop over rows have to reset these three themselves.
class LoadSchedule : public ::testing::Test {
protected:
    // text with every "{cfg}" made the schedule file's path.
    [[nodiscard]] std::string withCfg(std::string text) const {
        const std::string cfg = m_folder.file(CfgFileName);
        // The search goes on behind the inserted path, not at its start, so a path that itself
        // contained "{cfg}" could not keep the loop running. The 5 below is the length of "{cfg}".
        for (std::size_t at = text.find("{cfg}"); at != std::string::npos; at = text.find("{cfg}", at + cfg.size()))
            text.replace(at, 5, cfg);
        return text;
    }

    // Loads from the temporary folder the way start-up does; returns what start-up tells the user.
    std::optional<std::string> load() {
        // Set before the load because, when there is no file, the default event line is built from
        // this text. With a file present it does not show in the result.
        m_event.EventTimeText = "5:30 PM";
        return coretest::failureOf(m_file.load(m_folder.path(), m_table, m_event));
    }

    TempFolder m_folder;
    EventTable m_table;
    // Carries state from load() to the saves that follow: whether writing is allowed, whether a
    // backup is due and which bytes count as known.
    ScheduleFile m_file;
    ParsedEvent m_event;
};

TEST_F(LoadSchedule, ReadsTheFileInTheStartFolder) {
    m_folder.write(CfgFileName, cfgBytes("1", {"17:30,a,0,", "18:00,b,30,"}));
    EXPECT_EQ(load(), std::nullopt);
    // A later WriteCfgFile takes its target from the table, so the load has to leave the full path
    // there.
    EXPECT_EQ(m_table.StartDir, m_folder.path());
    EXPECT_EQ(m_table.CfgFile, m_folder.file("Zeptora.cfg"));
    EXPECT_EQ(m_table.ReservedLine, "reserved");
    EXPECT_TRUE(m_table.ChimeOn);
    EXPECT_TRUE(m_file.writable());
    expectSlots(m_table, {{"17:30,a,0,", 1730, 0}, {"18:00,b,30,", 1800, 30}});
}

TEST_F(LoadSchedule, WithoutAFileBuildsTheDefaultLineUnarmedAndWritesNothing) {
    // A missing file is an ordinary first start and gives no message, unlike a file that exists
    // but cannot be read.
    EXPECT_EQ(load(), std::nullopt);
    // Not scheduled in this run: it waits as one that has fired.
    expectSlots(m_table, {{"5:30 PM     ,clock.exe,0,", 1730, 0, SlotState::Retired}});
    // The table holds an event, yet none is current: the default line is shown but does not fire
    // in this run.
    EXPECT_EQ(m_table.CurrentEvent, std::nullopt);
    EXPECT_FALSE(m_table.ChimeOn);
    // Writing stays allowed, so that the first save can create the file.
    EXPECT_TRUE(m_file.writable());
    EXPECT_FALSE(std::filesystem::exists(m_table.CfgFile));
    // Checks the whole folder, so a leftover temporary file would fail the test as well.
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
}

TEST_F(LoadSchedule, AFormatErrorKeepsTheLineAndTheEventsAroundIt) {
    // The middle line is a time without a comma. As the time is what stands before the first
    // comma, it reads as empty, and the message shows '' instead of 17:30.
    m_folder.write(CfgFileName, cfgBytes("0", {"17:30,a,0,", "17:30", "18:00,b,0,"}));
    EXPECT_EQ(load(), withCfg("The schedule file \"{cfg}\", line 4: '' is not a valid time. The event is not "
                              "scheduled; its line stays in the file as written."));
    expectSlots(
        m_table,
        {{"17:30,a,0,", 1730, 0}, {"17:30", NotInUse, NotInUse, SlotState::Unreadable}, {"18:00,b,0,", 1800, 0}});
    EXPECT_TRUE(m_file.writable());
}

// The four kinds of entry fail for different reasons but must end alike: a message with path and
// reason, an empty table, and a ScheduleFile that refuses to write.
TEST_F(LoadSchedule, AnUnreadableFileIsReportedAndNeverOverwritten) {
    namespace fs = std::filesystem;
    const std::string cfg = m_folder.file(CfgFileName);
    struct Row {
        const char* name;
        // Runs inside the loop, after the folder is cleared. An ASSERT in such a lambda leaves
        // only the lambda, not the whole test.
        std::function<void()> make;
        // The system's own wording for the error. The link to nowhere counts as a failure, not as
        // a missing file, although both give the same reason: a save must not create the link's
        // target.
        const char* reason;
        // Evaluated after the attempted save. For the links it looks at the link itself, and for
        // the broken one also that its target was not created.
        std::function<bool()> untouched;
    } rows[] = {
        {"a folder named like the file", [&] { fs::create_directory(cfg); }, "Is a directory",
         [&] { return fs::is_directory(cfg) && fs::is_empty(cfg); }},
        {"a link to nowhere", [&] { fs::create_symlink("nowhere.cfg", cfg); }, "No such file or directory",
         [&] { return fs::is_symlink(cfg) && !fs::exists(m_folder.file("nowhere.cfg")); }},
        // Neither waits for a writer nor reads without end.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0); }, "Not a regular file",
         [&] { return fs::is_fifo(cfg); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", cfg); }, "Not a regular file",
         [&] { return fs::is_symlink(cfg) && fs::read_symlink(cfg) == "/dev/zero"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The reset comes before make() and load(): a ScheduleFile that refused writing in the
        // previous row would otherwise bring that state along.
        m_folder.clear();
        m_table = EventTable();
        m_file = ScheduleFile();
        row.make();
        const std::optional<std::string> message = load();
        ASSERT_TRUE(message.has_value());
        EXPECT_NE(message->find(cfg), std::string::npos) << *message;
        EXPECT_NE(message->find(row.reason), std::string::npos) << *message;
        // No default event is built here; that happens only when there is no file at all.
        expectSlots(m_table, {});
        EXPECT_FALSE(m_table.ChimeOn);
        EXPECT_FALSE(m_file.writable());

        // The refusal has to come from the save itself, not just from writable(): a caller that
        // does not ask first must still leave the entry alone.
        const Outcome written = m_file.WriteCfgFile(m_table, {"17:30,a,0,"});
        EXPECT_TRUE(written.failed());
        const std::string& error = written.message();
        EXPECT_NE(error.find(cfg), std::string::npos) << error;
        EXPECT_TRUE(row.untouched());
        // One entry means that the refused save left neither a backup nor a temporary file beside
        // it.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.path()), {}), 1);
    }
}

TEST(ScheduleBytes, AreReservedLineChimeFlagAndEventsEachEndingInCrLf) {
    struct Row {
        const char* name;
        std::string reserved;
        bool chimeOn;
        Lines lines;
        std::string bytes;
    } rows[] = {
        {"no events, chime off", "reserved", false, {}, "reserved\r\n0\r\n"},
        {"an empty reserved line", "", true, {}, "\r\n1\r\n"},
        {"events in list order",
         "Zeptora schedule",
         true,
         {" 09:15 AM    ,notepad.exe,0,", "05:30 PM    ,,0,[n.txt]"},
         "Zeptora schedule\r\n1\r\n 09:15 AM    ,notepad.exe,0,\r\n05:30 PM    ,,0,[n.txt]\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scheduleBytes(row.reserved, row.chimeOn, row.lines), row.bytes);
    }
}

// Fills the table by hand instead of loading, to show what a save takes from it: the path, the
// reserved line and the chime flag. The event lines come from the caller.
class WriteCfg : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.CfgFile = m_folder.file(CfgFileName);
        // Differs from the "reserved" that cfgBytes writes, as the chime flag differs from the "0"
        // used for the old files. The bytes after a save thus show that both came from the table
        // and not from the file being replaced.
        m_table.ReservedLine = "held line";
        m_table.ChimeOn = true;
    }

    TempFolder m_folder;
    EventTable m_table;
    ScheduleFile m_file;
};

TEST_F(WriteCfg, ReplacesTheWholeFileWithExactBytes) {
    // Twenty events make the old file longer than the new one, so an overwrite that did not
    // shorten the file would leave a visible tail.
    m_folder.write(CfgFileName, cfgBytes("0", eventLines(20)));
    // Registers the bytes on disk as known, which load() would otherwise have done. The save then
    // sees no hand edit, and the folder may hold just one entry afterwards.
    m_file.seen(cfgBytes("0", eventLines(20)));
    ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:30,a,0,", "18:00,b,60,x,y"}), Outcome());
    EXPECT_EQ(m_folder.read(CfgFileName), "held line\r\n1\r\n17:30,a,0,\r\n18:00,b,60,x,y\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.path()), {}), 1);
}

TEST_F(WriteCfg, WhatIsWrittenLoadsBackLineForLine) {
    // Commas and a bracketed note in the last field are the parts most easily lost or split on the
    // way back.
    const Lines lines = {" 09:15 AM    ,notepad.exe,0,", "05:30 PM    ,ZPTMAIL.EXE,0,a@b.c,d@e.f[6191730.txt]"};
    ASSERT_EQ(m_file.WriteCfgFile(m_table, lines), Outcome());
    EventTable loaded;
    ParsedEvent event;
    // A new ScheduleFile and a new table stand for the next start, so nothing can come from memory
    // instead of from the file.
    EXPECT_EQ(ScheduleFile().load(m_folder.path(), loaded, event), Outcome());
    EXPECT_EQ(loaded.ReservedLine, "held line");
    EXPECT_TRUE(loaded.ChimeOn);
    expectSlots(loaded, {{lines[0], 915, 0}, {lines[1], 1730, 0}});
}

TEST_F(WriteCfg, AFolderThatDoesNotExistGivesAMessageNamingTheFile) {
    // The parent folder is missing. The save reports this and does not create the folder, as the
    // check for an empty folder at the end shows.
    m_table.CfgFile = m_folder.file("missing/Zeptora.cfg");
    const Outcome written = m_file.WriteCfgFile(m_table, {"17:30,a,0,"});
    EXPECT_TRUE(written.failed());
    const std::string& error = written.message();
    EXPECT_NE(error.find(m_table.CfgFile), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
}

// Renaming a new file onto the link's own path would replace the link with a regular file and
// leave the target old. The save has to resolve the link first and replace what it points to.
TEST_F(WriteCfg, ThroughALinkReplacesTheTargetAndKeepsTheLink) {
    m_folder.write("dotfiles/Zeptora.cfg", cfgBytes("0", {}));
    std::filesystem::create_symlink(m_folder.file("dotfiles/Zeptora.cfg"), m_table.CfgFile);
    ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:30,a,0,"}), Outcome());
    EXPECT_TRUE(std::filesystem::is_symlink(m_table.CfgFile));
    EXPECT_EQ(m_folder.read("dotfiles/Zeptora.cfg"), "held line\r\n1\r\n17:30,a,0,\r\n");
}

// Events behind an empty line, or text behind a cut, are missing from the table, so a save from it
// would lose them. The backup holds the file byte for byte as it was found.
TEST_F(LoadSchedule, AFileReadOnlyInPartIsKeptAsABackupBeforeItsFirstReplacement) {
    const struct {
        const char* name;
        std::string original;
        std::string message;
    } rows[] = {
        {"an empty line with events after it", cfgBytes("0", {"17:30,a,0,", "", "18:00,c,0,"}),
         "Line 4 of the schedule file \"{cfg}\" is empty: the lines after it were not read."},
        {"a line that was cut", cfgBytes("0", {"17:30,a,0,", longLine}),
         "The schedule file \"{cfg}\", line 4: the line is longer than 255 characters and was cut there."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_folder.clear();
        m_table = EventTable();
        m_file = ScheduleFile();
        m_folder.write(CfgFileName, row.original);
        // The load has to come first: it is what marks the file as read only in part.
        ASSERT_EQ(load(), withCfg(row.message));
        std::string notice;
        ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:30,a,0,"}, &notice), Outcome());
        EXPECT_EQ(m_folder.read("Zeptora.cfg.bak"), row.original);
        EXPECT_EQ(notice, withCfg("The schedule file \"{cfg}\" was read only in part. That version is kept as "
                                  "\"{cfg}.bak\"; the schedule now holds the events as this dialog shows them."));
        // The reserved line and chime flag come from what load() put into the table, the event
        // from the list passed in.
        EXPECT_EQ(m_folder.read(CfgFileName), "reserved\r\n0\r\n17:30,a,0,\r\n");

        // Later saves of the same run keep the backup of the file as it was found.
        ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:45,d,0,"}), Outcome());
        EXPECT_EQ(m_folder.read("Zeptora.cfg.bak"), row.original);
    }
}

TEST_F(LoadSchedule, ALineThatDoesNotConvertIsWrittenBackAsItWasAndNeedsNoBackup) {
    const std::vector<std::string> lines = {"17:30,a,0,", "25:99,b,0,", "18:00,c,0,"};
    m_folder.write(CfgFileName, cfgBytes("0", lines));
    ASSERT_EQ(load(), withCfg("The schedule file \"{cfg}\", line 4: '25:99' is not a valid time. The event is not "
                              "scheduled; its line stays in the file as written."));
    // No text was lost in reading: the line sits in its slot as written and goes back with the
    // others. A backup is due only when the table cannot reproduce the file.
    EXPECT_FALSE(m_file.needsBackup());
    std::vector<std::string> loaded;
    // EventCount includes the slot of the line that did not convert, so this loop picks it up too.
    for (int slot = 1; slot <= m_table.EventCount; ++slot)
        loaded.push_back(m_table.EventLines[slot]);
    EXPECT_EQ(loaded, lines);
    std::string notice;
    ASSERT_EQ(m_file.WriteCfgFile(m_table, loaded, &notice), Outcome());
    EXPECT_EQ(m_folder.read(CfgFileName), cfgBytes("0", lines));
    EXPECT_EQ(notice, "");
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("Zeptora.cfg.bak")));
}

TEST_F(LoadSchedule, ABackupOfOtherBytesIsNeverReplacedButNumbered) {
    const std::string older = cfgBytes("0", {"07:00,only copy of these,0,"});
    m_folder.write("Zeptora.cfg.bak", older);
    m_folder.write(CfgFileName, cfgBytes("0", {"17:30,a,0,"}));
    // Loaded once, before the loop. From the second row on, a hand edit is noticed against the
    // bytes of the previous save, not against those of the load.
    ASSERT_EQ(load(), std::nullopt);
    const struct {
        const char* name;
        std::string handEdit;
        const char* keptAs;
    } rows[] = {
        {"a first hand edit", cfgBytes("0", {"18:00,first,0,"}), "Zeptora.cfg.bak.2"},
        {"a second one", cfgBytes("0", {"19:00,second,0,"}), "Zeptora.cfg.bak.3"},
        {"one equal to an earlier backup", older, "Zeptora.cfg.bak"},
        {"the first again", cfgBytes("0", {"18:00,first,0,"}), "Zeptora.cfg.bak.2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_folder.write(CfgFileName, row.handEdit);
        std::string notice;
        ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:45,d,0,"}, &notice), Outcome());
        EXPECT_EQ(m_folder.read(row.keptAs), row.handEdit);
        // The quotes are part of the search text: without them "Zeptora.cfg.bak" would also be
        // found inside "Zeptora.cfg.bak.2".
        EXPECT_NE(notice.find("\"" + m_folder.file(row.keptAs) + "\""), std::string::npos) << notice;
    }
    EXPECT_EQ(m_folder.read("Zeptora.cfg.bak"), older);
    EXPECT_EQ(m_folder.read("Zeptora.cfg.bak.2"), cfgBytes("0", {"18:00,first,0,"}));
    EXPECT_EQ(m_folder.read("Zeptora.cfg.bak.3"), cfgBytes("0", {"19:00,second,0,"}));
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("Zeptora.cfg.bak.4")));
}

TEST_F(LoadSchedule, WhenEveryBackupNameIsTakenTheFileIsNotOverwritten) {
    m_folder.write(CfgFileName, cfgBytes("0", {"17:30,a,0,"}));
    ASSERT_EQ(load(), std::nullopt);
    // Each name gets different content, none of it equal to the hand edit, so no existing backup
    // can be used again in place of a new one.
    for (int number = 1; number <= MaxBackups; ++number)
        m_folder.write(backupName(CfgFileName, number), "other " + std::to_string(number));
    const std::string handEdit = cfgBytes("0", {"18:00,typed by hand,0,"});
    m_folder.write(CfgFileName, handEdit);
    const Outcome written = m_file.WriteCfgFile(m_table, {"17:45,d,0,"});
    // With no place for a backup the save fails as a whole; keeping the user's edit comes before
    // storing the new schedule.
    ASSERT_TRUE(written.failed());
    EXPECT_NE(written.message().find("It is not overwritten."), std::string::npos) << written.message();
    EXPECT_EQ(m_folder.read(CfgFileName), handEdit);
}

TEST_F(LoadSchedule, OfAFileLongerThanTheReaderCanUseOnlyTheFirstPartIsReadAndTheFileIsKept) {
    const std::string head = "Zeptora schedule\r\n0\r\n17:30,a,0,\r\n\r\n";
    const std::string bytes = head + std::string(4 * MaxCfgBytes, 'x');
    m_folder.write(CfgFileName, bytes);
    // The empty line stops the reading; the bytes after it are not read into memory at all.
    EXPECT_EQ(load(), withCfg("Line 4 of the schedule file \"{cfg}\" is empty: the lines after it were not read.\n"
                              "The schedule file \"{cfg}\" is larger than the 26572 bytes Zeptora reads: reading "
                              "stopped in line 5."));
    expectSlots(m_table, {{"17:30,a,0,", 1730, 0}});
    EXPECT_TRUE(m_file.needsBackup());
    ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:30,a,0,"}), Outcome());
    // The backup has to equal the whole file although only its first part was read, so it cannot
    // be made from the bytes held in memory.
    EXPECT_EQ(m_folder.read(std::string(CfgFileName) + CfgBackupSuffix), bytes);
}

TEST_F(LoadSchedule, AFileOverTheReadLimitSaysWhereTheReadingStoppedAndIsNoHandEdit) {
    // Long lines use up the bytes the reader takes: the events after them are not read.
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i)
        lines.push_back("17:3" + std::to_string(i) + ",a,0," + std::string(6000, 'x'));
    lines.push_back("18:00,lost,0,");
    const std::string bytes = cfgBytes("0", lines);
    m_folder.write(CfgFileName, bytes);
    const std::optional<std::string> told = load();
    ASSERT_TRUE(told);
    // Searched for, not compared whole, because the lines over 255 characters add messages of
    // their own.
    EXPECT_NE(told->find(withCfg("The schedule file \"{cfg}\" is larger than the 26572 bytes Zeptora reads: reading "
                                 "stopped in line 7.")),
              std::string::npos)
        << *told;
    // The fifth event counts although its end was not read: the part that was read is already
    // longer than the 255 characters a line keeps.
    EXPECT_EQ(m_table.EventCount, 5);

    std::string notice;
    ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:30,a,0,"}, &notice), Outcome());
    // The bytes on disk are more than the reader took in. That difference must not be mistaken for
    // an edit made since the load.
    EXPECT_EQ(notice.find("was changed since Zeptora read it"), std::string::npos)
        << "Zeptora's own reading is no hand edit";
    EXPECT_NE(notice.find("was read only in part"), std::string::npos) << notice;
    EXPECT_EQ(m_folder.read(std::string(CfgFileName) + CfgBackupSuffix), bytes);
}

// A file that appears after a start without one counts as changed too. In both rows the save
// writes just the lines it is given; the typed event is not merged in but lives on in the backup.
TEST_F(LoadSchedule, AFileChangedByHandIsKeptAsABackupAndTold) {
    const struct {
        const char* name;
        std::optional<std::string> atStart; // nullopt: no file when Zeptora started
    } rows[] = {
        {"a schedule edited while Zeptora runs", cfgBytes("0", {"17:30,a,0,"})},
        {"a schedule made while Zeptora runs", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_folder.clear();
        m_table = EventTable();
        m_file = ScheduleFile();
        if (row.atStart)
            m_folder.write(CfgFileName, *row.atStart);
        ASSERT_EQ(load(), std::nullopt);
        const std::string handEdit = cfgBytes("0", {"17:30,a,0,", "18:00,typed by hand,0,"});
        m_folder.write(CfgFileName, handEdit);
        std::string notice;
        ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:45,d,0,"}, &notice), Outcome());
        EXPECT_EQ(m_folder.read("Zeptora.cfg.bak"), handEdit);
        // The reserved line is taken from the table because the second row has no file to load it
        // from.
        EXPECT_EQ(m_folder.read(CfgFileName), m_table.ReservedLine + "\r\n0\r\n17:45,d,0,\r\n");
        EXPECT_NE(notice.find("Zeptora.cfg.bak"), std::string::npos) << notice;
        EXPECT_NE(notice.find("was changed since Zeptora read it"), std::string::npos) << notice;

        // Its own writes are no hand edits.
        notice.clear();
        // The first save must leave its own bytes as the known ones. If the loaded bytes stayed
        // the yardstick, this save would report a change that Zeptora made itself.
        ASSERT_EQ(m_file.WriteCfgFile(m_table, {"19:00,e,0,"}, &notice), Outcome());
        EXPECT_EQ(notice, "");
        EXPECT_EQ(m_folder.read("Zeptora.cfg.bak"), handEdit);
    }
}

TEST_F(LoadSchedule, AFileLeftAsItWasReadGetsNoBackupAndNoNotice) {
    m_folder.write(CfgFileName, cfgBytes("0", {"17:30,a,0,"}));
    ASSERT_EQ(load(), std::nullopt);
    std::string notice;
    // Two saves in a row cover both known states: the first replaces the bytes that were loaded,
    // the second those the first one wrote.
    ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:45,d,0,"}, &notice), Outcome());
    ASSERT_EQ(m_file.WriteCfgFile(m_table, {"18:45,d,0,"}, &notice), Outcome());
    EXPECT_EQ(notice, "");
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("Zeptora.cfg.bak")));
}

TEST_F(LoadSchedule, TheBackupOfAPrivateScheduleIsPrivate) {
    m_folder.write(CfgFileName, cfgBytes("0", {"17:30,a,0,"}));
    ASSERT_EQ(load(), std::nullopt);
    // A hand edit is needed here, since an unchanged file would get no backup whose permissions
    // could be checked.
    m_folder.write(CfgFileName, cfgBytes("0", {"18:00,b,0,"}));
    // Set after the write and before the save, so that the backup has to take over the mode the
    // file has at that moment.
    std::filesystem::permissions(m_folder.file(CfgFileName),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(m_file.WriteCfgFile(m_table, {"17:45,d,0,"}), Outcome());
    // Compared for equality, so a single read bit for group or others fails the test.
    EXPECT_EQ(std::filesystem::status(m_folder.file("Zeptora.cfg.bak")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A match needs all parts: a leading dot, Zeptora.cfg or a name ending in .txt in either case, the
// mark ".zeptora-save-" and six letters or digits. Five characters, a "!" among them, or ".txt"
// with nothing before it are not enough.
TEST(StaleTemporaries, AreTheSchedulersOwnSaveFilesOnly) {
    const struct {
        const char* name;
        // True allows load() to delete the file, so the rule must rather miss a leftover than
        // match a file of the user's.
        bool stale;
    } rows[] = {
        {".Zeptora.cfg.zeptora-save-a1B2c3", true},
        {".6190900.txt.zeptora-save-XyZ123", true},
        {".Note.TXT.zeptora-save-abcdef", true},
        {".ZptMail.cfg.zeptora-save-a1B2c3", false},
        {"Zeptora.cfg.zeptora-save-a1B2c3", false},
        {".Zeptora.cfg.zeptora-save-a1B2c", false},
        {".Zeptora.cfg.zeptora-save-a1B2c!", false},
        {".Zeptora.cfg.zeptora-save-", false},
        {".zeptora-save-abcdef", false},
        {".txt.zeptora-save-abcdef", false},
        // The user's own hidden files, whatever they look like.
        {".notes.txt.backup", false},
        {".Zeptora.cfg.before", false},
        {".todo.txt.2025ab", false},
        {".Zeptora.cfg.a1B2c3", false},
        {".Zeptora.cfg", false},
        {"Zeptora.cfg.bak", false},
        {".hidden", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isStaleTemporary(row.name), row.stale);
    }
}

TEST_F(LoadSchedule, RemovesTheTemporaryFilesOfASaveCutShort) {
    m_folder.write(CfgFileName, cfgBytes("0", {"17:30,a,0,[6191730.txt]"}));
    m_folder.write("6191730.txt", "note");
    // Only the first two names are to go. The one for ZptMail.cfg has the same mark and ending but
    // belongs to another file, so it stays.
    for (const char* name :
         {".Zeptora.cfg.zeptora-save-Ab12Cd", ".6191730.txt.zeptora-save-x9Y8z7", ".ZptMail.cfg.zeptora-save-Ab12Cd",
          "keep.txt", ".notes.txt.backup", ".Zeptora.cfg.before", ".todo.txt.2025ab"})
        m_folder.write(name, "bytes");
    // The cleaning up happens within load() and is not mentioned to the user.
    EXPECT_EQ(load(), std::nullopt);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. Sorting by byte value puts dots first, then digits,
    // capitals and small letters, which is how the expected list is written.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".Zeptora.cfg.before", ".ZptMail.cfg.zeptora-save-Ab12Cd", ".notes.txt.backup",
                                        ".todo.txt.2025ab", "6191730.txt", "Zeptora.cfg", "keep.txt"}));
}
