#pragma once

#include "Result.h"

#include <cstddef>
#include <string>

namespace zeptora::mail {

// Reads the whole of a regular file of at most maxBytes, as the mail window reads its settings and
// the note handed over. Anything else fails with the reason: a FIFO or a device is refused without
// waiting on it, and a file larger than the limit is refused by its size before a byte of it is
// read (one that grows while it is read is cut off at the limit and refused too), with
// tooLargeText(maxBytes).
[[nodiscard]] Result<std::string> readBoundedFile(const std::string& path, std::size_t maxBytes);

} // namespace zeptora::mail
