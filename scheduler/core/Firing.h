#pragma once

#include "Desktop.h"
#include "EventTable.h"
#include "Outcome.h"
#include "Result.h"
#include "TimeOfDay.h"

#include <optional>
#include <string>
#include <vector>

namespace zeptora {

// The largest note file shown; a larger one is reported instead.
inline constexpr std::size_t MaxNoteBytes = 65536;

// Fires the event in slot table.CurrentEvent: clipboard for the dialer, sound, program, mail
// companion or note window, then retires a one-time event or moves a repeating one on.
// Returns what the user must be told: a program that could not be started, a note that cannot be
// shown or mailed (the event still moves on).
[[nodiscard]] std::vector<std::string> RunIt(EventTable& table, ParsedEvent& event, const LocalTime& now,
                                             Desktop& desktop);

// Reads a note file for showing, at most MaxNoteBytes of it: a larger one, or one that cannot be
// read, fails with the message to show.
[[nodiscard]] Result<std::string> readNoteFile(const std::string& path);

// Replaces the first "mm-dd-yy" in params with the date.
[[nodiscard]] std::string replaceDateToken(std::string params, const LocalTime& now);

} // namespace zeptora
