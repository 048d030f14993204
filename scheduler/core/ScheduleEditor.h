#pragma once

#include "EventEditing.h"
#include "EventTable.h"
#include "Text.h"
#include "TimeOfDay.h"

#include <optional>
#include <string>
#include <vector>

namespace zeptora {

// The setup dialog's working copy of the schedule: the sorted list of event lines, the note file of
// the event shown, and the operations that carry the list into the note files, the schedule file and
// the one event table of the run (held by reference: the clock may change it while the dialog is open).
class ScheduleEditor {
public:
    explicit ScheduleEditor(EventTable& table)
        : m_table(table) {}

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

    // Writes the note (LF line breaks) to its file, naming a new file when MemoFile is empty, then puts the
    // event line built from fields into the list (see addLine). When the list is full, or the note file cannot be
    // written, returns the message and leaves the list and the files as they were.
    std::optional<std::string> DoAdd(EventFields fields, const std::string& note, const LocalTime& today);
    // The note of the shown event from its file in the start directory, LF line breaks: empty when the file is
    // missing; nullopt with the reason when it exists but cannot be read. A file that is not UTF-8 is read as
    // Latin-1; DoAdd writes it back as it was read, and not at all while its text is unchanged.
    [[nodiscard]] std::optional<std::string> readNote(std::string* error);
    // Deletes the note file of the shown event, if it has one; a file that is already gone is no matter.
    void deleteNoteFile() const;
    // Writes the schedule file from the list; false with the message when it could not be. What the
    // user should know of a successful write (a hand edit kept as a backup) goes to notice.
    bool WriteCfgFile(std::string* error, std::string* notice = nullptr) const;
    // Rebuilds the event table from the list (see RebuildTable).
    std::vector<std::string> rebuildTable();

    // The note file of the event shown, a name in the start directory; empty when it has none.
    std::string MemoFile;

private:
    [[nodiscard]] std::string startDirPath(const std::string& name) const;

    EventTable& m_table;
    std::vector<std::string> m_lines;
    // The note readNote last gave: its file, its text and how its bytes were read.
    std::string m_readFile;
    NoteText m_readNote;
};

// Slot j takes list line j. A line that was in one of the old slots 1..EventCount (letter case ignored)
// keeps that slot's due time and repeat as they stand; any other takes them from the line. Slots past
// the list are emptied, EventCount becomes the list's length and CurrentEvent stays. A line whose time
// or repeat does not convert is kept but never chosen (-1 / -1); its message is returned.
std::vector<std::string> RebuildTable(EventTable& table, const std::vector<std::string>& lines);

} // namespace zeptora
