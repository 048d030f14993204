#pragma once

// Whole-file reading and replacing for the files both programs keep in their folder.

#include <optional>
#include <string>
#include <string_view>

namespace zeptora {

// Replaces path with bytes so that a failure never leaves a truncated file: the bytes go to a
// temporary file beside it, which is then renamed over it (over a symbolic link's target, so
// the link stays). On failure returns false and the reason.
[[nodiscard]] bool writeFileReplacing(const std::string& path, std::string_view bytes, std::string* error);

// Reads a whole file; on failure returns nullopt and the reason.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::string& path, std::string* error);

} // namespace zeptora
