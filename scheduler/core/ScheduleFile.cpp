#include "ScheduleFile.h"

#include "ConvertError.h"
#include "EventLine.h"
#include "SafeFile.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zeptora {

namespace fs = std::filesystem;

std::vector<std::string> splitCfgLines(std::string_view bytes, std::vector<std::size_t>* cutLines) {
    const std::size_t eof = bytes.find('\x1a');
    // Whatever follows character 26 is dropped before splitting, so it is neither loaded nor
    // reported as lines that follow.
    if (eof != std::string_view::npos)
        bytes = bytes.substr(0, eof);
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::string_view whole = takeLine(bytes);
        lines.push_back(cutChars(whole, MaxLineChars));
        // The size after push_back is the line's number from 1: a cut first line is recorded as 1.
        if (cutLines && lines.back().size() < whole.size())
            cutLines->push_back(lines.size());
    }
    return lines;
}

Outcome ReadSchedule(std::string_view bytes, EventTable& table, ParsedEvent& event, const std::string& fileName,
                     bool* partial) {
    std::vector<std::size_t> cutLines;
    const std::vector<std::string> lines = splitCfgLines(bytes, &cutLines);
    const auto line = [&](std::size_t index) { return index < lines.size() ? lines[index] : std::string(); };
    const auto where = [&](std::size_t index) {
        return "The schedule file \"" + fileName + "\", line " + std::to_string(index + 1) + ": ";
    };
    std::optional<std::string> stop;
    // The lines not scheduled, by index.
    std::vector<std::pair<std::size_t, std::string>> unscheduled;
    table.ReservedLine = line(0);
    table.ChimeOn = line(1) == "1";
    std::size_t index = 2;
    for (; !line(index).empty() && !stop; ++index) {
        const int slot = static_cast<int>(index) - 1;
        if (slot > MaxEvents) {
            stop = where(index) + ConvertError::rangeCheck().what();
            break;
        }
        table.EventCount = slot;
        // A line that does not convert is kept as written; the lines after it are read on.
        if (const std::optional<std::string> error = placeLine(table, slot, line(index), event))
            unscheduled.emplace_back(index, where(index) + *error +
                                                ". The event is not scheduled; its line stays in the file as written.");
    }
    std::vector<std::string> messages;
    // Lines read that were cut (the next save would write them cut) and lines not scheduled, in line order.
    auto unread = unscheduled.begin();
    for (const std::size_t number : cutLines) {
        if (number - 1 > index)
            break;
        for (; unread != unscheduled.end() && unread->first < number - 1; ++unread)
            messages.push_back(unread->second);
        messages.push_back(where(number - 1) + "the line is longer than " + std::to_string(MaxLineChars) +
                           " characters and was cut there.");
    }
    for (; unread != unscheduled.end(); ++unread)
        messages.push_back(unread->second);
    if (stop)
        messages.push_back(*stop);
    // Reading ends at an empty line; lines after it would be lost by the next save, so say so.
    const bool linesFollow =
        !stop && std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(index, lines.size())), lines.end(),
                             [](const std::string& rest) { return !rest.empty(); });
    if (partial)
        *partial = stop || linesFollow || (!cutLines.empty() && cutLines.front() - 1 <= index);
    if (linesFollow)
        messages.push_back("Line " + std::to_string(index + 1) + " of the schedule file \"" + fileName +
                           "\" is empty: the lines after it were not read.");
    if (messages.empty())
        return {};
    std::string text;
    for (const std::string& message : messages)
        text += (text.empty() ? "" : "\n") + message;
    return Outcome::failure(text);
}

void NewConfig(EventTable& table, const std::string& timeText) {
    constexpr int slot = 1;
    // The due time 1730 is not worked out from timeText, so the caller has to pass the matching
    // "5:30 PM". Nothing is written to disk here; the line reaches a file with the first save.
    table.fillSlot(slot, timeText + "     ,clock.exe,0,", 1730, 0);
    // Not scheduled in the run that built it: from the next start on it loads as a pending event.
    table.EventStates[slot] = SlotState::Retired;
    table.EventCount = 1;
}

bool isStaleTemporary(std::string_view name) {
    const std::optional<std::string> saved = fileSavedThrough(name);
    if (!saved)
        return false;
    const std::string target = toLowerAscii(*saved);
    // Only the scheduler's own files: the mail companion saves its settings in the same folder.
    return target == toLowerAscii(CfgFileName) || (target.size() > 4 && target.ends_with(".txt"));
}

void RemoveStaleTemporaries(const std::string& startDir) {
    std::error_code code;
    // An error in opening or advancing ends the scan quietly, and a file that cannot be removed is
    // passed over, so clean-up never holds up loading.
    for (fs::directory_iterator entry(startDir, code), end; !code && entry != end; entry.increment(code)) {
        std::error_code ignored;
        if (entry->is_regular_file(ignored) && isStaleTemporary(entry->path().filename().string()))
            fs::remove(entry->path(), ignored);
    }
}

