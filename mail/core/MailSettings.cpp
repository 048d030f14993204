/*
 * Converts between the settings file's two lines and host/second-field pairs; reading takes lines
 * off the front of one view, so the order of the calls decides which is SMTP.
 */
#include "MailSettings.h"

#include "TextCuts.h"

namespace zeptora::mail {

SettingsLine splitSettingsLine(std::string_view line) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return {{}, cutChars(line, SettingsFieldChars)};
    // Later commas stay in the second field: "h,a,b" gives "h" and "a,b".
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
    // Two empty fields still give ",", which reads back as a line that is there.
    bytes.append(smtpHost).append(",").append(homeAddr).append("\r\n");
    bytes.append(popHost).append(",").append(userName).append("\r\n");
    return bytes;
}

} // namespace zeptora::mail
