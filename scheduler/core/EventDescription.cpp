/*
 * Turns one schedule line into a spoken sentence by splitting it with ThisEvent and collecting
 * phrases in the order time, action, repeat. The phrases are joined with commas at the end, so
 * each step only decides whether its phrase belongs. Nothing is kept between calls.
 */
#include "EventDescription.h"

#include "ConvertError.h"
#include "EventLine.h"
#include "Text.h"

#include <vector>

namespace zeptora {

namespace {

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text of blanks alone has to leave here, because substr throws when its start lies past the
    // end.
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string withWhat(std::string_view doing, std::string_view what) {
    return what.empty() ? std::string(doing) : std::string(doing) + " " + std::string(what);
}

std::string every(int minutes) {
    // Only whole hours are said in hours: 120 gives "every 2 hours", 90 gives "every 90 minutes".
    if (minutes % 60 == 0)
        return minutes == 60 ? "every hour" : "every " + std::to_string(minutes / 60) + " hours";
    return minutes == 1 ? "every minute" : "every " + std::to_string(minutes) + " minutes";
}

} // namespace

std::string describeEvent(std::string_view line) {
    ParsedEvent event;
    event.LineBuf = std::string(line);
    try {
        ThisEvent(event);
    } catch (const ConvertError&) {
        return std::string(line);
    }
    const NoteReference reference = splitNoteReference(event.EventParams);
    const std::string params = trimmed(reference.params);
    const bool mail = toUpperAscii(event.EventProgram) == "ZPTMAIL.EXE";
    std::vector<std::string> parts{trimmed(event.EventTimeText)};
    if (mail && !reference.noteName.empty())
        parts.push_back("mails the note " + reference.noteName + (params.empty() ? "" : " to " + params));
    else if (toLowerAscii(event.EventProgram).ends_with(".wav"))
        parts.push_back("plays " + event.EventProgram);
    else if (!event.EventProgram.empty())
        parts.push_back(withWhat("runs " + event.EventProgram, params));
    if (!mail && !reference.noteName.empty())
        parts.push_back("shows the note " + reference.noteName);
    // With only the time collected, nothing fires. This has to be asked before the repeat adds its
    // phrase.
    if (parts.size() == 1)
        parts.emplace_back("does nothing");
    if (event.EventRepeat > 0)
        parts.push_back(every(event.EventRepeat));
    std::string description = parts.front();
    for (std::size_t part = 1; part < parts.size(); ++part)
        description += ", " + parts[part];
    return description;
}

} // namespace zeptora
