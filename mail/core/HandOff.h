#pragma once

#include "HandOffArgument.h"

#include <cstddef>
#include <string_view>

namespace zeptora::mail {

// The largest note the mail window loads, far above any note typed by hand; a larger one is refused.
inline constexpr std::size_t MaxNoteBytes = std::size_t{64} * 1024 * 1024;

// Whether Send has a handed-over note to send: the note name compares greater than a single blank
// (byte by byte, a beginning of the other being the smaller). An empty name, a blank, or one that
// starts with a control character does not.
[[nodiscard]] bool namesNote(std::string_view mailParam);

} // namespace zeptora::mail
