#include "Text.h"

#include "ConvertError.h"

#include <algorithm>
#include <climits>

namespace zeptora {

namespace {

// Handles CR LF as one break by stepping over the LF, so text already in the wanted form comes out
// the same. A CR LF followed by a CR counts as two breaks, which keeps blank lines.
std::string withLineBreaks(std::string_view text, std::string_view lineBreak) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            result += lineBreak;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string toUpperAscii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upperAscii);
    return result;
}

std::string toLowerAscii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerAscii);
    return result;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return compareIgnoreCase(a, b) == 0;
}

int compareIgnoreCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared as unsigned, since a signed char would sort bytes from 0x80 up before the ASCII
        // ones. Folding to upper case also decides where punctuation falls: '_' (0x5F) comes after
        // 'B' (0x42), so "ab" sorts before "a_".
        const auto ca = static_cast<unsigned char>(upperAscii(a[i]));
        const auto cb = static_cast<unsigned char>(upperAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // One text is the beginning of the other here, and the shorter sorts first.
    return a.size() < b.size() ? -1 : 1;
}

int StrToInt(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // Reached with nothing left for an empty text, blanks alone or a bare sign; without this check
    // they would read as 0.
    if (rest.empty())
        throw ConvertError::invalidInteger(std::string(text));
    long long value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            throw ConvertError::invalidInteger(std::string(text));
        value = value * 10 + (c - '0');
        // Checked at each digit so that a long run of digits cannot overflow the long long. The
        // limit is one above INT_MAX because the sign is not applied yet: "-2147483648" must get
        // through.
        if (value > static_cast<long long>(INT_MAX) + 1)
            throw ConvertError::invalidInteger(std::string(text));
    }
    if (negative)
        value = -value;
    // Catches the one value the loop lets past wrongly for a positive number: 2147483648 without a
    // minus.
    if (value > INT_MAX || value < INT_MIN)
        throw ConvertError::invalidInteger(std::string(text));
    return static_cast<int>(value);
}

std::string toCrLf(std::string_view text) {
    return withLineBreaks(text, "\r\n");
}

std::string toLf(std::string_view text) {
    return withLineBreaks(text, "\n");
}

std::string fileNamePart(std::string_view path) {
    // A path ending in '/' gives an empty name; one without a slash is returned whole.
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A backslash before a quote or a backslash stands for that character.
bool escapesNext(std::string_view text, std::size_t i) {
    return text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\'' || text[i + 1] == '"' || text[i + 1] == '\\');
}

// Where the quote at open is closed by the same quote, not escaped; npos when it is not.
std::size_t closingQuote(std::string_view text, std::size_t open) {
    // Steps over escaped characters so that an escaped quote does not close the group. The other
    // kind of quote inside is ordinary text.
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (escapesNext(text, i))
            ++i;
        else if (text[i] == text[open])
            return i;
    }
    return std::string_view::npos;
}

} // namespace

std::vector<std::string> splitParameters(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that a pair of quotes with nothing between them still
    // yields an empty argument.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isBlank(c)) {
            if (inWord)
                words.push_back(std::move(word));
            // The string may just have been moved from, which leaves its content unspecified, so
            // it is cleared before reuse.
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        // Tested before the quote check, so an escaped quote is added as a character and opens no
        // group.
        if (escapesNext(text, i)) {
            word += text[++i];
            continue;
        }
        const std::size_t close = (c == '\'' || c == '"') ? closingQuote(text, i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            word += c;
            continue;
        }
        // Ends with i on the closing quote, which the outer loop then passes. The word stays open,
        // so a"b c"d becomes the single argument ab cd.
        for (++i; i < close; ++i) {
            if (escapesNext(text, i))
                ++i;
            word += text[i];
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace zeptora
