// A message module built from other sources, as a half-installed update leaves one: its table is
// empty, so a client that called through it would crash. FOREIGN_LAYOUT_VERSION and
// FOREIGN_LAYOUT_SIZE give the layout it tells; without them it tells none, as modules did before
// they told one.
#include "MessageModule.h"

namespace {

const zeptora::mail::MessageModule Empty{};

} // namespace

#ifdef FOREIGN_LAYOUT_VERSION
extern "C" __attribute__((visibility("default"))) zeptora::mail::MessageModuleLayout zptmail_message_module_layout() {
    return {FOREIGN_LAYOUT_VERSION, FOREIGN_LAYOUT_SIZE};
}
#endif

extern "C" __attribute__((visibility("default"))) const zeptora::mail::MessageModule* zptmail_message_module() {
    return &Empty;
}
