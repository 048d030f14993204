#pragma once

#include "EventTable.h"
#include "TimeOfDay.h"

#include <array>
#include <string>
#include <string_view>

namespace zeptora {

// Snooze lengths in minutes, by the item's index in the note window's snooze menu.
inline constexpr std::array<int, 8> SnoozeMinutes{5, 15, 30, 60, 120, 240, 480, 1440};

// Makes the event that showed the note file noteFileName due again minutes from now, across
// midnight too: the first slot whose note reference names exactly that file becomes due at now + minutes, or at its
// own occurrence when that is still to come today and later, and a fired one-time event is armed
// again. Returns that slot, or 0 when no line holds the name (the table is then unchanged).
int Delay(EventTable& table, const std::string& noteFileName, int minutes, const LocalTime& now);

} // namespace zeptora
