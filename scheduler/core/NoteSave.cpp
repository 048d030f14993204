#include "NoteSave.h"

#include "Firing.h"
#include "SafeFile.h"
#include "Text.h"

#include <filesystem>

namespace zeptora {

namespace {

namespace fs = std::filesystem;

// Anything by that name, a dangling link too.
bool taken(const std::string& path) {
    std::error_code code;
    return fs::exists(fs::symlink_status(path, code));
}

// True when the note file at path holds something other than asRead: another text, or bytes that
// cannot be read. A file that is gone holds nothing Save could overwrite.
bool changedSince(const std::string& path, const std::string& asRead) {
    if (!taken(path))
        return false;
    bool cut = false;
    const Result<std::string> now = readWholeFile(path, MaxNoteBytes, &cut);
    return now.failed() || cut || decodeNote(toLf(now.value())).text != asRead;
}

} // namespace

std::string editedCopyPath(const std::string& path, int n) {
    const fs::path note(path);
    const std::string mark = n == 1 ? " (edited)" : " (edited " + std::to_string(n) + ")";
    return (note.parent_path() / (note.stem().string() + mark + note.extension().string())).string();
}

Result<std::string> saveNote(const std::string& path, const std::string& asRead, std::string_view bytes) {
    std::string target = path;
    if (changedSince(path, asRead)) {
        int n = 1;
        while (taken(editedCopyPath(path, n)))
            ++n;
        target = editedCopyPath(path, n);
    }
    const Outcome written = writeFileReplacing(target, bytes);
    if (written.failed())
        return written;
    return target;
}

} // namespace zeptora
