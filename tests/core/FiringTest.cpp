/*
 * Checks what happens when an event comes due. The fixture puts the event into slot 2 of a table,
 * calls RunIt at a fixed time and gets back the messages meant for the user, while a recording
 * desktop keeps the actions in order. Note files are real files in a temporary folder, which also
 * serves as the table's start folder. Afterwards the tests look at the table, because an event has
 * to be retired or moved on even when its action failed.
 */
#include "Firing.h"

#include "FakeDesktop.h"
#include "TableSlots.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include <filesystem>

using namespace zeptora;
using coretest::at;
using coretest::RecordingDesktop;
using coretest::TempFolder;
using coretest::withDir;

namespace {

using Log = std::vector<std::string>;

// Fires a one-time event at 09:15 on 15 March 1998 from slot 2 of a start folder holding the given
// note files.
class Firing : public ::testing::Test {
protected:
    // What the user is told.
    Log fire(const std::string& line, int repeat = 0, int time = 915) {
        // Slot 1 holds an event already retired, so a test can see that firing slot 2 leaves its
        // neighbour alone. Time and repeat are passed separately from the line and may differ from
        // its text; RunIt moves the event on by these table values.
        m_table = testsupport::tableWith({{1, "earlier", 800, 0, SlotState::Retired}, {2, line, time, repeat}});
        // The folder and the current slot are set after the table is replaced, since the
        // assignment above would overwrite them. StartDir is where notes are looked for and where
        // the mail companion is started.
        m_table.StartDir = m_folder.path();
        m_table.CurrentEvent = 2;
        Desktop desktop = m_recorder.desktop();
        return RunIt(m_table, m_event, at(9, 15), desktop);
    }

    // Names may contain a folder, which is created as needed, so a row can put a file where a note
    // is not allowed to lie.
    void addNotes(const std::vector<std::string>& names) const {
        for (const std::string& name : names)
            m_folder.write(name, "note text");
    }

    // GoogleTest builds the fixture anew for each test, but rows looped over inside one test share
    // these members, so the loops have to reset the folder and the recorder themselves.
    TempFolder m_folder;
    EventTable m_table;
    ParsedEvent m_event;
    RecordingDesktop m_recorder;
};

// The chime is logged as two entries, the beep before the wave. The dialer rows spell them out,
// because the clipboard is filled before the chime.
const char* const chimeAndBeep[] = {"beep", "wave Zeptora.wav"};

// The log of the chime followed by entries.
Log afterChime(Log entries) {
    entries.insert(entries.begin(), std::begin(chimeAndBeep), std::end(chimeAndBeep));
    return entries;
}

} // namespace

