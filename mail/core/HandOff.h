#pragma once

#include <string>
#include <string_view>

namespace zeptora::mail {

// The one argument the scheduler starts the mail window with: recipients, a comma, a note file name.
struct HandOff {
    std::string to;       // before the first comma; empty when there is none
    std::string noteFile; // after the first comma; without a comma, the argument less its last character

    bool operator==(const HandOff&) const = default;
};

[[nodiscard]] HandOff splitHandOff(std::string_view argument);

// Whether Send has a handed-over note to send: the note name compares greater than a single blank
// (byte by byte, a beginning of the other being the smaller). An empty name, a blank, or one that
// starts with a control character does not.
[[nodiscard]] bool namesNote(std::string_view mailParam);

} // namespace zeptora::mail
