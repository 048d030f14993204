/*
 * Takes schedule lines apart at their first three commas and files them in the table. ThisEvent
 * does the splitting, placeLine adds the due time and turns a failed conversion into an unreadable
 * slot, and the note functions look for a reference at the end of the parameters. Splitting works
 * on a copy, so the line stays whole.
 */
#include "EventLine.h"

#include "ConvertError.h"
#include "Text.h"
#include "TimeOfDay.h"

namespace zeptora {

namespace {

// Returns the text before the first comma; rest becomes the text after it. Without a comma the
// part before is empty and the rest stays whole.
std::string takeBeforeComma(std::string& rest) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string::npos)
        return {};
    std::string before = rest.substr(0, comma);
    rest.erase(0, comma + 1);
    return before;
}

} // namespace

void ThisEvent(ParsedEvent& event) {
    std::string rest = event.LineBuf;
    event.EventTimeText = cutChars(takeBeforeComma(rest), MaxTimeTextChars);
    event.EventProgram = takeBeforeComma(rest);
    // The parameters are everything after the third comma; the repeat is what stands before it.
    const std::size_t comma = rest.find(',');
    // Without a third comma all that is left counts as parameters and the repeat is 0: "09:00
    // AM,CALC.EXE,30" has the parameters "30".
    const std::string repeatText = comma == std::string::npos ? std::string() : rest.substr(0, comma);
    event.EventParams = comma == std::string::npos ? rest : rest.substr(comma + 1);
    // Converted last, so the other fields are already filled in when StrToInt throws.
    event.EventRepeat = repeatText.empty() ? 0 : StrToInt(repeatText);
}

std::optional<std::string> placeLine(EventTable& table, int slot, const std::string& line, ParsedEvent& event) {
    event.LineBuf = line;
    try {
        ThisEvent(event);
        // DueTime is evaluated before fillSlot is entered, so a time that throws has not yet
        // touched the slot.
        table.fillSlot(slot, line, DueTime(event.EventTimeText), event.EventRepeat);
        return std::nullopt;
    } catch (const ConvertError& error) {
        table.keepUnreadable(slot, line);
        return error.what();
    }
}

NoteReference splitNoteReference(std::string_view params) {
    static constexpr std::string_view ending = ".txt]";
    const bool endsInNote =
        params.size() >= ending.size() && toLowerAscii(params.substr(params.size() - ending.size())) == ending;
    const std::size_t bracket = endsInNote ? params.rfind('[') : std::string_view::npos;
    if (bracket == std::string_view::npos)
        return {std::string(params), {}};
    // The count leaves out both brackets: "/x [N1.txt]" has 11 characters and its bracket at 3, so
    // the name takes 11 - 3 - 2 = 6.
    return {std::string(params.substr(0, bracket)),
            std::string(params.substr(bracket + 1, params.size() - bracket - 2))};
}

std::string noteNameOf(std::string_view line) {
    std::string rest(line);
    (void)takeBeforeComma(rest);
    (void)takeBeforeComma(rest);
    const std::size_t comma = rest.find(',');
    return splitNoteReference(comma == std::string::npos ? std::string_view(rest)
                                                         : std::string_view(rest).substr(comma + 1))
        .noteName;
}

} // namespace zeptora
