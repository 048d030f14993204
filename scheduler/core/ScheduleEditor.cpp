/*
 * Carries out the setup dialog's edits on a sorted copy of the schedule's lines, and on the file
 * and the event table behind it. A change runs in a fixed order: beginChange takes a snapshot, the
 * list and the note file are altered, UpdateFile saves the schedule, and only then is the table
 * rebuilt. A failure up to and including the save goes through undoChange. MemoFile ties the steps
 * together: show sets it to the note of the row shown, and update and remove take it as the note
 * of the row they are given, so that row must be the one last shown.
 */
#include "ScheduleEditor.h"

#include "EventLine.h"
#include "Firing.h"
#include "SafeFile.h"
#include "ScheduleFile.h"
#include "Text.h"

#include <algorithm>
#include <filesystem>

namespace zeptora {

namespace fs = std::filesystem;

namespace {

// What a slot held before a rebuild.
struct OldSlot {
    std::string line;
    SlotState state = SlotState::Unused;
    // For a series that has moved on, this is no longer the time written in its line.
    int time = NotInUse;
    int repeat = NotInUse;
};

EditOutcome stopped(std::string message) {
    EditOutcome outcome;
    outcome.result = EditResult::Stopped;
    outcome.messages.push_back(std::move(message));
    return outcome;
}

} // namespace

void ScheduleEditor::fillFromTable() {
    m_lines.clear();
    for (int slot = 1; slot <= std::min(m_table.EventCount, MaxEvents); ++slot)
        insertLine(m_table.EventLines[slot]);
}

void ScheduleEditor::insertLine(const std::string& line) {
    // upper_bound places a line behind those that compare equal and rejects none, so a line the
    // table holds twice is listed twice.
    const auto place =
        std::upper_bound(m_lines.begin(), m_lines.end(), line,
                         [](const std::string& a, const std::string& b) { return compareIgnoreCase(a, b) < 0; });
    m_lines.insert(place, line);
}

bool ScheduleEditor::addLine(const std::string& line) {
    const bool listed = std::any_of(m_lines.begin(), m_lines.end(),
                                    [&](const std::string& entry) { return equalsIgnoreCase(entry, line); });
    if (listed || m_lines.size() >= static_cast<std::size_t>(MaxEvents))
        return false;
    insertLine(line);
    return true;
}

bool ScheduleEditor::removeLine(const std::string& text) {
    // Only the first match goes; an equal second entry stays listed.
    const auto found = std::find_if(m_lines.begin(), m_lines.end(),
                                    [&](const std::string& entry) { return equalsIgnoreCase(entry, text); });
    if (found == m_lines.end())
        return false;
    m_lines.erase(found);
    return true;
}

std::string ScheduleEditor::startDirPath(const std::string& name) const {
    return (fs::path(m_table.StartDir) / fileNamePart(name)).string();
}

std::optional<std::string> ScheduleEditor::lineAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_lines.size()))
        return std::nullopt;
    return m_lines[static_cast<std::size_t>(row)];
}

ShownEvent ScheduleEditor::show(int row, bool newMode) {
    ShownEvent shown;
    shown.newMode = newMode || m_lines.empty();
    if (!m_lines.empty()) {
        // CurrentEvent can outlast the line it pointed at: with slot 5 current and four lines
        // left, row 4 is past the end and row 0 is shown.
        shown.row = lineAt(row) ? row : 0;
        shown.view = readEventView(m_lines[static_cast<std::size_t>(shown.row)]);
        // Until the line has read whole, no event is shown: no note of another event may stay behind.
        MemoFile.clear();
        if (shown.view->error) {
            shown.messages.push_back(*shown.view->error);
            return shown;
        }
        MemoFile = shown.view->noteName;
    }
    shown.page = !MemoFile.empty() || shown.newMode ? SetupPage::Note : SetupPage::Run;
    // Outside New mode only a note leads to this page, so MemoFile is not empty when readNote
    // builds its path.
    if (shown.page == SetupPage::Note && !shown.newMode)
        readNote(shown);
    return shown;
}

ShownEvent ScheduleEditor::showCurrentEvent(bool newMode) {
    return show(m_table.shownSlot() - 1, newMode);
}

