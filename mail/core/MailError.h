#pragma once

namespace zeptora::mail {

// The numbers TSMTP and TPOP report with OnError; the description says what happened and the
// error list holds the details (the server's reply, the TLS reasons).
enum MailError : int {
    ConnectFailed = 1003,  // no connection could be set up: name not found, refused, unreachable
    Timeout = 1004,        // the server did not answer in time
    ServerRefused = 1005,  // the server answered a command with a refusal (4xx/5xx, -ERR)
    ConnectionLost = 1006, // the server closed the connection before the exchange had ended
    BadReply = 1007,       // a reply that does not follow the protocol, or one too long to be one
    TlsFailed = 1008,      // TLS could not be set up, or the server's certificate does not check out
    LocalRefusal = 1009,   // refused here before sending: a line break in a header, an address that is not one
    AuthFailed = 1010,     // the login was refused, or cannot be done without sending the password in the clear
    FileFailed = 1011,     // the file to be sent could not be read
};

} // namespace zeptora::mail
