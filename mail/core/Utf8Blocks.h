#pragma once

#include <string>

namespace zeptora::mail {

// A message's readable text, arriving in blocks, made valid UTF-8 as Qt's UTF-8 decoder reads it,
// so that each block can be shown as its bytes: every byte that starts no character becomes
// U+FFFD, a character split between blocks goes out whole with the later one, and a byte order
// mark at the very start of the text is dropped. The start of a character at the text's end that
// never finishes is not shown.
class Utf8Blocks {
public:
    // Makes the next block valid UTF-8 in place; text that is valid already (nearly all) stays as it is.
    void mend(std::string& block);
    // For the text of a new message.
    void reset();

private:
    std::string m_held; // the start of a character that the last block did not finish
    bool m_started = false;
};

} // namespace zeptora::mail
