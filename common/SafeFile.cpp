#include "SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeptora {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

} // namespace

std::optional<std::string> readWholeFile(const std::string& path, std::string* error, std::size_t maxBytes, bool* cut) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    const FileCloser closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
        return std::nullopt;
    }
    if (cut)
        *cut = false;
    std::string bytes;
    char buffer[8192];
    while (bytes.size() <= maxBytes) {
        // One byte past the limit tells a longer file from one of exactly maxBytes.
        const std::size_t left = maxBytes - bytes.size();
        const std::size_t want = left >= sizeof buffer ? sizeof buffer : left + 1;
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!cut) {
        *error = std::strerror(EFBIG);
        return std::nullopt;
    }
    bytes.resize(maxBytes);
    *cut = true;
    return bytes;
}

bool writeFileReplacing(const std::string& path, std::string_view bytes, std::string* error) {
    std::error_code code;
    std::string target = path;
    if (fs::symlink_status(path, code).type() == fs::file_type::symlink) {
        target = fs::weakly_canonical(path, code).string();
        if (code) {
            *error = code.message();
            return false;
        }
    }
    const std::string temporary = target + ".saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (out)
            out.flush();
        if (!out) {
            *error = std::strerror(errno);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    fs::rename(temporary, target, code);
    if (code) {
        *error = code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

} // namespace zeptora
