#pragma once

#include "Result.h"

#include <string>
#include <string_view>

namespace zeptora {

// Where Save puts the text of the note window.
//
// bytes go over the note file at path when it still holds asRead (the text the window showed, as
// decodeNote gives it with LF line breaks) or is gone. When another program changed it since, its
// text is kept and bytes go to a new file beside it, "<name> (edited).txt", or "(edited 2)" and so on
// when that name is taken. Returns the path written, or the reason nothing could be.
[[nodiscard]] Result<std::string> saveNote(const std::string& path, const std::string& asRead, std::string_view bytes);

// The name of the n-th file (from 1) that holds a Save's text beside the changed note file at path.
[[nodiscard]] std::string editedCopyPath(const std::string& path, int n);

} // namespace zeptora
