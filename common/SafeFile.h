#pragma once

// Whole-file reading and replacing for the files both programs keep in their folder.

#include "Outcome.h"
#include "Result.h"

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
// rewritten in place, so that its other names keep the new bytes. A failure holds the reason
// ("Permission denied").
Outcome writeFileReplacing(const std::string& path, std::string_view bytes);

// What marks the temporary file of a save: "." + the file's name + this + six letters or digits. No
// one names a file of their own so, so a start may sweep such files away without asking.
inline constexpr std::string_view SaveTemporaryMark = ".zeptora-save-";
// The name of the file whose save made the temporary file name, or nullopt when name is no such file.
[[nodiscard]] std::optional<std::string> fileSavedThrough(std::string_view name);

inline constexpr std::size_t NoReadLimit = std::numeric_limits<std::size_t>::max();

// Reads a whole regular file, never waiting on open (a FIFO or a device is refused, not opened
// for good) and never reading more than maxBytes. A longer file fails with "File too large", or,
// when cut is given, gives its first maxBytes and sets *cut. A failure holds the reason.
Result<std::string> readWholeFile(const std::string& path, std::size_t maxBytes = NoReadLimit, bool* cut = nullptr);

} // namespace zeptora
