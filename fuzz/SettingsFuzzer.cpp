// libFuzzer target over the mail window's settings file and its hand-off argument. Besides crashes
// and sanitizer findings it checks what the readers promise about their results.

#include "HandOff.h"
#include "MailSettings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace zeptora;
using namespace zeptora::mail;

namespace {

void check(bool promise) {
    if (!promise)
        std::abort();
}

bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t countChars(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char b) { return !continuesCharacter(b); }));
}

// A split line is the line again: the host before the first comma, the second field a whole-character
// beginning of the rest, cut only where the rest is longer than the limit.
void checkSplit(std::string_view line) {
    const SettingsLine split = splitSettingsLine(line);
    const std::size_t comma = line.find(',');
    check(split.host.find(',') == std::string::npos);
    const std::string_view rest = comma == std::string_view::npos ? line : line.substr(comma + 1);
    check(comma == std::string_view::npos ? split.host.empty() : split.host == line.substr(0, comma));
    check(rest.substr(0, split.second.size()) == split.second);
    check(countChars(split.second) <= SettingsFieldChars);
    check(split.second.size() == rest.size() || !continuesCharacter(rest[split.second.size()]));
    check(split.second.size() == rest.size() || countChars(rest) > SettingsFieldChars);
}

void checkSettings(std::string_view bytes) {
    const MailSettings settings = readSettings(bytes);
    const std::string_view first = bytes.substr(0, bytes.find_first_of("\r\n"));
    check(settings.smtp.has_value() == !first.empty());
    check(!settings.pop || settings.smtp);
    checkSplit(first);
    if (settings.smtp) {
        // What is written comes back, as long as no field holds a comma or a line break.
        const SettingsLine& smtp = *settings.smtp;
        const SettingsLine pop = settings.pop.value_or(SettingsLine{"p", "u"});
        const std::string written = settingsFileBytes(smtp.host, smtp.second, pop.host, pop.second);
        const auto clean = [](const std::string& field) { return field.find_first_of(",\r\n") == std::string::npos; };
        if (clean(smtp.second) && clean(pop.second) && !(smtp.host.empty() && smtp.second.empty())) {
            const MailSettings back = readSettings(written);
            check(back.smtp == smtp);
            check(back.pop.has_value() && *back.pop == pop);
        }
    }
}

void checkHandOff(std::string_view argument) {
    const HandOff handOff = splitHandOff(argument);
    check(handOff.noteFile.find(',') == std::string::npos);
    if (argument.find(',') != std::string_view::npos) {
        check(handOffArgument(handOff.to, handOff.noteFile) == argument);
    } else {
        check(handOff.to.empty());
        check(argument.substr(0, handOff.noteFile.size()) == handOff.noteFile);
        check(handOff.noteFile.size() < argument.size() || argument.empty());
    }
    (void)namesNote(handOff.noteFile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkSettings(bytes);
    checkHandOff(bytes.substr(0, bytes.find('\n')));
    return 0;
}
