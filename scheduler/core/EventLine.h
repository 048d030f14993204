#pragma once

#include "EventTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace zeptora {

// Splits event.LineBuf "time,program,repeat,parameters" into the fields of event, leaving LineBuf
// as it is. Throws ConvertError when the repeat is not a whole number.
void ThisEvent(ParsedEvent& event);

// Puts line in slot as its fields give it (through event): in use, inactive for a repeat below 0,
// or kept unreadable when its time or repeat does not convert, the reason then returned.
std::optional<std::string> placeLine(EventTable& table, int slot, const std::string& line, ParsedEvent& event);

// The parameters of an event line with its note reference "[name]" taken apart.
struct NoteReference {
    std::string params;   // the parameters proper
    std::string noteName; // empty when the line has no note
};

// A note reference ends the parameters: "[" name ".txt]" (any letter case), the name holding no
// "[". Brackets earlier in the parameters are the program's own.
[[nodiscard]] NoteReference splitNoteReference(std::string_view params);

// The note file name a line's note reference holds, empty when it has none. Takes the parameters as
// ThisEvent does (after the third comma) without converting the other fields: a line whose time or
// repeat is broken still names its note.
[[nodiscard]] std::string noteNameOf(std::string_view line);

} // namespace zeptora
