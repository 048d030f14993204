#include "MailSettings.h"

#include "TextCuts.h"

namespace zeptora::mail {

namespace {

// Takes the next line off bytes, without its line end.
std::string_view takeLine(std::string_view& bytes) {
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view line = bytes.substr(0, end);
    if (end == std::string_view::npos) {
        bytes = {};
        return line;
    }
    const std::size_t next = bytes.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    bytes.remove_prefix(next);
    return line;
}

} // namespace

SettingsLine splitSettingsLine(std::string_view line) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return {{}, cutChars(line, SettingsFieldChars)};
    return {std::string(line.substr(0, comma)), cutChars(line.substr(comma + 1), SettingsFieldChars)};
}

MailSettings readSettings(std::string_view bytes) {
    MailSettings settings;
    const std::string_view first = takeLine(bytes);
    if (first.empty())
        return settings;
    settings.smtp = splitSettingsLine(first);
    const std::string_view second = takeLine(bytes);
    if (!second.empty())
        settings.pop = splitSettingsLine(second);
    return settings;
}

std::string settingsFileBytes(std::string_view smtpHost, std::string_view homeAddr, std::string_view popHost,
                              std::string_view userName) {
    std::string bytes;
    bytes.append(smtpHost).append(",").append(homeAddr).append("\r\n");
    bytes.append(popHost).append(",").append(userName).append("\r\n");
    return bytes;
}

} // namespace zeptora::mail