void ScheduleEditor::readNote(ShownEvent& shown) {
    // Cleared first, so that after a missing or unreadable file DoAdd does not take the text of an
    // earlier read for this note's.
    m_readFile.clear();
    const std::string path = startDirPath(MemoFile);
    std::error_code ignored;
    if (!fs::exists(path, ignored))
        return;
    const Result<std::string> bytes = readNoteFile(path);
    if (bytes.failed()) {
        shown.messages.push_back(bytes.message());
        return;
    }
    m_readFile = MemoFile;
    m_readNote = decodeNote(bytes.value());
    // DoAdd compares the dialog's text with this one to tell whether the note was edited, so both
    // have to use LF.
    m_readNote.text = toLf(m_readNote.text);
    shown.note = m_readNote.text;
}

EditOutcome ScheduleEditor::add(const EventFields& fields, const std::string& note, const EditContext& context) {
    if (!addsAnEvent(fields.program, note))
        return {};
    // The snapshot has to come before MemoFile is cleared, or undoing would bring back an empty
    // name.
    beginChange();
    // A note added gets a new file.
    MemoFile.clear();
    if (const Outcome added = DoAdd(fields, note); added.failed())
        return undoChange(added.message());
    return UpdateFile(context);
}

EditOutcome ScheduleEditor::update(int row, const EventFields& fields, const std::string& note,
                                   const EditContext& context) {
    const std::optional<std::string> line = lineAt(row);
    if (!line)
        return {};
    beginChange();
    // The old line leaves first, so that a full list of 24 has room for its replacement and an
    // unedited line is not turned away as already listed.
    removeLine(*line);
    if (const Outcome added = DoAdd(fields, note); added.failed())
        return undoChange(added.message());
    return UpdateFile(context);
}

EditOutcome ScheduleEditor::remove(int row, const EditContext& context) {
    const std::optional<std::string> line = lineAt(row);
    if (!line)
        return {};
    beginChange();
    // Has to come before the search below, or the line would count as still naming its own note.
    removeLine(*line);
    // The note file goes only once the schedule is saved without it, and only when no other line still
    // names it (two reminders of one note).
    const bool stillNamed = std::any_of(m_lines.begin(), m_lines.end(), [this](const std::string& other) {
        return fileNamePart(noteNameOf(other)) == fileNamePart(MemoFile);
    });
    // For an event without a note the name passed is empty either way, and UpdateFile then deletes
    // nothing.
    EditOutcome outcome = UpdateFile(context, stillNamed ? std::string() : MemoFile);
    if (outcome.result != EditResult::Applied)
        return outcome;
    outcome.clearNote = true;
    return outcome;
}

void ScheduleEditor::beginChange() {
    // The note path stays empty until keepForUndo fills it in, which tells undoChange whether a
    // note file is involved at all.
    m_undo = Undo{m_lines, MemoFile, m_table.ChimeOn, {}, std::nullopt};
}

// Puts back the list, MemoFile, the chime setting and the note file. The table's slots need no
// restoring, because they are rebuilt only after the save has succeeded.
EditOutcome ScheduleEditor::undoChange(std::string message) {
    m_lines = m_undo.lines;
    MemoFile = m_undo.memoFile;
    m_table.ChimeOn = m_undo.chimeOn;
    if (!m_undo.notePath.empty()) {
        std::error_code ignored;
        if (m_undo.noteBytes)
            (void)writeFileReplacing(m_undo.notePath, *m_undo.noteBytes);
        else
            fs::remove(m_undo.notePath, ignored);
    }
    m_undo = Undo();
    return stopped(std::move(message));
}

Outcome ScheduleEditor::DoAdd(EventFields fields, const std::string& note) {
    if (m_lines.size() >= static_cast<std::size_t>(MaxEvents))
        return Outcome::failure("The schedule is full (" + std::to_string(MaxEvents) +
                                " events): delete one before adding another.");
    // The caller's name is dropped: a note goes to MemoFile when that is set and to a fresh name
    // otherwise, and an empty note leaves the line without a reference. The name is settled before
    // the fields are judged, since it adds to the length of the line.
    fields.noteName.clear();
    if (!note.empty()) {
        if (MemoFile.empty()) {
            const std::optional<std::string> name =
                chooseNoteName(m_clock.now(), fields.hour, fields.minute, [this](const std::string& candidate) {
                    std::error_code ignored;
                    return fs::exists(startDirPath(candidate), ignored);
                });
            if (!name)
                return Outcome::failure("No free note file name is left for this time in \"" + m_table.StartDir +
                                        "\".");
            fields.noteName = *name;
        } else {
            fields.noteName = MemoFile;
        }
    }
    // Refused before anything is written.
    if (const std::optional<std::string> refusal = refuseEventFields(fields))
        return Outcome::failure(*refusal);
    if (!note.empty()) {
        // Only the shown event's own file is as it was read; a new name may be that of a file since deleted.
        const bool asRead = !MemoFile.empty() && MemoFile == m_readFile;
        MemoFile = fields.noteName;
        // An unedited note is not written again, so its file keeps its bytes. The latin1 flag
        // counts only for the file it was read from.
        if (!asRead || note != m_readNote.text) {
            const std::string path = startDirPath(MemoFile);
            // Has to run before the write replaces the bytes it keeps.
            keepForUndo(path);
            const Outcome written = writeFileReplacing(path, encodeNote(toCrLf(note), asRead && m_readNote.latin1));
            if (written.failed())
                return Outcome::failure("The note file \"" + path + "\" could not be written: " + written.message() +
                                        ".");
        }
    }
    // The result is not needed: room was checked at the top, and a line already listed gets no
    // second entry.
    addLine(BuildEventLine(fields));
    return {};
}

