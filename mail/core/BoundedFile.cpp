/*
 * Reads a file under a size limit that is checked twice: stat refuses a regular file already too
 * large, and readWholeFile's cut flag catches one that stat let through.
 */
#include "BoundedFile.h"

#include "SafeFile.h"
#include "StatusTexts.h"

#include <sys/stat.h>

namespace zeptora::mail {

Result<std::string> readBoundedFile(const std::string& path, std::size_t maxBytes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) > maxBytes)
        return Outcome::failure(tooLargeText(maxBytes));
    bool cut = false;
    Result<std::string> bytes = readWholeFile(path, maxBytes, &cut);
    if (!bytes.failed() && cut)
        return Outcome::failure(tooLargeText(maxBytes));
    return bytes;
}

} // namespace zeptora::mail
