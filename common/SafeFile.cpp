#include "SafeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

Result<std::string> readWholeFile(const std::string& path, std::size_t maxBytes, bool* cut) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Outcome::failure(std::strerror(errno));
    const FileCloser closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return Outcome::failure(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return Outcome::failure(S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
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
        if (got < 0)
            return Outcome::failure(std::strerror(errno));
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!cut)
        return Outcome::failure(std::strerror(EFBIG));
    bytes.resize(maxBytes);
    *cut = true;
    return bytes;
}

namespace {

std::string reasonOf(int number) {
    return std::strerror(number);
}

// Writes all of bytes to fd; false with errno set when it could not.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A file with more than one name is rewritten where it is, so that every name keeps the new bytes.
Outcome writeInPlace(const std::string& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Outcome::failure(reasonOf(errno));
    const bool ok = writeAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    const int failure = errno;
    ::close(fd);
    if (!ok)
        return Outcome::failure(reasonOf(failure));
    return {};
}

mode_t modeForANewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::optional<std::string> fileSavedThrough(std::string_view name) {
    // mkostemp's six letters or digits.
    constexpr std::size_t unique = 6;
    const std::size_t fixed = 1 + SaveTemporaryMark.size() + unique;
    if (name.size() <= fixed || name.front() != '.')
        return std::nullopt;
    const std::string_view tail = name.substr(name.size() - unique);
    if (name.substr(name.size() - unique - SaveTemporaryMark.size(), SaveTemporaryMark.size()) != SaveTemporaryMark ||
        !std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return std::string(name.substr(1, name.size() - fixed));
}

Outcome writeFileReplacing(const std::string& path, std::string_view bytes) {
    std::error_code code;
    std::string target = path;
    if (fs::symlink_status(path, code).type() == fs::file_type::symlink) {
        target = fs::weakly_canonical(path, code).string();
        if (code)
            return Outcome::failure(code.message());
    }
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            return Outcome::failure("It is not a regular file");
        // The permission the file itself gives: a save must not get round it by replacing the file.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return Outcome::failure(reasonOf(errno));
        if (old.st_nlink > 1)
            return writeInPlace(target, bytes);
    }
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty())
        folder = ".";
    // A name no one can have planted: created new (O_EXCL), readable by the owner only until it is done.
    std::string temporary =
        (folder / ("." + fs::path(target).filename().string() + std::string(SaveTemporaryMark) + "XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Outcome::failure(reasonOf(errno));
    const auto discard = [&](int number) {
        ::unlink(temporary.c_str());
        return Outcome::failure(reasonOf(number));
    };
    const auto fail = [&](int number) {
        ::close(fd);
        return discard(number);
    };
    if (!writeAll(fd, bytes))
        return fail(errno);
    if (exists) {
        // Only root may give a file away; an owner of another group simply keeps their own.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // When that fails too, the file keeps the group it was made with. Fortified, glibc
            // declares fchown warn_unused_result, which a cast to void does not silence.
            [[maybe_unused]] const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return fail(errno);
    } else if (::fchmod(fd, modeForANewFile()) != 0) {
        return fail(errno);
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0)
        return discard(errno);
    syncFolder(folder.string());
    return {};
}

} // namespace zeptora
