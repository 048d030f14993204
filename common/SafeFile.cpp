#include "SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace zeptora {

namespace fs = std::filesystem;

std::optional<std::string> readWholeFile(const std::string& path, std::string* error) {
    std::error_code code;
    if (fs::is_directory(path, code)) {
        *error = std::strerror(EISDIR);
        return std::nullopt;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, got);
    if (std::ferror(file.get())) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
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
