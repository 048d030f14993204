// GMime's headers come before Qt's, whose "signals" keyword would clash with a GLib field name.
#include <gmime/gmime.h>

#include "OutgoingMessage.h"

#include "MessageText.h"
#include "ReadableMessage.h"
#include "TextCuts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace zeptora::mail {

namespace {

// Decides whether the module parses a value as addresses or encodes it as running text. Case is
// ignored, so "cc" counts as well.
bool isAddressHeader(const QString& name) {
    static const QStringList names{"To", "From", "CC", "Bcc", "Reply-To", "Sender"};
    return names.contains(name, Qt::CaseInsensitive);
}

struct GFree {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

// A text that holds what looks like an encoded word ("=?utf-8?q?...?=") would be decoded by its
// readers; GMime leaves such a word as it is, so the whole text goes as encoded words of its own
// (RFC 2047, 5), base64 of whole UTF-8 characters, each word within the 75 characters allowed.
std::string encodedWords(const std::string& value) {
    // 52 of base64 within "=?UTF-8?B?" and "?=": a word and "Subject: " fit a line of 78.
    constexpr std::size_t octetsPerWord = 39;
    std::string words;
    for (std::size_t at = 0; at < value.size();) {
        std::size_t end = std::min(value.size(), at + octetsPerWord);
        while (end > at + 1 && end < value.size() && isContinuationByte(value[end]))
            --end;
        const GText base64(g_base64_encode(reinterpret_cast<const guchar*>(value.data() + at), end - at));
        words += (words.empty() ? "=?UTF-8?B?" : " =?UTF-8?B?") + std::string(base64.get()) + "?=";
        at = end;
    }
    return words;
}

// "Name: value" folded to GMime's line length, with its line end, the value in RFC 2047 words (of an
// address list: its names); only called for a value that cannot stand as written.
std::string encodedHeader(const std::string& name, const std::string& value, bool addresses) {
    setUpMessageLibraries();
    if (addresses) {
        InternetAddressList* list = internet_address_list_parse(nullptr, value.c_str());
        if (list) {
            GString* line = g_string_new((name + ": ").c_str());
            internet_address_list_encode(list, nullptr, line);
            std::string encoded(line->str, line->len);
            g_string_free(line, TRUE);
            g_object_unref(list);
            return encoded;
        }
    }
    const std::string words = value.find("=?") != std::string::npos
                                  ? encodedWords(value)
                                  : GText(g_mime_utils_header_encode_text(nullptr, value.c_str(), "UTF-8")).get();
    const std::string unfolded = name + ": " + words;
    const GText folded(g_mime_utils_unstructured_header_fold(nullptr, nullptr, unfolded.c_str()));
    std::string line(folded.get());
    if (line.empty() || line.back() != '\n')
        line += '\n';
    return line;
}

// A Date header's value for a time in a zone so many seconds east of UTC.
std::string dateValue(std::int64_t secondsSinceEpoch, int offsetFromUtc) {
    setUpMessageLibraries();
    GTimeZone* zone = g_time_zone_new_offset(offsetFromUtc);
    GDateTime* date = g_date_time_new_from_unix_local(secondsSinceEpoch);
    GDateTime* zoned = g_date_time_to_timezone(date, zone);
    const GText text(g_mime_utils_header_format_date(zoned));
    std::string value(text.get());
    g_date_time_unref(zoned);
    g_date_time_unref(date);
    g_time_zone_unref(zone);
    return value;
}

// Sixteen random hex digits: each message its own Message-Id, even two built in the same second.
std::string uniquePart() {
    // number() drops leading zeros, so the padding restores the fixed width: 255 becomes
    // "00000000000000ff".
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0').toStdString();
}

QByteArray headerLine(const QString& name, const QString& value) {
    const QByteArray line = name.toUtf8() + ": " + value.toUtf8();
    // Text that looks like an encoded word is encoded too, so that readers show it as typed.
    if (isPlainAscii(std::string_view(line.constData(), static_cast<std::size_t>(line.size()))) &&
        line.size() <= static_cast<qsizetype>(maxLineOctets) &&
        (isAddressHeader(name) || !value.contains(QLatin1String("=?"))))
        return line + '\n';
    return QByteArray::fromStdString(encodedHeader(name.toStdString(), value.toStdString(), isAddressHeader(name)));
}

// SevenBit would also come out as quoted-printable here, but withHead() uses the name only for the
// other encodings.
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
    // Asking for the whole size lets one call reach the end. An empty body also finishes on its
    // first call, as position 0 is already its end.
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
    // After the scan m_position belongs to nextPiece(), so a further call must not move it.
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
    // Without 8BITMIME the server may not be sent raw 8-bit octets, so the body falls back to
    // quoted-printable.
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
    // At least one unit is taken, so a request for 0 still moves forward and the scan loops end.
    qsizetype end = std::min(size, m_position + std::max<qsizetype>(units, 1));
    // A piece ends between characters, and a CR LF stays in one piece.
    if (m_isText) {
        // A high surrogate is half a character; its low half is taken along, since each piece is
        // converted to UTF-8 on its own.
        if (end < size && m_text.at(end - 1).isHighSurrogate())
            ++end;
        // nextPiece() turns CR LF into LF within one piece, so a split pair would leave its CR to
        // be encoded as =0D.
        if (end < size && m_text.at(end - 1) == QLatin1Char('\r') && m_text.at(end) == QLatin1Char('\n'))
            ++end;
        return end;
    }
    // A UTF-8 character has at most three continuation bytes. With 4 units and a cut after the
    // first byte of a three-byte character, the end moves from 4 to 6. The limit keeps a file that
    // is not UTF-8 from stretching the piece through a long run of such bytes.
    while (end < size && isContinuationByte(m_bytes.at(end)) && end - m_position < units + 3)
        ++end;
    if (end < size && m_bytes.at(end - 1) == '\r' && m_bytes.at(end) == '\n')
        ++end;
    return end;
}

void OutgoingMessage::releaseAtEnd() {
    if (!atEnd())
        return;
    // With the source emptied sourceSize() is 0, so atEnd() stays true.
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
    const size_t written = atEnd() ? g_mime_encoding_quoted_encode_close(in, size, out, &m_qpState, &m_qpSave)
                                   : g_mime_encoding_quoted_encode_step(in, size, out, &m_qpState, &m_qpSave);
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
        head += "Date: " + QByteArray::fromStdString(dateValue(now.toSecsSinceEpoch(), now.offsetFromUtc())) + '\n';
    if (!hasMimeVersion)
        head += "MIME-Version: 1.0\n";
    head += '\n';
    return head;
}

} // namespace zeptora::mail
