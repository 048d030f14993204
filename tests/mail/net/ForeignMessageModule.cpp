// A message module built from other sources, as a half-installed update or a build tree's stale
// copy leaves one: its headersOf hands out headers of an older shape (two pointers where a header
// now holds two strings), and the rest of its table is empty. FOREIGN_LAYOUT_VERSION,
// FOREIGN_LAYOUT_SIZE and FOREIGN_HEADER_SIZE give the layout it tells; without them it tells
// none, as modules did before they told one.
#include "MessageModule.h"

#include <string_view>
#include <vector>

namespace {

struct OlderHeader {
    const char* name;
    const char* value;
};

std::vector<OlderHeader> olderHeadersOf(std::string_view) {
    return {{"Subject", "older"}, {"From", "older@x.test"}};
}

zeptora::mail::MessageModule olderTable() {
    zeptora::mail::MessageModule table{};
    // What a client of this build calls headersOf is another function here.
    table.headersOf = reinterpret_cast<decltype(table.headersOf)>(&olderHeadersOf);
    return table;
}

const zeptora::mail::MessageModule Table = olderTable();

} // namespace

#ifdef FOREIGN_LAYOUT_VERSION
extern "C" __attribute__((visibility("default"))) zeptora::mail::MessageModuleLayout zptmail_message_module_layout() {
    return {FOREIGN_LAYOUT_VERSION, FOREIGN_LAYOUT_SIZE, FOREIGN_HEADER_SIZE};
}
#endif

extern "C" __attribute__((visibility("default"))) const zeptora::mail::MessageModule* zptmail_message_module() {
    return &Table;
}
