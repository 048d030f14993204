#pragma once

#include "EventTable.h"
#include "Outcome.h"
#include "Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeptora {

inline constexpr const char* CfgFileName = "Zeptora.cfg";
// Line 1 of a schedule file that Zeptora creates itself.
inline constexpr const char* DefaultReservedLine = "Zeptora schedule";

// The most of a schedule file the reader can use: its two lines and 24 events, each of at most 255
// characters of up to four bytes, with CR LF.
inline constexpr std::size_t MaxCfgBytes = (MaxEvents + 2) * (MaxLineChars * 4 + 2);

// Splits file bytes into lines: CR, LF or CR LF ends a line, character 26 ends the file, and a
// line is cut to its first 255 characters; cutLines, when given, gets the numbers (from 1) of the
// lines cut.
[[nodiscard]] std::vector<std::string> splitCfgLines(std::string_view bytes,
                                                     std::vector<std::size_t>* cutLines = nullptr);

// Fills the table from the bytes of the schedule file fileName. Stops at the first empty line, and
// returns a message naming it when lines follow; on a 25th event stops there and fails with the
// message, after the file's name and the line's number (the events before it stay). A line that does
// not convert takes its slot as written, Unreadable, and the reading goes on; each such line is
// reported by its number. A line read that was longer than 255 characters is loaded cut and reported.
// partial, when given, tells whether the table holds less than the file: a line cut, or lines left unread.
[[nodiscard]] Outcome ReadSchedule(std::string_view bytes, EventTable& table, ParsedEvent& event,
                                   const std::string& fileName = CfgFileName, bool* partial = nullptr);

// True for a temporary file that a save of the schedule or of a note leaves behind when it is cut short
// (named by writeFileReplacing with its SaveTemporaryMark); a hidden file of the user's own never is.
[[nodiscard]] bool isStaleTemporary(std::string_view name);
// Removes those temporary files from the start folder; only one Zeptora runs in a folder, so none is in use.
void RemoveStaleTemporaries(const std::string& startDir);

// The default schedule when no file exists: one line at timeText (start-up's "5:30 PM") that is
// not armed in this run.
void NewConfig(EventTable& table, const std::string& timeText);

// The exact bytes of a schedule file: reserved line, chime flag, event lines, each ending in CR LF.
[[nodiscard]] std::string scheduleBytes(const std::string& reservedLine, bool chimeOn,
                                        const std::vector<std::string>& lines);

inline constexpr const char* CfgBackupSuffix = ".bak";
inline constexpr int MaxBackups = 99;

// Backup number `number` of the schedule file cfgFile: "Zeptora.cfg.bak", then "Zeptora.cfg.bak.2" and on.
[[nodiscard]] std::string backupName(const std::string& cfgFile, int number);
// Keeps the schedule file cfgFile, which holds bytes, as a backup and returns the backup's name: an
// existing backup of the same bytes is that backup; one of other bytes is never replaced, the copy then
// takes the next free number. Fails with the reason when it cannot be copied or all MaxBackups are taken.
[[nodiscard]] Result<std::string> keepBackup(const std::string& cfgFile, const std::string& bytes);

// The schedule file at the table's CfgFile, as far as this run knows it: whether it may be
// overwritten, whether it is kept as a backup before it is next replaced, and the bytes this run last
// read or wrote. One object for the whole run, owned beside the event table.
class ScheduleFile {
public:
    // Binds table.CfgFile to startDir + "/Zeptora.cfg" and loads it, or builds the default schedule
    // (NewConfig at event.EventTimeText) when there is none. A file that exists but cannot be read, or
    // is no regular file, leaves the table empty and is not overwritten in this run. Of a longer file
    // only the first MaxCfgBytes are read, which is reported with the line the reading stopped in. A
    // file read only in part (see needsBackup) is kept as a backup before it is first replaced. A failure holds what
    // start-up has to tell the user.
    [[nodiscard]] Outcome load(const std::string& startDir, EventTable& table, ParsedEvent& event);

    // Writes the schedule file from the editor's list. Refuses when the file could not be read at
    // start-up. Before replacing it, keeps as a backup (see keepBackup) a file that was read only in part
    // (before its first replacement) or that was changed on disk since this run last read or wrote it;
    // notice then names the backup. A failure's message names the file and the reason.
    [[nodiscard]] Outcome WriteCfgFile(const EventTable& table, const std::vector<std::string>& lines,
                                       std::string* notice = nullptr);

    // False when the file existed but could not be read: it is then never overwritten.
    [[nodiscard]] bool writable() const { return m_writable; }
    // True when the table holds less than the file (a line cut, lines left unread), so the file is kept
    // as a backup before it is first replaced.
    [[nodiscard]] bool needsBackup() const { return m_needsBackup; }

    // The file could not be read, for reason: it is never overwritten in this run.
    void refuseWrites(std::string reason);
    // The file holds bytes as this run read or wrote them (only their first part when cut): a file
    // that differs from them at the next save was changed by hand and is kept as a backup.
    void seen(std::string bytes, bool cut = false);

private:
    bool m_writable = true;
    std::string m_readError;
    bool m_needsBackup = false;
    [[nodiscard]] bool sameAsSeen(const std::string& onDisk) const;

    // Unset while this run knows of no file.
    std::optional<std::string> m_bytesSeen;
    // The bytes seen are the first MaxCfgBytes of a longer file.
    bool m_seenCut = false;
};

} // namespace zeptora
