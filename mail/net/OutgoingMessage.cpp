// GMime's headers come before Qt's, whose "signals" keyword would clash with a GLib field name.
#include <gmime/gmime.h>

#include "OutgoingMessage.h"

#include "MessageText.h"

#include <QRandomGenerator>

#include <memory>

namespace zeptora::mail {

namespace {

void initGMime() {
    static const bool done = [] {
        g_mime_init();
        return true;
    }();
    (void)done;
}

struct GFree {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

bool isAddressHeader(const QString& name) {
    static const QStringList names{"To", "From", "CC", "Bcc", "Reply-To", "Sender"};
    return names.contains(name, Qt::CaseInsensitive);
}

// "Name: value" folded to GMime's line length, with its line end; only called for a value that
// cannot stand as written.
QByteArray encodedHeader(const QString& name, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    if (isAddressHeader(name)) {
        InternetAddressList* list = internet_address_list_parse(nullptr, utf8.constData());
        if (list) {
            GString* line = g_string_new((name.toUtf8() + ": ").constData());
            internet_address_list_encode(list, nullptr, line);
            QByteArray encoded(line->str, static_cast<qsizetype>(line->len));
            g_string_free(line, TRUE);
            g_object_unref(list);
            return encoded;
        }
    }
    const GText words(g_mime_utils_header_encode_text(nullptr, utf8.constData(), "UTF-8"));
    const QByteArray unfolded = name.toUtf8() + ": " + words.get();
    const GText folded(g_mime_utils_unstructured_header_fold(nullptr, nullptr, unfolded.constData()));
    QByteArray line(folded.get());
    if (!line.endsWith('\n'))
        line += '\n';
    return line;
}

// Sixteen random hex digits: each message its own Message-Id, even two built in the same second.
std::string uniquePart() {
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0').toStdString();
}

QByteArray headerLine(const QString& name, const QString& value) {
    const QByteArray line = name.toUtf8() + ": " + value.toUtf8();
    if (isPlainAscii(std::string_view(line.constData(), static_cast<std::size_t>(line.size()))) && line.size() <= 998)
        return line + '\n';
    return encodedHeader(name, value);
}

QByteArray encodeQuotedPrintable(QByteArray body) {
    // Line breaks stay line breaks; a lone CR is kept as =0D by the encoder.
    body.replace("\r\n", "\n");
    QByteArray encoded(body.size() * 3 + body.size() / 70 * 2 + 16, Qt::Uninitialized);
    int state = -1;
    guint32 save = 0;
    const size_t length = g_mime_encoding_quoted_encode_close(
        reinterpret_cast<const unsigned char*>(body.constData()), static_cast<size_t>(body.size()),
        reinterpret_cast<unsigned char*>(encoded.data()), &state, &save);
    encoded.truncate(static_cast<qsizetype>(length));
    return encoded;
}

} // namespace

OutgoingMessage OutgoingMessage::build(const MailHeaders& headers, QByteArray body, const QDateTime& now) {
    const bool quoted = !travelsAsWritten(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    OutgoingMessage message = withHead(headers, quoted, now);
    message.m_body = quoted ? encodeQuotedPrintable(std::move(body)) : std::move(body);
    return message;
}

OutgoingMessage OutgoingMessage::build(const MailHeaders& headers, const QString& text, const QDateTime& now) {
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    if (!travelsAsWritten(view))
        return build(headers, text.toUtf8(), now);
    OutgoingMessage message = withHead(headers, false, now);
    message.m_asciiText = text;
    return message;
}

qsizetype OutgoingMessage::bodySize() const {
    return m_asciiText.isEmpty() ? m_body.size() : m_asciiText.size();
}

QByteArray OutgoingMessage::bodyPiece(qsizetype offset, qsizetype length) const {
    if (m_asciiText.isEmpty())
        return m_body.mid(offset, length);
    return QStringView(m_asciiText).mid(offset, length).toLatin1(); // ASCII: the same as UTF-8
}

OutgoingMessage OutgoingMessage::withHead(const MailHeaders& headers, bool quotedPrintable, const QDateTime& now) {
    initGMime();
    OutgoingMessage message;
    message.quotedPrintable = quotedPrintable;
    bool hasDate = false;
    bool hasMimeVersion = false;
    bool hasContentType = false;
    for (const MailHeader& header : headers.all()) {
        const QString& name = header.name;
        if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) {
            hasContentType = true;
            if (message.quotedPrintable) {
                message.head += "Content-Type: text/plain; charset=UTF-8\n"
                                "Content-Transfer-Encoding: quoted-printable\n";
                continue;
            }
        } else if (name.compare(QLatin1String("Message-Id"), Qt::CaseInsensitive) == 0) {
            const QByteArray utf8 = header.value.toUtf8();
            const std::string id =
                messageIdFrom(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), uniquePart());
            message.head += name.toUtf8() + ": " + QByteArray::fromStdString(id) + '\n';
            continue;
        }
        hasDate = hasDate || name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0;
        hasMimeVersion = hasMimeVersion || name.compare(QLatin1String("MIME-Version"), Qt::CaseInsensitive) == 0;
        message.head += headerLine(name, header.value);
    }
    if (!hasContentType && message.quotedPrintable)
        message.head += "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n";
    if (!hasDate) {
        GTimeZone* zone = g_time_zone_new_offset(now.offsetFromUtc());
        GDateTime* date = g_date_time_new_from_unix_local(now.toSecsSinceEpoch());
        GDateTime* zoned = g_date_time_to_timezone(date, zone);
        const GText text(g_mime_utils_header_format_date(zoned));
        message.head += QByteArray("Date: ") + text.get() + '\n';
        g_date_time_unref(zoned);
        g_date_time_unref(date);
        g_time_zone_unref(zone);
    }
    if (!hasMimeVersion)
        message.head += "MIME-Version: 1.0\n";
    message.head += '\n';
    return message;
}

} // namespace zeptora::mail