void ScheduleEditor::keepForUndo(const std::string& path) {
    m_undo.notePath = path;
    m_undo.noteBytes.reset();
    std::error_code ignored;
    if (!fs::exists(path, ignored))
        return;
    if (Result<std::string> bytes = readWholeFile(path); !bytes.failed())
        m_undo.noteBytes = std::move(bytes).value();
}

EditOutcome ScheduleEditor::UpdateFile(const EditContext& context, const std::string& noteToDelete) {
    // Set before the save because WriteCfgFile is handed the table; undoChange sets it back when
    // the save fails.
    m_table.ChimeOn = context.chimeOn;
    std::string notice;
    // A save that fails takes no effect: the list, the table and the note files stay as they were.
    if (const Outcome written = m_file.WriteCfgFile(m_table, m_lines, &notice); written.failed())
        return undoChange(written.message());
    // From here on the change stands, and nothing below can call for the snapshot.
    m_undo = Undo();
    if (!noteToDelete.empty()) {
        std::error_code ignored;
        fs::remove(startDirPath(noteToDelete), ignored);
    }
    EditOutcome outcome;
    outcome.result = EditResult::Applied;
    if (!notice.empty())
        outcome.messages.push_back(std::move(notice));
    for (std::string& error : RebuildTable(m_table, m_lines))
        outcome.messages.push_back(std::move(error));
    // Has to follow the rebuild, since the slot number is taken as a row of the new list.
    outcome.shown = showCurrentEvent(context.newMode);
    // RebuildTable leaves CurrentEvent alone although lines may have moved to other slots, so the
    // next due event has to be chosen anew.
    outcome.prodClock = true;
    return outcome;
}

// Lays the lines out so that row n of the list becomes slot n + 1, carrying over what is known of
// a line that was there before. A one-time event that fired in slot 3 and now stands in slot 4
// thus stays Retired instead of firing again. Lines beyond MaxEvents are left out.
std::vector<std::string> RebuildTable(EventTable& table, const std::vector<std::string>& lines) {
    std::vector<OldSlot> old;
    // Copied out first, because clearSlots empties the slots and sets EventCount to 0.
    for (int slot = 1; slot <= std::min(table.EventCount, MaxEvents); ++slot)
        old.push_back(
            {table.EventLines[slot], table.EventStates[slot], table.EventTimes[slot], table.EventRepeats[slot]});

    std::vector<std::string> errors;
    const int count = static_cast<int>(std::min(lines.size(), static_cast<std::size_t>(MaxEvents)));
    table.clearSlots();
    for (int slot = 1; slot <= count; ++slot) {
        const std::string& line = lines[static_cast<std::size_t>(slot - 1)];
        const auto kept = std::find_if(old.begin(), old.end(),
                                       [&](const OldSlot& held) { return equalsIgnoreCase(held.line, line); });
        if (kept != old.end()) {
            table.fillSlot(slot, line, kept->time, kept->repeat);
            // fillSlot derives the state from the repeat alone, so the old one has to be set after
            // it: an unreadable line carries the repeat -1, which fillSlot makes Inactive, and
            // becomes Unreadable again here.
            table.EventStates[slot] = kept->state;
            continue;
        }
        // Only a line without an old slot is parsed, so one that was already unreadable is not
        // reported again with each edit.
        ParsedEvent event;
        if (const std::optional<std::string> error = placeLine(table, slot, line, event))
            errors.push_back("The event \"" + line + "\" is kept but will not run: " + *error + ".");
    }
    table.EventCount = count;
    return errors;
}

} // namespace zeptora
