#pragma once

#include <stdexcept>
#include <string>

namespace zeptora {

// A text that does not convert; what() is the message shown to the user.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    static ConvertError invalidTime(const std::string& text) {
        return ConvertError("'" + text + "' is not a valid time");
    }
    static ConvertError invalidInteger(const std::string& text) {
        return ConvertError("'" + text + "' is not a valid integer value");
    }
    static ConvertError rangeCheck() { return ConvertError("Range check error"); }
};

} // namespace zeptora