Outcome ScheduleFile::load(const std::string& startDir, EventTable& table, ParsedEvent& event) {
    RemoveStaleTemporaries(startDir);
    table.StartDir = startDir;
    table.CfgFile = (fs::path(startDir) / CfgFileName).string();
    table.ReservedLine = DefaultReservedLine;
    std::error_code code;
    if (!fs::exists(fs::symlink_status(table.CfgFile, code))) {
        NewConfig(table, event.EventTimeText);
        return {};
    }
    bool cut = false;
    const Result<std::string> bytes = readWholeFile(table.CfgFile, MaxCfgBytes, &cut);
    if (bytes.failed()) {
        refuseWrites(bytes.message());
        return Outcome::failure("The schedule file \"" + table.CfgFile + "\" could not be read: " + bytes.message() +
                                ".\nZeptora starts without its events and will not overwrite that file.");
    }
    seen(bytes.value(), cut);
    bool partial = false;
    Outcome read = ReadSchedule(bytes.value(), table, event, table.CfgFile, &partial);
    m_needsBackup = cut || partial;
    if (!cut)
        return read;
    const std::size_t lastLine = splitCfgLines(bytes.value()).size();
    std::string message = "The schedule file \"" + table.CfgFile + "\" is larger than the " +
                          std::to_string(MaxCfgBytes) + " bytes Zeptora reads: reading stopped in line " +
                          std::to_string(lastLine) + ".";
    if (read.failed())
        message = read.message() + "\n" + message;
    return Outcome::failure(message);
}

std::string scheduleBytes(const std::string& reservedLine, bool chimeOn, const std::vector<std::string>& lines) {
    // Mirrors what ReadSchedule expects: "A", chime on and one event "B" give "A", "1" and "B",
    // each with CR LF. An empty event line would end the next load at that point.
    std::string bytes = reservedLine + "\r\n" + (chimeOn ? "1" : "0") + "\r\n";
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

void ScheduleFile::refuseWrites(std::string reason) {
    m_writable = false;
    m_readError = std::move(reason);
}

void ScheduleFile::seen(std::string bytes, bool cut) {
    m_bytesSeen = std::move(bytes);
    m_seenCut = cut;
}

bool ScheduleFile::sameAsSeen(const std::string& onDisk) const {
    // With no bytes on record, as after a start without a file, a file found on disk now counts as
    // changed and gets backed up.
    if (!m_bytesSeen)
        return false;
    if (!m_seenCut)
        return onDisk == *m_bytesSeen;
    // Only the start of a longer file is known, so only that is compared. A change beyond it goes
    // unnoticed here, but load has set m_needsBackup for such a file, so it is copied anyway.
    return onDisk.size() > m_bytesSeen->size() && onDisk.compare(0, m_bytesSeen->size(), *m_bytesSeen) == 0;
}

std::string backupName(const std::string& cfgFile, int number) {
    return cfgFile + CfgBackupSuffix + (number == 1 ? "" : "." + std::to_string(number));
}

Result<std::string> keepBackup(const std::string& cfgFile, const std::string& bytes) {
    for (int number = 1; number <= MaxBackups; ++number) {
        const std::string name = backupName(cfgFile, number);
        std::error_code code;
        if (fs::exists(fs::symlink_status(name, code))) {
            // A backup of the same bytes is kept already; one of other bytes stays as it is.
            if (const Result<std::string> held = readWholeFile(name, bytes.size() + 1);
                !held.failed() && held.value() == bytes)
                return name;
            continue;
        }
        // A copy keeps the file's permissions: the backup of a private schedule stays private.
        if (!fs::copy_file(cfgFile, name, code))
            return Outcome::failure(code.message());
        return name;
    }
    return Outcome::failure("the backups " + backupName(cfgFile, 1) + " to " + backupName(cfgFile, MaxBackups) +
                            " are all taken");
}

Outcome ScheduleFile::WriteCfgFile(const EventTable& table, const std::vector<std::string>& lines,
                                   std::string* notice) {
    if (!m_writable) {
        return Outcome::failure("The schedule file \"" + table.CfgFile + "\" could not be read at start-up (" +
                                m_readError +
                                "), so it is not overwritten. Restart Zeptora once the file can be read.");
    }
    const std::string backup = table.CfgFile + CfgBackupSuffix;
    std::error_code code;
    std::optional<std::string> onDisk;
    if (fs::exists(table.CfgFile, code)) {
        Result<std::string> read = readWholeFile(table.CfgFile);
        if (read.failed() && m_needsBackup)
            return Outcome::failure("The schedule file \"" + table.CfgFile +
                                    "\" was read only in part and could not be kept as \"" + backup +
                                    "\": " + read.message() + ". It is not overwritten.");
        if (!read.failed())
            onDisk = std::move(read).value();
    }
    const bool changedByHand = onDisk && !sameAsSeen(*onDisk);
    std::string keptAs;
    if (onDisk && (m_needsBackup || changedByHand)) {
        const Result<std::string> kept = keepBackup(table.CfgFile, *onDisk);
        if (kept.failed()) {
            return Outcome::failure("The schedule file \"" + table.CfgFile + "\" " +
                                    (changedByHand ? "was changed since Zeptora read it" : "was read only in part") +
                                    " and could not be kept as \"" + backup + "\": " + kept.message() +
                                    ". It is not overwritten.");
        }
        keptAs = kept.value();
        m_needsBackup = false;
    }
    const std::string bytes = scheduleBytes(table.ReservedLine, table.ChimeOn, lines);
    if (const Outcome written = writeFileReplacing(table.CfgFile, bytes); written.failed())
        return Outcome::failure("The schedule file \"" + table.CfgFile +
                                "\" could not be written: " + written.message() + ".");
    seen(bytes);
    if (!keptAs.empty() && notice)
        *notice = "The schedule file \"" + table.CfgFile + "\" " +
                  (changedByHand ? "was changed since Zeptora read it" : "was read only in part") +
                  ". That version is kept as \"" + keptAs +
                  "\"; the schedule now holds the events as this dialog shows them.";
    return {};
}

} // namespace zeptora
