#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeptora::mail {

// The settings file's name, in the folder the program runs in.
inline constexpr const char* SettingsFileName = "ZptMail.cfg";

// The most a settings file may hold: two short lines. A larger file is not read.
inline constexpr std::size_t SettingsMaxBytes = 4096;

// The longest second field a settings line gives, in characters.
inline constexpr std::size_t SettingsFieldChars = 80;

// One line of the settings file split at its first comma: a host and an address or user name.
struct SettingsLine {
    std::string host;
    std::string second;

    bool operator==(const SettingsLine&) const = default;
};

// What the settings file gives at start-up. Reading stops at the first empty line: a line that is
// not there is empty too.
struct MailSettings {
    std::optional<SettingsLine> smtp; // line 1: the SMTP host and the return address
    std::optional<SettingsLine> pop;  // line 2: the POP host and the user name

    // Both lines were there.
    [[nodiscard]] bool complete() const { return smtp.has_value() && pop.has_value(); }
};

// Splits at the first comma; the second field is cut to SettingsFieldChars characters. Without a
// comma the host is empty and the second field is the line.
[[nodiscard]] SettingsLine splitSettingsLine(std::string_view line);

// Reads the settings file's bytes. Lines end in CR LF (a lone CR or LF also ends one); lines after
// the second are not read.
[[nodiscard]] MailSettings readSettings(std::string_view bytes);

// The file's bytes: "host,address" and "host,user", each ended by CR LF, written as they are.
[[nodiscard]] std::string settingsFileBytes(std::string_view smtpHost, std::string_view homeAddr,
                                            std::string_view popHost, std::string_view userName);

} // namespace zeptora::mail
