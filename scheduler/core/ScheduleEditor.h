#pragma once

#include "EditOutcome.h"
#include "EventEditing.h"
#include "EventTable.h"
#include "Outcome.h"
#include "ScheduleFile.h"
#include "Text.h"
#include "TimeOfDay.h"

#include <optional>
#include <string>
#include <vector>

namespace zeptora {

// The setup dialog's working copy of the schedule: the sorted list of event lines, the event shown and
// its note file, and the Add, Update and Delete that carry the list into the note files, the schedule
// file and the one event table of the run (held by reference: the clock may change it while the dialog
// is open). Each is one call that runs the whole change and returns what the dialog has to show. A change
// that goes through saves: it takes over the chime, writes the schedule file from the list, rebuilds the
// table from it (see RebuildTable) and shows entry CurrentEvent again.
class ScheduleEditor {
public:
    // The clock dates the names of new note files.
    ScheduleEditor(EventTable& table, ScheduleFile& file, const Clock& clock)
        : m_table(table)
        , m_file(file)
        , m_clock(clock) {}

    // The list: ascending text order of the whole line, letter case ignored.
    [[nodiscard]] const std::vector<std::string>& lines() const { return m_lines; }
    // Empties the list and adds the lines of slots 1..EventCount.
    void fillFromTable();
    // Adds a line at its place in the sorted order, whatever the list holds.
    void insertLine(const std::string& line);
    // Adds a line unless the list already has it (letter case ignored) or is full. Returns whether it was added.
    bool addLine(const std::string& line);
    // Removes the first entry equal to text, letter case ignored. Returns whether there was one.
    bool removeLine(const std::string& text);

    // Shows list row `row` (the first when there is no such row): its fields, its page, and its note read
    // from its file in the start directory (a missing file is an empty note; a file that is not UTF-8 is
    // read as Latin-1). In New mode, or when the list is empty, the fields are blank on the Note page.
    [[nodiscard]] ShownEvent show(int row, bool newMode);
    // Shows entry number CurrentEvent, or the first when there is none.
    [[nodiscard]] ShownEvent showCurrentEvent(bool newMode);

    // Adds the fields as a further event, its note in a file of its own, then saves; nothing when the fields
    // have neither a program nor a note. A line already listed is dropped; a full list is refused.
    [[nodiscard]] EditOutcome add(const EventFields& fields, const std::string& note, const EditContext& context);
    // Replaces the event of list row `row`, the one shown, with the fields, then saves. Its note keeps its
    // file, which is not written while the note's text is unchanged; when it cannot be written the old
    // line stays and nothing is saved.
    [[nodiscard]] EditOutcome update(int row, const EventFields& fields, const std::string& note,
                                     const EditContext& context);
    // Deletes the event of list row `row`, the one shown, then saves, and once saved deletes its note file
    // unless another line of the list names it too.
    [[nodiscard]] EditOutcome remove(int row, const EditContext& context);

private:
    [[nodiscard]] std::optional<std::string> lineAt(int row) const;
    // Writes the note to its file, naming a new file when MemoFile is empty, then puts the line built
    // from fields into the list (see addLine). When the list is full, the fields would not make a line
    // that reads back (refuseEventFields), or the note file cannot be written, fails with the message.
    Outcome DoAdd(EventFields fields, const std::string& note);
    // Takes over the chime, writes the schedule file, rebuilds the table and shows entry CurrentEvent.
    // When the schedule file cannot be written, the change is undone and the outcome is Stopped; once it
    // is written, the note file noteToDelete (a name in the start directory) is deleted.
    [[nodiscard]] EditOutcome UpdateFile(const EditContext& context, const std::string& noteToDelete = {});
    void readNote(ShownEvent& shown);

    // What a change is undone to: the list, the note shown, the chime, and the note file it wrote
    // (its old bytes, or none when the change made it).
    struct Undo {
        std::vector<std::string> lines;
        std::string memoFile;
        bool chimeOn = false;
        std::string notePath;
        std::optional<std::string> noteBytes;
    };
    void beginChange();
    // Keeps path's bytes before the change writes it.
    void keepForUndo(const std::string& path);
    // Undoes the change begun and returns a Stopped outcome with message.
    [[nodiscard]] EditOutcome undoChange(std::string message);
    [[nodiscard]] std::string startDirPath(const std::string& name) const;

    EventTable& m_table;
    ScheduleFile& m_file;
    const Clock& m_clock;
    std::vector<std::string> m_lines;
    // The note file of the event shown, a name in the start directory; empty when it has none.
    std::string MemoFile;
    // The note last read: its file, its text and how its bytes were read.
    std::string m_readFile;
    NoteText m_readNote;
    Undo m_undo;
};

// Slot j takes list line j. A line that was in one of the old slots 1..EventCount (letter case ignored)
// keeps that slot's state, due time and repeat as they stand; any other takes them from the line, in
// use (inactive for a repeat below 0). Slots past the list are emptied, EventCount becomes the list's
// length and CurrentEvent stays. A line whose time or repeat does not convert is kept, unreadable; its
// message is returned.
[[nodiscard]] std::vector<std::string> RebuildTable(EventTable& table, const std::vector<std::string>& lines);

} // namespace zeptora
