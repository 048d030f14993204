#pragma once

#include <string>
#include <string_view>

namespace zeptora {

// What an event line does, in words for a screen reader: its time, then what fires, then how often
// (" 09:00 AM    ,,30,[N1.txt]" reads "09:00 AM, shows the note N1.txt, every 30 minutes"). A line
// whose repeat is no number is read as it stands.
[[nodiscard]] std::string describeEvent(std::string_view line);

} // namespace zeptora
