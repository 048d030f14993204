#include "OutgoingMessage.h"

#include "MessageModule.h"
#include "MessageText.h"
#include "TextCuts.h"

#include <QRandomGenerator>

#include <algorithm>

namespace zeptora::mail {

namespace {

bool isAddressHeader(const QString& name) {
    static const QStringList names{"To", "From", "CC", "Bcc", "Reply-To", "Sender"};
    return names.contains(name, Qt::CaseInsensitive);
}

// "Name: value" folded to GMime's line length, with its line end; only called for a value that
// cannot stand as written.
QByteArray encodedHeader(const QString& name, const QString& value) {
    return QByteArray::fromStdString(
        messageModule().encodedHeader(name.toStdString(), value.toStdString(), isAddressHeader(name)));
}

// Sixteen random hex digits: each message its own Message-Id, even two built in the same second.
std::string uniquePart() {
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0').toStdString();
}

QByteArray headerLine(const QString& name, const QString& value) {
    const QByteArray line = name.toUtf8() + ": " + value.toUtf8();
    // Text that looks like an encoded word is encoded too, so that readers show it as typed.
    if (isPlainAscii(std::string_view(line.constData(), static_cast<std::size_t>(line.size()))) &&
        line.size() <= static_cast<qsizetype>(maxLineOctets) &&
        (isAddressHeader(name) || !value.contains(QLatin1String("=?"))))
        return line + '\n';
    return encodedHeader(name, value);
}

const char* encodingName(BodyEncoding encoding) {
    return encoding == BodyEncoding::EightBit ? "8bit" : "quoted-printable";
}

} // namespace

OutgoingMessage OutgoingMessage::prepare(const MailHeaders& headers, QByteArray body, bool eightBitMime,
                                         const QDateTime& now) {
    OutgoingMessage message;
    message.m_headers = headers;
    message.m_now = now;
    message.m_eightBitMime = eightBitMime;
    message.m_bytes = std::move(body);
    return message;
}

OutgoingMessage OutgoingMessage::prepare(const MailHeaders& headers, const QString& text, bool eightBitMime,
                                         const QDateTime& now) {
    OutgoingMessage message = prepare(headers, QByteArray(), eightBitMime, now);
    message.m_isText = true;
    message.m_text = text;
    return message;
}

OutgoingMessage OutgoingMessage::build(const MailHeaders& headers, QByteArray body, bool eightBitMime,
                                       const QDateTime& now) {
    OutgoingMessage message = prepare(headers, std::move(body), eightBitMime, now);
    while (!message.scanSome(message.sourceSize())) {
    }
    return message;
}

OutgoingMessage OutgoingMessage::build(const MailHeaders& headers, const QString& text, bool eightBitMime,
                                       const QDateTime& now) {
    OutgoingMessage message = prepare(headers, text, eightBitMime, now);
    while (!message.scanSome(message.sourceSize())) {
    }
    return message;
}

bool OutgoingMessage::scanSome(qsizetype units) {
    if (m_scanned) // already made
        return true;
    const qsizetype from = m_position;
    m_position = pieceEnd(units);
    const auto length = static_cast<std::size_t>(m_position - from);
    if (m_isText)
        m_scan.feed(std::u16string_view(reinterpret_cast<const char16_t*>(m_text.utf16()) + from, length));
    else
        m_scan.feed(std::string_view(m_bytes.constData() + from, length));
    if (m_position < sourceSize())
        return false;
    BodyEncoding encoding = m_scan.encoding();
    if (encoding == BodyEncoding::EightBit && !m_eightBitMime)
        encoding = BodyEncoding::QuotedPrintable;
    head = withHead(m_headers, encoding, m_now);
    m_encoding = encoding;
    m_bodySize = static_cast<qsizetype>(m_scan.wireLength());
    m_position = 0;
    m_scanned = true;
    return true;
}

qsizetype OutgoingMessage::pieceEnd(qsizetype units) const {
    const qsizetype size = sourceSize();
    qsizetype end = std::min(size, m_position + std::max<qsizetype>(units, 1));
    // A piece ends between characters, and a CR LF stays in one piece.
    if (m_isText) {
        if (end < size && m_text.at(end - 1).isHighSurrogate())
            ++end;
        if (end < size && m_text.at(end - 1) == QLatin1Char('\r') && m_text.at(end) == QLatin1Char('\n'))
            ++end;
        return end;
    }
    while (end < size && isContinuationByte(m_bytes.at(end)) && end - m_position < units + 3)
        ++end;
    if (end < size && m_bytes.at(end - 1) == '\r' && m_bytes.at(end) == '\n')
        ++end;
    return end;
}

void OutgoingMessage::releaseAtEnd() {
    if (!atEnd())
        return;
    m_text = QString();
    m_bytes = QByteArray();
}

std::string_view OutgoingMessage::nextPiece(qsizetype octets) {
    // Text counts in characters, most of which are one octet in a note.
    const qsizetype from = m_position;
    m_position = pieceEnd(octets);
    m_taken = static_cast<qsizetype>(static_cast<double>(m_bodySize) * static_cast<double>(m_position) /
                                     static_cast<double>(sourceSize()));
    const auto length = static_cast<std::size_t>(m_position - from);
    if (!m_isText && m_encoding != BodyEncoding::QuotedPrintable)
        return {m_bytes.constData() + from, length}; // kept until the message goes
    QByteArray piece;
    if (m_isText) {
        const QStringView text = QStringView(m_text).mid(from, m_position - from);
        piece = m_encoding == BodyEncoding::SevenBit ? text.toLatin1() : text.toUtf8(); // ASCII: the same as UTF-8
    } else {
        piece = m_bytes.mid(from, m_position - from);
    }
    releaseAtEnd();
    if (m_encoding != BodyEncoding::QuotedPrintable) {
        m_piece = std::move(piece);
        return {m_piece.constData(), static_cast<std::size_t>(m_piece.size())};
    }
    // Line breaks stay line breaks; a lone CR is kept as =0D by the encoder.
    piece.replace("\r\n", "\n");
    const auto size = static_cast<size_t>(piece.size());
    m_piece.resize(static_cast<qsizetype>(size * 3 + size / 70 * 2 + 16));
    const auto* in = reinterpret_cast<const unsigned char*>(piece.constData());
    auto* out = reinterpret_cast<unsigned char*>(m_piece.data());
    const size_t written = messageModule().quotedPrintable(in, size, out, &m_qpState, &m_qpSave, atEnd());
    return {m_piece.constData(), written};
}

QByteArray OutgoingMessage::withHead(const MailHeaders& headers, BodyEncoding encoding, const QDateTime& now) {
    QByteArray head;
    const bool encoded = encoding != BodyEncoding::SevenBit;
    const QByteArray contentType = QByteArray("Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: ") +
                                   encodingName(encoding) + '\n';
    bool hasDate = false;
    bool hasMimeVersion = false;
    bool hasContentType = false;
    for (const MailHeader& header : headers.all()) {
        const QString& name = header.name;
        if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) {
            hasContentType = true;
            if (encoded) {
                head += contentType;
                continue;
            }
        } else if (name.compare(QLatin1String("Message-Id"), Qt::CaseInsensitive) == 0) {
            const QByteArray utf8 = header.value.toUtf8();
            const std::string id =
                messageIdFrom(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), uniquePart());
            head += name.toUtf8() + ": " + QByteArray::fromStdString(id) + '\n';
            continue;
        }
        hasDate = hasDate || name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0;
        hasMimeVersion = hasMimeVersion || name.compare(QLatin1String("MIME-Version"), Qt::CaseInsensitive) == 0;
        head += headerLine(name, header.value);
    }
    if (!hasContentType && encoded)
        head += contentType;
    if (!hasDate)
        head += "Date: " +
                QByteArray::fromStdString(messageModule().dateValue(now.toSecsSinceEpoch(), now.offsetFromUtc())) +
                '\n';
    if (!hasMimeVersion)
        head += "MIME-Version: 1.0\n";
    head += '\n';
    return head;
}

} // namespace zeptora::mail
