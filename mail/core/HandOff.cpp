#include "HandOff.h"

#include "TextCuts.h"

namespace zeptora::mail {

HandOff splitHandOff(std::string_view argument) {
    const std::size_t comma = argument.find(',');
    if (comma == std::string_view::npos)
        return {{}, std::string(withoutLastChar(argument))};
    return {std::string(argument.substr(0, comma)), std::string(argument.substr(comma + 1))};
}

bool namesNote(std::string_view mailParam) {
    // std::string_view compares bytes as unsigned char, as the rule wants for UTF-8 names.
    return mailParam > std::string_view(" ");
}

} // namespace zeptora::mail
