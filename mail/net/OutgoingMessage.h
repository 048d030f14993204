#pragma once

#include "MailDocument.h"

#include <QByteArray>
#include <QDateTime>

namespace zeptora::mail {

// The wire form of one message from its headers and its body text, through GMime: each header
// as given (an address name or a text that is not plain ASCII as RFC 2047 words, the Message-Id
// as a valid msg-id), Date and MIME-Version added when not given; a body that cannot travel as
// written goes quoted-printable as "text/plain; charset=UTF-8".
class OutgoingMessage {
public:
    // headers must hold no CR, LF or NUL (checked before); body is UTF-8 or any bytes from a file.
    [[nodiscard]] static OutgoingMessage build(const MailHeaders& headers, QByteArray body,
                                               const QDateTime& now = QDateTime::currentDateTime());

    QByteArray head; // the header lines and the blank line after them, LF line ends
    QByteArray body; // the body in its transfer encoding, LF or CR LF line ends
    bool quotedPrintable = false;
};

} // namespace zeptora::mail
