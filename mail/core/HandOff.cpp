#include "HandOff.h"

namespace zeptora::mail {

bool namesNote(std::string_view mailParam) {
    // std::string_view compares bytes as unsigned char, as the rule wants for UTF-8 names.
    return mailParam > std::string_view(" ");
}

} // namespace zeptora::mail
