#pragma once

#include "Desktop.h"
#include "EventTable.h"
#include "Outcome.h"
#include "TimeOfDay.h"

#include <optional>
#include <string>

namespace zeptora {

// The largest note file shown; a larger one is reported instead.
inline constexpr std::size_t MaxNoteBytes = 65536;

// Fires the event in slot table.CurrentEvent: clipboard for the dialer, sound, program, mail
// companion or note window, then retires a one-time event or moves a repeating one on.
// Fails with a message when the note file could not be read or is too large (the event still moves on).
[[nodiscard]] Outcome RunIt(EventTable& table, ParsedEvent& event, const LocalTime& now, Desktop& desktop);

// Replaces the first "mm-dd-yy" in params with the date.
[[nodiscard]] std::string replaceDateToken(std::string params, const LocalTime& now);

} // namespace zeptora
