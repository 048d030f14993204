#pragma once

#include "EventTable.h"
#include "Outcome.h"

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
// line is cut to its first 255 characters.
[[nodiscard]] std::vector<std::string> splitCfgLines(std::string_view bytes);

// Fills the table from the bytes of a schedule file. Stops at the first empty line, and returns a
// message naming it when lines follow; on a line that does not convert, or a 25th event, stops there
// and fails with the message (the events before it stay).
[[nodiscard]] Outcome ReadSchedule(std::string_view bytes, EventTable& table, ParsedEvent& event);

// The default schedule when no file exists: one line for 5:30 PM that is not armed in this run.
void NewConfig(EventTable& table, ParsedEvent& event);

// Binds table.CfgFile to startDir + "/Zeptora.cfg" and loads it, or builds the default schedule
// when there is none. A file that exists but cannot be read, or is no regular file, leaves the
// table empty and marks the file as not to be overwritten. Of a longer file only the first
// MaxCfgBytes are read, and it is kept as a backup before it is first replaced. A failure holds
// what start-up has to tell the user.
[[nodiscard]] Outcome loadSchedule(const std::string& startDir, EventTable& table, ParsedEvent& event);

// The exact bytes of a schedule file: reserved line, chime flag, event lines, each ending in CR LF.
[[nodiscard]] std::string scheduleBytes(const std::string& reservedLine, bool chimeOn,
                                        const std::vector<std::string>& lines);

inline constexpr const char* CfgBackupSuffix = ".bak";

// Writes the schedule file from the editor's list. Refuses when the file could not be read at
// start-up. Before replacing it, keeps as "Zeptora.cfg.bak" a file that was read only in part (before
// its first replacement) or that was changed on disk since this run last read or wrote it; the latter
// is told in notice. A failure's message names the file and the reason.
Outcome WriteCfgFile(EventTable& table, const std::vector<std::string>& lines, std::string* notice = nullptr);

} // namespace zeptora
