#include "ScheduleEditor.h"

#include "ConvertError.h"
#include "EventLine.h"
#include "SafeFile.h"
#include "ScheduleFile.h"
#include "Text.h"

#include <algorithm>
#include <filesystem>

namespace zeptora {

namespace fs = std::filesystem;

namespace {

struct SlotState {
    std::string line;
    int time = NotInUse;
    int repeat = NotInUse;
};

} // namespace

void ScheduleEditor::fillFromTable() {
    m_lines.clear();
    for (int slot = 1; slot <= std::min(m_table.EventCount, MaxEvents); ++slot)
        insertLine(m_table.EventLines[slot]);
}

void ScheduleEditor::insertLine(const std::string& line) {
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

std::optional<std::string> ScheduleEditor::DoAdd(EventFields fields, const std::string& note, const LocalTime& today) {
    if (m_lines.size() >= static_cast<std::size_t>(MaxEvents))
        return "The schedule is full (" + std::to_string(MaxEvents) + " events): delete one before adding another.";
    fields.noteName.clear();
    if (!note.empty()) {
        if (MemoFile.empty()) {
            const std::optional<std::string> name =
                chooseNoteName(today, fields.hour, fields.minute, [this](const std::string& candidate) {
                    std::error_code ignored;
                    return fs::exists(startDirPath(candidate), ignored);
                });
            if (!name)
                return "No free note file name is left for this time in \"" + m_table.StartDir + "\".";
            MemoFile = *name;
        }
        const bool asRead = MemoFile == m_readFile;
        std::string reason;
        if ((!asRead || note != m_readNote.text) &&
            !writeFileReplacing(startDirPath(MemoFile), encodeNote(toCrLf(note), asRead && m_readNote.latin1), &reason))
            return "The note file \"" + startDirPath(MemoFile) + "\" could not be written: " + reason + ".";
        fields.noteName = MemoFile;
    }
    addLine(BuildEventLine(fields));
    return std::nullopt;
}

std::optional<std::string> ScheduleEditor::readNote(std::string* error) {
    m_readFile.clear();
    const std::string path = startDirPath(MemoFile);
    std::error_code ignored;
    if (!fs::exists(path, ignored))
        return std::string();
    std::string reason;
    const std::optional<std::string> bytes = readWholeFile(path, &reason);
    if (!bytes) {
        *error = "The note file \"" + path + "\" could not be read: " + reason + ".";
        return std::nullopt;
    }
    m_readFile = MemoFile;
    m_readNote = decodeNote(*bytes);
    m_readNote.text = toLf(m_readNote.text);
    return m_readNote.text;
}

void ScheduleEditor::deleteNoteFile() const {
    if (MemoFile.empty())
        return;
    std::error_code ignored;
    fs::remove(startDirPath(MemoFile), ignored);
}

bool ScheduleEditor::WriteCfgFile(std::string* error, std::string* notice) const {
    return zeptora::WriteCfgFile(m_table, m_lines, error, notice);
}

std::vector<std::string> ScheduleEditor::rebuildTable() {
    return RebuildTable(m_table, m_lines);
}

std::vector<std::string> RebuildTable(EventTable& table, const std::vector<std::string>& lines) {
    std::vector<SlotState> old;
    for (int slot = 1; slot <= std::min(table.EventCount, MaxEvents); ++slot)
        old.push_back({table.EventLines[slot], table.EventTimes[slot], table.EventRepeats[slot]});

    std::vector<std::string> errors;
    const int count = static_cast<int>(std::min(lines.size(), static_cast<std::size_t>(MaxEvents)));
    table.clearSlots();
    for (int slot = 1; slot <= count; ++slot) {
        const std::string& line = lines[static_cast<std::size_t>(slot - 1)];
        table.EventLines[slot] = line;
        const auto kept = std::find_if(old.begin(), old.end(),
                                       [&](const SlotState& state) { return equalsIgnoreCase(state.line, line); });
        if (kept != old.end()) {
            table.EventTimes[slot] = kept->time;
            table.EventRepeats[slot] = kept->repeat;
            continue;
        }
        ParsedEvent event;
        event.LineBuf = line;
        try {
            ThisEvent(event);
            table.EventTimes[slot] = DueTime(event.EventTimeText);
            table.EventRepeats[slot] = event.EventRepeat;
        } catch (const ConvertError& error) {
            table.EventTimes[slot] = NotInUse;
            table.EventRepeats[slot] = NotInUse;
            errors.push_back("The event \"" + line + "\" is kept but will not run: " + error.what() + ".");
        }
    }
    table.EventCount = count;
    return errors;
}

} // namespace zeptora
