#pragma once

// Whole-file reading and replacing for the files both programs keep in their folder.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zeptora {

// Replaces path with bytes so that a failure never leaves a truncated file: the bytes go to a
// temporary file beside it, which is then renamed over it (over a symbolic link's target, so
// the link stays). On failure returns false and the reason.
[[nodiscard]] bool writeFileReplacing(const std::string& path, std::string_view bytes, std::string* error);

inline constexpr std::size_t NoReadLimit = std::numeric_limits<std::size_t>::max();

// Reads a whole regular file, never waiting on open (a FIFO or a device is refused, not opened
// for good) and never reading more than maxBytes. A longer file fails with "File too large", or,
// when cut is given, gives its first maxBytes and sets *cut. On failure returns nullopt and the reason.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::string& path, std::string* error,
                                                       std::size_t maxBytes = NoReadLimit, bool* cut = nullptr);

} // namespace zeptora
