#pragma once

#include "MailDocument.h"
#include "MessageText.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string_view>

namespace zeptora::mail {

// The wire form of one message from its headers and its body, through GMime: each header as given
// (an address name or a text that is not plain ASCII as RFC 2047 words, the Message-Id as a valid
// msg-id of its own), Date and MIME-Version added when not given. A body that is not plain ASCII goes as
// "text/plain; charset=UTF-8", 8bit when the server takes 8BITMIME and the body allows it, else
// quoted-printable. The body is encoded piece by piece as it is asked for: it is never held in a
// second form beside the text or bytes given.
class OutgoingMessage {
public:
    // headers must hold no CR, LF or NUL (checked before); body is UTF-8 or any bytes from a file.
    [[nodiscard]] static OutgoingMessage build(const MailHeaders& headers, QByteArray body, bool eightBitMime,
                                               const QDateTime& now = QDateTime::currentDateTime());
    // The same for a text, which is shared, not copied.
    [[nodiscard]] static OutgoingMessage build(const MailHeaders& headers, const QString& text, bool eightBitMime,
                                               const QDateTime& now = QDateTime::currentDateTime());
    // The same made in steps: scanSome() looks at the body a piece at a time, and makes the head
    // once it has seen all of it; a long body thus keeps the event loop free.
    [[nodiscard]] static OutgoingMessage prepare(const MailHeaders& headers, QByteArray body, bool eightBitMime,
                                                 const QDateTime& now = QDateTime::currentDateTime());
    [[nodiscard]] static OutgoingMessage prepare(const MailHeaders& headers, const QString& text, bool eightBitMime,
                                                 const QDateTime& now = QDateTime::currentDateTime());
    // Looks at about `units` more of the body; true once the message is made (and from then on).
    bool scanSome(qsizetype units);

    [[nodiscard]] BodyEncoding encoding() const { return m_encoding; }
    // The body's size on the wire before any transfer encoding (in UTF-8, line ends as CR LF, dots
    // not yet stuffed), and about how much of it the pieces so far took.
    [[nodiscard]] qsizetype bodySize() const { return m_bodySize; }
    [[nodiscard]] qsizetype bodyTaken() const { return m_taken; }
    [[nodiscard]] bool atEnd() const { return m_scanned && m_position >= sourceSize(); }
    // Once made: the next piece of the body in its transfer encoding, from about `octets` of the
    // body; the last piece ends the encoding. It stays valid until the next call or the message's
    // end: bytes that need no encoding are handed out where they stand.
    [[nodiscard]] std::string_view nextPiece(qsizetype octets);

    QByteArray head; // the header lines and the blank line after them, LF line ends

private:
    static QByteArray withHead(const MailHeaders& headers, BodyEncoding encoding, const QDateTime& now);
    // Where a piece of about `units` from the current position ends.
    [[nodiscard]] qsizetype pieceEnd(qsizetype units) const;
    [[nodiscard]] qsizetype sourceSize() const { return m_isText ? m_text.size() : m_bytes.size(); }
    void releaseAtEnd();

    MailHeaders m_headers;
    QDateTime m_now;
    bool m_eightBitMime = false;
    BodyScan m_scan;
    bool m_scanned = false;
    BodyEncoding m_encoding = BodyEncoding::SevenBit;
    bool m_isText = false;
    QString m_text;     // the body as text, or
    QByteArray m_bytes; // as bytes
    qsizetype m_bodySize = 0;
    qsizetype m_position = 0; // in units of the source
    qsizetype m_taken = 0;    // in octets
    QByteArray m_piece;       // the last piece, when it is not a part of m_bytes
    // The quoted-printable encoder's state between pieces.
    int m_qpState = -1;
    unsigned int m_qpSave = 0;
};

} // namespace zeptora::mail
