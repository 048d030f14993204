#pragma once

#include "MailDocument.h"

#include <QByteArray>
#include <QDateTime>

namespace zeptora::mail {

// The wire form of one message from its headers and its body text, through GMime: each header
// as given (an address name or a text that is not plain ASCII as RFC 2047 words, the Message-Id
// as a valid msg-id of its own), Date and MIME-Version added when not given; a body that cannot travel as
// written goes quoted-printable as "text/plain; charset=UTF-8".
class OutgoingMessage {
public:
    // headers must hold no CR, LF or NUL (checked before); body is UTF-8 or any bytes from a file.
    [[nodiscard]] static OutgoingMessage build(const MailHeaders& headers, QByteArray body,
                                               const QDateTime& now = QDateTime::currentDateTime());
    // The same for a text; a text that travels as written is not copied but read piece by piece.
    [[nodiscard]] static OutgoingMessage build(const MailHeaders& headers, const QString& text,
                                               const QDateTime& now = QDateTime::currentDateTime());

    // The body's size in its transfer encoding, and a piece of it.
    [[nodiscard]] qsizetype bodySize() const;
    [[nodiscard]] QByteArray bodyPiece(qsizetype offset, qsizetype length) const;

    QByteArray head; // the header lines and the blank line after them, LF line ends
    bool quotedPrintable = false;

private:
    static OutgoingMessage withHead(const MailHeaders& headers, bool quotedPrintable, const QDateTime& now);

    QByteArray m_body;   // the body in its transfer encoding, LF or CR LF line ends
    QString m_asciiText; // or a plain-ASCII text that goes as it is
};

} // namespace zeptora::mail
