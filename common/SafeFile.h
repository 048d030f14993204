#pragma once

// Whole-file reading and replacing for the files both programs keep in their folder.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zeptora {

// Replaces path with bytes so that a failure never leaves a truncated file, as Qt's QSaveFile does:
// a file the user may not write is refused; otherwise the bytes go to a new temporary file of a
// unique name beside it (created exclusively, private until done), which takes the old file's mode
// and, where permitted, its owner, is flushed to disk and renamed over it, and the folder is flushed.
// A symbolic link is written through (the link stays); a file with more than one hard link is
// rewritten in place, so that its other names keep the new bytes. On failure returns false and the
// reason ("Permission denied").
[[nodiscard]] bool writeFileReplacing(const std::string& path, std::string_view bytes, std::string* error);

inline constexpr std::size_t NoReadLimit = std::numeric_limits<std::size_t>::max();

// Reads a whole regular file, never waiting on open (a FIFO or a device is refused, not opened
// for good) and never reading more than maxBytes. A longer file fails with "File too large", or,
// when cut is given, gives its first maxBytes and sets *cut. On failure returns nullopt and the reason.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::string& path, std::string* error,
                                                       std::size_t maxBytes = NoReadLimit, bool* cut = nullptr);

} // namespace zeptora
