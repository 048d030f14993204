#pragma once

// The one command-line argument the scheduler starts the mail companion with: the recipients, a
// comma and the note file's name. Both programs build and take it apart here, so the two never
// disagree about where the recipients end.

#include <string>
#include <string_view>

namespace zeptora {

struct HandOff {
    std::string to;       // the recipients, as the event gives them; they may hold commas
    std::string noteFile; // the note file's bare name, which never holds a comma

    bool operator==(const HandOff&) const = default;
};

// recipients + "," + noteName.
[[nodiscard]] std::string handOffArgument(std::string_view recipients, std::string_view noteName);

// Splits at the last comma: everything before it is the recipients (commas and quoted display
// names included), everything after it the note's name. Without a comma the recipients are empty
// and the name is the argument less its last character.
[[nodiscard]] HandOff splitHandOff(std::string_view argument);

} // namespace zeptora
