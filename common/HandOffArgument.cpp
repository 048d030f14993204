/*
 * Joins recipients and note name with a comma and cuts them apart at the last one.
 */
#include "HandOffArgument.h"

#include "TextCuts.h"

namespace zeptora {

std::string handOffArgument(std::string_view recipients, std::string_view noteName) {
    std::string argument(recipients);
    argument.append(",").append(noteName);
    return argument;
}

HandOff splitHandOff(std::string_view argument) {
    // For "a,b,1.txt" this is 3, giving "a,b" and "1.txt".
    const std::size_t comma = argument.rfind(',');
    if (comma == std::string_view::npos)
        return {{}, std::string(withoutLastChar(argument))};
    return {std::string(argument.substr(0, comma)), std::string(argument.substr(comma + 1))};
}

} // namespace zeptora