// The program field picks the action: empty for none, a name ending in .wav for a sound, the bare
// names Dialer.exe and ZPTMAIL.EXE in any case for the dialer and mail, anything else for a
// launch. A folder in front turns the last two into ordinary programs. The note comes last, except
// with mail, which takes it as part of the hand-off. Its label is the first nine characters of the
// time text, hence " 09:15 AM" but "05:30 PM ".
TEST_F(Firing, DoesWhatTheProgramFieldAsks) {
    // Together with the other fields this is still below the 255 characters of an edited line; the
    // row shows that the launch gets all 200 in one argument.
    const std::string longParam(200, 'p');
    // In log and messages, {dir} stands for the temporary folder, whose path is known only at run
    // time. An empty messages list means that the user is told nothing, as when the dialer is not
    // found and the desktop's own dialer takes over.
    struct Row {
        const char* name;
        std::string line;
        std::vector<std::string> notes;
        bool launchSucceeds;
        Log log;
        Log messages = {};
    } rows[] = {
        {"empty program: only the note and its beep",
         " 09:15 AM    ,,0,[note.txt]",
         {"note.txt"},
         true,
         {"beep", "note {dir}/note.txt [ 09:15 AM]"}},
        {"empty program without its note file",
         " 09:15 AM    ,,0,[note.txt]",
         {},
         true,
         {},
         {"Cannot show the note \"note.txt\": the file does not exist."}},
        {"empty program without a note", " 09:15 AM    ,,0,just words", {}, true, {}},
        {"dialer: clipboard, chime, then the dialer with its number",
         " 09:15 AM    ,Dialer.exe,0,555-1234",
         {},
         true,
         {"clipboard 555-1234", "beep", "wave Zeptora.wav", "launch |Dialer.exe|555-1234"}},
        {"dialer in any case, not found: the desktop's dialer",
         " 09:15 AM    ,dIALER.EXE,0,555-1234",
         {},
         false,
         {"clipboard 555-1234", "beep", "wave Zeptora.wav", "launch |dIALER.EXE|555-1234", "dial 555-1234"}},
        {"a dialer in a folder is any other program",
         " 09:15 AM    ,/opt/DIALER.EXE,0,555-1234",
         {},
         false,
         afterChime({"launch /opt/|DIALER.EXE|555-1234"}),
         {"Cannot start the program \"/opt/DIALER.EXE\": not found."}},
        {"a wave file with a note: sound, no chime, then the note",
         " 09:15 AM    ,/snd/ring.wav,0,[note.txt]",
         {"note.txt"},
         true,
         {"wave /snd/ring.wav", "beep", "note {dir}/note.txt [ 09:15 AM]"}},
        {"a wave file in any case", " 09:15 AM    ,/snd/RING.Wav,0,x", {}, true, {"wave /snd/RING.Wav"}},
        {"\".wav\" elsewhere than at the end is a program",
         " 09:15 AM    ,/home/u/.WAVs/tool,0,x",
         {},
         true,
         afterChime({"launch /home/u/.WAVs/|tool|x"})},
        {"mail with its note: the companion with one hand-off argument",
         " 09:15 AM    ,ZPTMAIL.EXE,0,someone[note.txt]",
         {"note.txt"},
         true,
         {"mail someone,note.txt in {dir}"}},
        {"mail in any case, recipients with commas, date token",
         " 09:15 AM    ,zptMail.exe,0,a@b.c,d@e.f mm-dd-yy[note.txt]",
         {"note.txt"},
         true,
         {"mail a@b.c,d@e.f 03-15-98,note.txt in {dir}"}},
        {"mail without its note file: nothing is started",
         " 09:15 AM    ,ZPTMAIL.EXE,0,someone[note.txt]",
         {},
         true,
         {},
         {"Cannot mail the note \"note.txt\": the file does not exist."}},
        {"a mail program in a folder is any other program, and the note is shown",
         " 09:15 AM    ,/opt/tools/ZPTMAIL.EXE,0,someone[note.txt]",
         {"note.txt"},
         true,
         afterChime({"launch /opt/tools/|ZPTMAIL.EXE|someone", "beep", "note {dir}/note.txt [ 09:15 AM]"})},
        {"any other program: chime, then the program with its words",
         "05:30 PM    ,/usr/bin/gedit,0,'my file.txt' -n [note.txt]",
         {"note.txt"},
         true,
         afterChime({"launch /usr/bin/|gedit|my file.txt|-n", "beep", "note {dir}/note.txt [05:30 PM ]"})},
        {"a program that does not start: told, nothing more",
         " 09:15 AM    ,nothing-here,0,x",
         {},
         false,
         afterChime({"launch |nothing-here|x"}),
         {"Cannot start the program \"nothing-here\": not found."}},
        {"long parameters are passed whole",
         " 09:15 AM    ,gedit,0," + longParam,
         {},
         true,
         afterChime({"launch |gedit|" + longParam})},
        {"the date token is replaced once, capitals never",
         " 09:15 AM    ,report,0,Report mm-dd-yy mm-dd-yy MM-DD-YY",
         {},
         true,
         afterChime({"launch |report|Report|03-15-98|mm-dd-yy|MM-DD-YY"})},
        {"the note name is not searched for the date token",
         " 09:15 AM    ,Dialer.exe,0,x[mm-dd-yy.txt]",
         {"mm-dd-yy.txt"},
         true,
         {"clipboard x", "beep", "wave Zeptora.wav", "launch |Dialer.exe|x", "beep",
          "note {dir}/mm-dd-yy.txt [ 09:15 AM]"}},
        {"the note reference is split off: the blank before it stays",
         " 09:15 AM    ,DIALER.EXE,0,x [Memo.TXT]",
         {"Memo.TXT"},
         true,
         {"clipboard x ", "beep", "wave Zeptora.wav", "launch |DIALER.EXE|x", "beep",
          "note {dir}/Memo.TXT [ 09:15 AM]"}},
        {"the reference is the bracket that ends the parameters",
         " 09:15 AM    ,DIALER.EXE,0,a[b] [note.txt]",
         {"note.txt"},
         true,
         {"clipboard a[b] ", "beep", "wave Zeptora.wav", "launch |DIALER.EXE|a[b]", "beep",
          "note {dir}/note.txt [ 09:15 AM]"}},
        {"a bracketed name inside the parameters is no note",
         " 09:15 AM    ,tool,0,--log=[out.txt] -v",
         {"out.txt"},
         true,
         afterChime({"launch |tool|--log=[out.txt]|-v"})},
        {"no closing bracket: no note, parameters whole",
         " 09:15 AM    ,DIALER.EXE,0,x [note.txt",
         {"note.txt"},
         true,
         {"clipboard x [note.txt", "beep", "wave Zeptora.wav", "launch |DIALER.EXE|x|[note.txt"}},
        {"a note name is cut to 20 characters",
         " 09:15 AM    ,,0,[abcdefghijklmnopqrstuvwxyz.txt]",
         {"abcdefghijklmnopqrstuvwxyz.txt"},
         true,
         {},
         {"Cannot show the note \"abcdefghijklmnopqrstuvwxyz.txt\": its name is longer than 20 characters, and no "
          "file \"abcdefghijklmnopqrst\" exists."}},
        {"the cut name is the name looked for",
         " 09:15 AM    ,,0,[abcdefghijklmnopqrst.txt]",
         {"abcdefghijklmnopqrst"},
         true,
         {"beep", "note {dir}/abcdefghijklmnopqrst [ 09:15 AM]"}},
        {"a note name with a folder names no note",
         " 09:15 AM    ,,0,[sub/note.txt]",
         {"sub/note.txt"},
         true,
         {},
         {"Cannot show the note \"sub/note.txt\": the note file must lie in Zeptora's folder."}},
        {"nor one that climbs out of the folder",
         " 09:15 AM    ,,0,[../x.txt]",
         {},
         true,
         {},
         {"Cannot show the note \"../x.txt\": the note file must lie in Zeptora's folder."}},
        {"nor an absolute path",
         " 09:15 AM    ,ZPTMAIL.EXE,0,a@b.c[/etc/x.txt]",
         {},
         true,
         {},
         {"Cannot mail the note \"/etc/x.txt\": the note file must lie in Zeptora's folder."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A note left by an earlier row would make the rows about missing files pass or fail for
        // the wrong reason.
        m_folder.clear();
        addNotes(row.notes);
        // The new recorder has an empty log and launches that succeed, so the row's launch result
        // has to be set after this line.
        m_recorder = RecordingDesktop();
        m_recorder.m_launchSucceeds = row.launchSucceeds;
        // The event fires inside this check, so the checks on the log and the table must come
        // after it.
        EXPECT_EQ(fire(row.line), withDir(row.messages, m_folder.path()));
        EXPECT_EQ(m_recorder.m_log, withDir(row.log, m_folder.path()));
        // This holds for every row, including those with a missing note or a program that doesn't
        // start: a one-time event gets one attempt and is not tried again a minute later.
        EXPECT_EQ(m_table.EventStates[2], SlotState::Retired);
        EXPECT_EQ(m_table.EventRepeats[2], 0);
        // Replacing the date token and splitting off the note work on the parsed fields; the
        // stored line keeps "mm-dd-yy" as written.
        EXPECT_EQ(m_table.EventLines[2], row.line);
    }
}

TEST_F(Firing, ShowsTheNoteWithEveryLineBreakAsCrLf) {
    // The text mixes a lone CR, a lone LF and a CR LF pair. The pair must count as one break, not
    // two, and the two LFs at the end must stay two, so the blank last line survives.
    m_folder.write("note.txt", "one\rtwo\nthree\r\nfour\n\n");
    EXPECT_EQ(fire(" 09:15 AM    ,,0,[note.txt]"), Log{});
    EXPECT_EQ(m_recorder.m_noteTexts, std::vector<std::string>{"one\r\ntwo\r\nthree\r\nfour\r\n\r\n"});
}

// The next time is the stored time plus the repeat, not the clock plus the repeat: the clock
// stands at 09:15 while 2330 with 60 minutes becomes 30, that is 00:30 past midnight. A repeat of
// 1440 comes round to the same time and must still leave the slot in use, unlike a repeat of 0.
TEST_F(Firing, RetiresAOneTimeEventAndMovesARepeatingOneOn) {
    struct Row {
        int time;
        int repeat;
        int timeAfter;
        SlotState stateAfter;
    } rows[] = {
        {915, 0, 915, SlotState::Retired},
        {915, 30, 945, SlotState::InUse},
        {2330, 60, 30, SlotState::InUse},
        {915, 1440, 915, SlotState::InUse},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.time) + " repeat " + std::to_string(row.repeat));
        // The line says repeat 0 in every row, so the results can only come from the repeat stored
        // in the table.
        EXPECT_EQ(fire(" 09:15 AM    ,x.wav,0,", row.repeat, row.time), Log{});
        EXPECT_EQ(m_table.EventTimes[2], row.timeAfter);
        EXPECT_EQ(m_table.EventStates[2], row.stateAfter);
        EXPECT_EQ(m_table.EventRepeats[2], row.repeat) << "the repeat stays as the line has it";
        // Neither the state nor the time of the neighbouring slot may change.
        EXPECT_EQ(m_table.EventStates[1], SlotState::Retired);
        EXPECT_EQ(m_table.EventTimes[1], 800);
        // Firing does not choose the next event; the current slot stays as it was.
        EXPECT_EQ(m_table.CurrentEvent, 2);
    }
}

