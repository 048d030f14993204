#pragma once

namespace zeptora::mail {

// Where a client's connection stands. The numbers are the ones State() and OnStateChanged hand
// out, so their order is fixed.
enum class ConnectionState : int {
    Connecting = 1,
    Resolving = 2,
    Resolved = 3,
    Connected = 4,
    Disconnecting = 5,
    Disconnected = 6, // also before the first connection
};

// Where a POP session stands in its protocol, as ProtocolState() hands it out.
enum class PopState : int {
    None = 0, // not connected, or the greeting is still awaited
    AwaitingAuthorization = 1,
    Authorized = 2,
};

[[nodiscard]] constexpr int toNumber(ConnectionState state) {
    return static_cast<int>(state);
}
[[nodiscard]] constexpr int toNumber(PopState state) {
    return static_cast<int>(state);
}

} // namespace zeptora::mail