// An event left in place after a failed note would stay due and report the same failure again, so
// the table has to change whether or not the note could be read.
TEST_F(Firing, ANoteThatCannotBeReadIsReportedButTheEventStillMovesOn) {
    // Messages about a file that exists but can't be used carry its full path, while those about a
    // missing note give only the name from the line.
    const std::string note = m_folder.file("note.txt");
    struct Row {
        const char* what;
        std::function<void()> make;
        std::string message;
    } rows[] = {
        {"a folder", [&] { std::filesystem::create_directory(note); },
         "Cannot open file \"" + note + "\". Is a directory."},
        // Opening a FIFO must not wait for a writer: the clock would stop.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0); },
         "Cannot open file \"" + note + "\". Not a regular file."},
        {"larger than a note holds", [&] { m_folder.write("note.txt", std::string(MaxNoteBytes + 1, 'x')); },
         "Cannot show the note \"" + note + "\": Text exceeds memo capacity (a note holds at most 65536 bytes)."},
    };
    for (const Row& row : rows) {
        // Each row creates something different under the same path, so the name has to be free
        // before the next one is made.
        m_folder.clear();
        // Made once for both repeats: creating the folder is harmless a second time, but mkfifo
        // fails when the path already exists.
        row.make();
        for (int repeat : {0, 45}) {
            SCOPED_TRACE(std::string(row.what) + ", repeat " + std::to_string(repeat));
            m_recorder = RecordingDesktop();
            EXPECT_EQ(fire(" 09:15 AM    ,,0,[note.txt]", repeat), Log{row.message});
            // Not even the beep is logged, so the note must be read and checked before anything is
            // done on the desktop.
            EXPECT_TRUE(m_recorder.m_log.empty());
            EXPECT_EQ(m_table.EventStates[2], repeat == 0 ? SlotState::Retired : SlotState::InUse);
            EXPECT_EQ(m_table.EventRepeats[2], repeat);
            // Times are hhmm numbers, so the minutes carry into the hour: 915 plus 45 minutes is
            // 1000, not 960.
            EXPECT_EQ(m_table.EventTimes[2], repeat == 0 ? 915 : 1000);
        }
    }
}

// The limit is inclusive: this size is shown, and one byte more is refused in the test above.
TEST_F(Firing, ANoteOfExactlyTheLargestSizeIsShown) {
    // The text has no line breaks, as turning each LF into CR LF would make the shown text longer
    // than the file and spoil the comparison of sizes.
    m_folder.write("note.txt", std::string(MaxNoteBytes, 'x'));
    EXPECT_EQ(fire(" 09:15 AM    ,,0,[note.txt]", 0), Log{});
    // This must stop the test when no note was shown, because the next line reads the first
    // element.
    ASSERT_EQ(m_recorder.m_noteTexts.size(), 1u);
    EXPECT_EQ(m_recorder.m_noteTexts[0].size(), MaxNoteBytes);
}
