#include "ReadableMessage.h"

#include "CharsetFilter.h"

#include "TextCuts.h"

#include <gmime/gmime.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace zeptora::mail {

void setUpMessageLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        xmlInitParser();
    });
}

namespace {

// GLib objects released by their own function at the end of a scope.
template <typename T> struct GUnref {
    void operator()(T* object) const {
        if (object != nullptr)
            g_object_unref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GUnref<T>>;

// A header value or a file name on one line: line breaks and other control characters that
// folding or an encoded word left in become blanks.
std::string oneLine(const char* text) {
    std::string line = text != nullptr ? text : "";
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    const auto first = line.find_first_not_of(' ');
    const auto last = line.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// GMime joins adjacent encoded words of one charset before decoding them, so that a character
// split between two words comes out whole; but base64 joined after "=" padding stops decoding
// there, and the rest of the header is lost. Words in base64 are therefore rewritten as
// quoted-printable ones with the same bytes, which join safely.
std::string withoutBase64Words(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() * 2);
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const auto start = raw.find("=?", pos);
        if (start == std::string_view::npos)
            break;
        const auto charsetEnd = raw.find('?', start + 2);
        const bool base64 = charsetEnd != std::string_view::npos && charsetEnd + 2 < raw.size() &&
                            (raw[charsetEnd + 1] == 'B' || raw[charsetEnd + 1] == 'b') && raw[charsetEnd + 2] == '?';
        const auto end = base64 ? raw.find("?=", charsetEnd + 3) : std::string_view::npos;
        const std::string_view charset = base64 ? raw.substr(start + 2, charsetEnd - start - 2) : std::string_view();
        const std::string_view payload =
            end != std::string_view::npos ? raw.substr(charsetEnd + 3, end - charsetEnd - 3) : std::string_view();
        const bool wellFormed =
            end != std::string_view::npos && !charset.empty() &&
            charset.find_first_of(" \t\r\n") == std::string_view::npos &&
            payload.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                std::string_view::npos;
        if (!wellFormed) {
            out.append(raw.substr(pos, start + 2 - pos));
            pos = start + 2;
            continue;
        }
        out.append(raw.substr(pos, start - pos));
        std::string bytes((payload.size() / 4 + 1) * 3, '\0');
        int state = 0;
        guint save = 0;
        bytes.resize(g_base64_decode_step(payload.data(), payload.size(), reinterpret_cast<guchar*>(bytes.data()),
                                          &state, &save));
        out += "=?";
        out += charset;
        out += "?Q?";
        static constexpr char hex[] = "0123456789ABCDEF";
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (g_ascii_isalnum(static_cast<gchar>(byte))) {
                out += c;
            } else {
                out += '=';
                out += hex[byte >> 4];
                out += hex[byte & 0x0f];
            }
        }
        out += "?=";
        pos = end + 2;
    }
    out.append(raw.substr(std::min(pos, raw.size())));
    return out;
}

// A header's value as a reader sees it: every encoded word decoded, on one line.
std::string headerText(GMimeHeader* header) {
    const char* raw = g_mime_header_get_raw_value(header);
    if (raw == nullptr)
        return oneLine(g_mime_header_get_value(header));
    // Unfolded first: a line end and the blank after it are one blank.
    std::string unfolded(raw);
    std::erase_if(unfolded, [](char c) { return c == '\r' || c == '\n'; });
    char* decoded = g_mime_utils_header_decode_text(nullptr, withoutBase64Words(unfolded).c_str());
    std::string text = oneLine(decoded);
    g_free(decoded);
    return text;
}

// What GMime cannot take as it stands in the head of a message, mended before it parses: a NUL
// would end a header's value there, and the body of a message whose header runs into its text
// without an empty line would be lost.
void mendHead(std::string& message) {
    std::size_t pos = 0;
    while (pos < message.size()) {
        const auto lineEnd = message.find('\n', pos);
        const std::size_t end = lineEnd == std::string::npos ? message.size() : lineEnd;
        std::string_view line(message.data() + pos, end - pos);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            return;
        const bool continued = line.front() == ' ' || line.front() == '\t';
        const auto colon = line.find(':');
        const bool field = colon != std::string_view::npos && colon > 0 &&
                           std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                                       [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; });
        // An mbox "From " line may open the message.
        const bool envelope = pos == 0 && line.starts_with("From ");
        if (!continued && !field && !envelope) {
            message.insert(pos, "\r\n");
            return;
        }
        std::replace(message.begin() + static_cast<std::ptrdiff_t>(pos),
                     message.begin() + static_cast<std::ptrdiff_t>(end), '\0', ' ');
        pos = end + 1;
    }
}

// A stream over bytes held elsewhere: GMime reads them in place (the parser then keeps parts as
// windows into them) and never frees them.
GMimeStream* streamOver(std::string_view bytes, GByteArray*& array) {
    array = g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(bytes.data())), bytes.size());
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(array);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    return stream;
}

void releaseArray(GByteArray* array) {
    // The bytes are not GLib's: hand back only the wrapper.
    if (array != nullptr)
        g_byte_array_free(array, FALSE);
}

GMimeMessage* parseMessage(std::string_view bytes, GByteArray*& array) {
    GPtr<GMimeStream> stream(streamOver(bytes, array));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    return g_mime_parser_construct_message(parser.get(), nullptr);
}

// GMime keeps the Content- headers of a message's head with its top part: both lists together,
// in the order they stood.
std::vector<ReadableMessage::Header> headersOfMessage(GMimeMessage* message) {
    std::vector<std::pair<gint64, ReadableMessage::Header>> found;
    const auto take = [&found](GMimeObject* object, bool parsedOnly) {
        GMimeHeaderList* list = g_mime_object_get_header_list(object);
        const int count = g_mime_header_list_get_count(list);
        for (int i = 0; i < count; ++i) {
            GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
            const gint64 offset = g_mime_header_get_offset(header);
            if (parsedOnly && offset < 0)
                continue;
            found.push_back({offset, {oneLine(g_mime_header_get_name(header)), headerText(header)}});
        }
    };
    take(GMIME_OBJECT(message), false);
    if (GMimeObject* top = g_mime_message_get_mime_part(message))
        take(top, true);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ReadableMessage::Header> headers;
    headers.reserve(found.size());
    for (auto& [offset, header] : found)
        headers.push_back(std::move(header));
    return headers;
}

// UTF-8, or ASCII that UTF-8 contains (and that mislabelled 8-bit text is often sent as).
bool isUtf8(const char* charset) {
    const char* name = g_mime_charset_canon_name(charset);
    return g_ascii_strcasecmp(name, "UTF-8") == 0 || g_ascii_strcasecmp(name, "US-ASCII") == 0 ||
           g_ascii_strcasecmp(name, "ASCII") == 0 || g_ascii_strcasecmp(name, "ANSI_X3.4-1968") == 0;
}

bool isType(GMimeObject* object, const char* type, const char* subtype) {
    return g_mime_content_type_is_type(g_mime_object_get_content_type(object), type, subtype);
}

// The filters that make a part's content readable: its transfer encoding undone and, for text, its
// charset converted to UTF-8, a byte that is no character there as U+FFFD (a charset iconv does
// not know leaves the bytes as they are).
std::vector<GPtr<GMimeFilter>> readingFilters(GMimeObject* object, GMimeContentEncoding encoding, bool text) {
    std::vector<GPtr<GMimeFilter>> filters;
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        GPtr<GMimeFilter> decoder(g_mime_filter_basic_new(encoding, FALSE));
        if (decoder)
            filters.push_back(std::move(decoder));
    }
    if (!text)
        return filters;
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    if (charset != nullptr && !isUtf8(charset)) {
        GPtr<GMimeFilter> converter(newCharsetFilter(charset));
        if (converter)
            filters.push_back(std::move(converter));
    }
    return filters;
}

// A Content-Type that does not parse ("text" without its subtype, say) makes a part text/plain
// (RFC 2045, 5.2); GMime would take it as application/octet-stream. Its charset stays.
void mendContentType(GMimeObject* object) {
    const char* raw = g_mime_object_get_header(object, "Content-Type");
    if (raw == nullptr)
        return;
    const std::string_view value(raw);
    const std::string_view type = value.substr(0, value.find(';'));
    if (type.find('/') != std::string_view::npos)
        return;
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    const std::string kept = charset != nullptr ? charset : "";
    GPtr<GMimeContentType> plain(g_mime_content_type_new("text", "plain"));
    if (!kept.empty())
        g_mime_content_type_set_parameter(plain.get(), "charset", kept.c_str());
    g_mime_object_set_content_type(object, plain.get());
}

// Text that is not marked as an attachment is shown, whether or not it carries a file name.
bool isAttachment(GMimeObject* object) {
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    if (disposition != nullptr && g_mime_content_disposition_is_attachment(disposition))
        return true;
    return !GMIME_IS_PART(object) || !(isType(object, "text", "plain") || isType(object, "text", "html"));
}

// Collects what an element of HTML says as text: blanks folded, a line break for each block.
class HtmlText {
public:
    explicit HtmlText(std::string& out)
        : m_out(out) {}

    void walk(xmlNode* node, bool preformatted) {
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                text(reinterpret_cast<const char*>(node->content), preformatted);
            } else if (node->type == XML_ELEMENT_NODE) {
                const std::string_view name = reinterpret_cast<const char*>(node->name);
                if (name == "script" || name == "style" || name == "head" || name == "title")
                    continue;
                if (name == "br") {
                    m_out += '\n';
                    m_blank = true;
                    continue;
                }
                const bool block = isBlock(name);
                if (block)
                    lineBreak();
                walk(node->children, preformatted || name == "pre");
                if (block)
                    lineBreak();
            }
        }
    }

private:
    static bool isBlock(std::string_view name) {
        static constexpr std::string_view blocks[] = {"p",  "div", "tr", "li", "ul", "ol", "table", "blockquote",
                                                      "h1", "h2",  "h3", "h4", "h5", "h6", "pre",   "hr"};
        return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
    }
    void lineBreak() {
        if (!m_out.empty() && m_out.back() != '\n')
            m_out += '\n';
        m_blank = true;
    }
    void text(const char* content, bool preformatted) {
        if (content == nullptr)
            return;
        if (preformatted) {
            m_out += content;
            return;
        }
        for (const char* c = content; *c != '\0'; ++c) {
            if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
                m_blank = true;
                continue;
            }
            if (m_blank && !m_out.empty() && m_out.back() != '\n')
                m_out += ' ';
            m_blank = false;
            m_out += *c;
        }
    }

    std::string& m_out;
    bool m_blank = true;
};

std::string htmlToText(const std::string& html) {
    std::string text;
    htmlDocPtr document =
        htmlReadMemory(html.data(), static_cast<int>(std::min<std::size_t>(html.size(), INT32_MAX)), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (document == nullptr)
        return text;
    HtmlText(text).walk(xmlDocGetRootElement(document), false);
    xmlFreeDoc(document);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text;
}

// The head of a message, up to and with the empty line that ends it, mended, as a message of its
// own; an unfinished last header still counts.
std::string headOf(std::string_view message) {
    const auto end = std::min(message.find("\n\r\n"), message.find("\n\n"));
    std::string block(message.substr(0, end == std::string_view::npos ? message.size() : end + 1));
    block += "\r\n";
    mendHead(block);
    return block;
}

bool isMultipartMessage(std::string_view message) {
    const std::string head = headOf(message);
    GByteArray* array = nullptr;
    GMimeMessage* parsed = parseMessage(head, array);
    const bool multipart = parsed != nullptr && GMIME_IS_MULTIPART(g_mime_message_get_mime_part(parsed));
    if (parsed != nullptr)
        g_object_unref(parsed);
    releaseArray(array);
    return multipart;
}

// GMime builds some kilobytes of objects for every part, however small it is: 100,000 tiny parts
// would take forty times the message. Only the first parts are taken apart.
constexpr std::size_t MaxParts = 1000;

// Where a multipart message is cut so that it holds at most MaxParts parts: before the line that
// would open the next one (any line that starts with "--" and does not end with it, at any depth),
// and how many such lines come from there on.
std::pair<std::size_t, std::size_t> partsCut(std::string_view message) {
    std::size_t opened = 0;
    std::size_t cut = message.size();
    for (std::size_t pos = 0; pos < message.size();) {
        const auto lineEnd = message.find('\n', pos);
        const std::size_t end = lineEnd == std::string_view::npos ? message.size() : lineEnd;
        std::string_view line = message.substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.size() > 2 && line.starts_with("--") && !line.ends_with("--") && ++opened == MaxParts + 1)
            cut = pos;
        pos = end + 1;
    }
    return {cut, opened > MaxParts ? opened - MaxParts : 0};
}

} // namespace

// One piece of the readable text: a text part given out as it decodes, an HTML part converted
// once it has decoded whole, or an attachment counted and named.
// A piece of text the conversion writes itself (the head of an enclosed message, the text of a
// multipart without parts) is Literal.
struct Piece {
    enum Kind { Text, Html, Attachment, Literal } kind;
    GMimeObject* object;
    std::string literal;
};

// The longest line given out, in bytes.
constexpr std::size_t MaxShownLine = 4096;

// Beyond this many attachment lines one more line says how many there were besides.
constexpr std::size_t MaxAttachmentLines = 100;

namespace {

std::size_t sequenceLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0xc0 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : byte < 0xf8 ? 4 : 1;
}

// How many bytes at the end of bytes start a UTF-8 character that they do not finish.
std::size_t unfinishedTail(std::string_view bytes) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
        const char c = bytes[bytes.size() - back];
        if (!isContinuationByte(c))
            return sequenceLength(c) > back ? back : 0;
    }
    return 0;
}

} // namespace

// Readable text as it is given out: CR LF line ends as LF, and a line longer than MaxShownLine
// broken between characters; text goes in block by block, and a block may end anywhere.
class ShownLines {
public:
    // Appends decoded text with its CR LF line ends as LF; a CR that ends a block waits for the
    // next one. (A plain loop: GMime's line-end filter takes several times as long.)
    // A character split between blocks waits for its rest too, so that a long line is broken
    // where it would be in the whole text.
    void appendLines(std::string& target, std::string_view bytes) {
        if (bytes.empty())
            return;
        if (!m_unfinished.empty()) {
            const std::size_t wanted = sequenceLength(m_unfinished.front()) - m_unfinished.size();
            std::size_t taken = 0;
            while (taken < wanted && taken < bytes.size() && isContinuationByte(bytes[taken]))
                ++taken;
            m_unfinished.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (taken < wanted && bytes.empty())
                return;
            target += m_unfinished;
            m_unfinished.clear();
            if (bytes.empty())
                return;
        }
        if (m_heldCr) {
            m_heldCr = false;
            if (bytes.front() != '\n')
                target += '\r';
        }
        const std::size_t tail = unfinishedTail(bytes);
        std::string_view rest = bytes.substr(0, bytes.size() - tail);
        while (!rest.empty()) {
            const auto cr = rest.find('\r');
            if (cr == std::string_view::npos) {
                target += rest;
                break;
            }
            target += rest.substr(0, cr);
            if (cr + 1 == rest.size()) {
                // Last of all it may be the start of a line end; before a character held back it is not.
                if (tail == 0)
                    m_heldCr = true;
                else
                    target += '\r';
                break;
            }
            if (rest[cr + 1] != '\n')
                target += '\r';
            rest.remove_prefix(cr + 1);
        }
        m_unfinished.assign(bytes.substr(bytes.size() - tail));
    }

    // A text view takes seconds to lay out a line of some thousand characters, and far longer for
    // longer ones: a longer line shows as lines of MaxShownLine bytes, broken between characters.
    void breakLongLines(std::string& text, std::size_t from) {
        std::string broken;
        std::size_t copied = from;
        for (std::size_t pos = from; pos < text.size();) {
            // Lines that all fit are passed over a window at a time: on after its last line end.
            const std::size_t room = MaxShownLine > m_column ? MaxShownLine - m_column : 0;
            const std::size_t window = std::min(room + 1, text.size() - pos);
            if (const void* last = memrchr(text.data() + pos, '\n', window)) {
                pos = static_cast<std::size_t>(static_cast<const char*>(last) - text.data()) + 1;
                m_column = 0;
                continue;
            }
            if (window == text.size() - pos) {
                m_column += window;
                break;
            }
            const auto lineEnd = text.find('\n', pos);
            const std::size_t end = lineEnd == std::string::npos ? text.size() : lineEnd;
            while (m_column + (end - pos) > MaxShownLine) {
                // Between characters: back to the start of the one at the limit, else on to the next.
                const std::size_t limit = pos + (MaxShownLine > m_column ? MaxShownLine - m_column : 0);
                std::size_t at = limit;
                while (at > pos && isContinuationByte(text[at]))
                    --at;
                if (isContinuationByte(text[at]) || (at == pos && m_column == 0)) {
                    at = limit + 1;
                    while (at < end && isContinuationByte(text[at]))
                        ++at;
                    if (at >= end)
                        break;
                }
                broken.append(text, copied, at - copied);
                broken += '\n';
                copied = at;
                pos = at;
                m_column = 0;
            }
            m_column += end - pos;
            if (lineEnd == std::string::npos)
                break;
            m_column = 0;
            pos = end + 1;
        }
        // A break may fall at the very start of the block: then nothing was copied before it.
        if (broken.empty())
            return;
        broken.append(text, copied);
        text.resize(from);
        text += broken;
    }

    // Appends what the last block held back (a CR, the start of a character), once its text has ended.
    void flush(std::string& target) {
        target += m_unfinished;
        m_unfinished.clear();
        if (std::exchange(m_heldCr, false))
            target += '\r';
    }

private:
    bool m_heldCr = false;
    std::string m_unfinished; // the start of a character whose rest has not come yet
    std::size_t m_column = 0; // bytes given out since the last line break
};

class ReadableMessage::Conversion {
public:
    explicit Conversion(std::string message)
        : m_message(std::move(message)) {
        setUpMessageLibraries();
        mendHead(m_message);
        std::string_view parsed = m_message;
        std::size_t notParsed = 0;
        if (isMultipartMessage(m_message)) {
            const auto [length, rest] = partsCut(m_message);
            parsed = parsed.substr(0, length);
            notParsed = rest;
        }
        m_parsed = parseMessage(parsed, m_array);
        if (m_parsed == nullptr || g_mime_message_get_mime_part(m_parsed) == nullptr)
            return;
        collect(g_mime_message_get_mime_part(m_parsed), 0);
        const std::size_t notShown =
            notParsed + (m_attachments > MaxAttachmentLines ? m_attachments - MaxAttachmentLines : 0);
        if (notShown > 0)
            addLiteral("... and " + std::to_string(notShown) + " more parts not shown\n");
    }

    ~Conversion() {
        m_decoded.reset();
        if (m_parsed != nullptr)
            g_object_unref(m_parsed);
        releaseArray(m_array);
    }

    bool convertSome(std::string& text, std::size_t budget) {
        const std::size_t from = text.size();
        const bool more = m_parsed == nullptr || g_mime_message_get_mime_part(m_parsed) == nullptr
                              ? rawSome(text, budget)
                              : convertPieces(text, budget);
        m_lines.breakLongLines(text, from);
        return more;
    }

private:
    bool convertPieces(std::string& text, std::size_t budget) {
        std::size_t read = 0;
        while (m_next < m_pieces.size()) {
            const Piece& piece = m_pieces[m_next];
            if (piece.kind == Piece::Literal) {
                read += piece.literal.size();
                appendLines(text, piece.literal);
                finish(piece, text);
                if (read >= budget)
                    return m_next < m_pieces.size();
                continue;
            }
            if (!m_decoded)
                open(piece);
            gssize n = 0;
            while (read < budget) {
                char block[65536];
                n = g_mime_stream_read(m_decoded.get(), block, std::min(sizeof block, budget - read));
                // Nothing comes out while a filter holds back a line that has not ended.
                if (n == 0 && !g_mime_stream_eos(m_decoded.get()))
                    continue;
                if (n <= 0)
                    break;
                read += static_cast<std::size_t>(n);
                const std::string_view bytes(block, static_cast<std::size_t>(n));
                if (piece.kind == Piece::Attachment)
                    m_size += bytes.size();
                else
                    appendLines(piece.kind == Piece::Html ? m_html : text, bytes);
            }
            if (n > 0)
                return true;
            finish(piece, text);
            if (read >= budget)
                return m_next < m_pieces.size();
        }
        return false;
    }

    void collect(GMimeObject* object, int depth) {
        if (GMIME_IS_MULTIPART(object) && depth < 64) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            if (count == 0) {
                // No boundary, or one that never comes: what the multipart holds is its text.
                std::string whole;
                for (const char* text :
                     {g_mime_multipart_get_prologue(multipart), g_mime_multipart_get_epilogue(multipart)}) {
                    if (text != nullptr)
                        whole += text;
                }
                addLiteral(std::move(whole));
                return;
            }
            if (isType(object, "multipart", "alternative")) {
                // One rendering of the same content: the plain text where there is one, else the HTML.
                GMimeObject* chosen = nullptr;
                for (int i = 0; i < count; ++i)
                    mendContentType(g_mime_multipart_get_part(multipart, i));
                for (const char* subtype : {"plain", "html"}) {
                    for (int i = 0; i < count && chosen == nullptr; ++i) {
                        GMimeObject* part = g_mime_multipart_get_part(multipart, i);
                        if (isType(part, "text", subtype) && !isAttachment(part))
                            chosen = part;
                    }
                }
                collect(chosen != nullptr ? chosen : g_mime_multipart_get_part(multipart, 0), depth + 1);
                return;
            }
            for (int i = 0; i < count; ++i)
                collect(g_mime_multipart_get_part(multipart, i), depth + 1);
            return;
        }
        if (GMIME_IS_MESSAGE_PART(object) && depth < 64) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
            if (inner != nullptr && g_mime_message_get_mime_part(inner) != nullptr) {
                // Set apart by an empty line from what comes before it.
                addLiteral((m_pieces.empty() ? "" : "\n") + enclosedHead(inner));
                collect(g_mime_message_get_mime_part(inner), depth + 1);
                return;
            }
        }
        mendContentType(object);
        if (!isAttachment(object)) {
            m_pieces.push_back({isType(object, "text", "html") ? Piece::Html : Piece::Text, object, {}});
        } else if (++m_attachments <= MaxAttachmentLines) {
            m_pieces.push_back({Piece::Attachment, object, {}});
        }
    }

    void addLiteral(std::string text) {
        if (!text.empty())
            m_pieces.push_back({Piece::Literal, nullptr, std::move(text)});
    }

    // An enclosed message (forwarded, or one of a digest) opens with a line that sets it apart and
    // the headers that tell whose it is.
    static std::string enclosedHead(GMimeMessage* inner) {
        std::string head = "-------- Enclosed message --------\n";
        const auto headers = headersOfMessage(inner);
        for (const char* name : {"From", "Date", "Subject"}) {
            const auto found = std::find_if(headers.begin(), headers.end(), [name](const ReadableMessage::Header& h) {
                return g_ascii_strcasecmp(h.name.c_str(), name) == 0;
            });
            if (found != headers.end())
                head += std::string(name) + ": " + found->value + "\n";
        }
        return head + "\n";
    }

    void open(const Piece& piece) {
        m_size = 0;
        m_html.clear();
        GMimeStream* source = nullptr;
        GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
        if (GMIME_IS_PART(piece.object)) {
            GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(piece.object));
            if (content != nullptr) {
                source = g_mime_data_wrapper_get_stream(content);
                encoding = g_mime_data_wrapper_get_encoding(content);
            }
        }
        GPtr<GMimeStream> owned;
        if (source == nullptr) {
            // A message inside the message, or a part without content: its bytes as they stand.
            owned.reset(g_mime_stream_mem_new());
            g_mime_object_write_to_stream(piece.object, nullptr, owned.get());
            source = owned.get();
        }
        g_mime_stream_reset(source);
        m_decoded.reset(g_mime_stream_filter_new(source));
        GMimeStreamFilter* filter = GMIME_STREAM_FILTER(m_decoded.get());
        for (const auto& step : readingFilters(piece.object, encoding, piece.kind != Piece::Attachment))
            g_mime_stream_filter_add(filter, step.get());
    }

    void finish(const Piece& piece, std::string& text) {
        m_decoded.reset();
        ++m_next;
        m_lines.flush(piece.kind == Piece::Html ? m_html : text);
        if (!text.empty())
            m_lastChar = text.back();
        if (piece.kind == Piece::Html)
            append(text, htmlToText(m_html));
        else if (piece.kind == Piece::Attachment)
            append(text, attachmentLine(piece.object, m_size));
        m_html.clear();
        // Each piece starts on a line of its own.
        if (m_lastChar != '\0' && m_lastChar != '\n' && m_next < m_pieces.size())
            append(text, "\n");
    }

    void appendLines(std::string& target, std::string_view bytes) {
        m_lines.appendLines(target, bytes);
        if (&target != &m_html && !target.empty())
            m_lastChar = target.back();
    }

    void append(std::string& text, std::string_view bytes) {
        if (bytes.empty())
            return;
        text += bytes;
        m_lastChar = bytes.back();
    }

    static std::string attachmentLine(GMimeObject* object, std::size_t size) {
        std::string name = GMIME_IS_PART(object) ? oneLine(g_mime_part_get_filename(GMIME_PART(object))) : "";
        if (name.empty())
            name = "unnamed";
        GMimeContentType* type = g_mime_object_get_content_type(object);
        char* mimeType = g_mime_content_type_get_mime_type(type);
        std::string line = "Attachment: " + name + " (" + oneLine(mimeType) + ", " + std::to_string(size) + " bytes)\n";
        g_free(mimeType);
        return line;
    }

    // A message GMime could not take apart: its bytes as text, with LF line ends.
    bool rawSome(std::string& text, std::size_t budget) {
        const std::size_t end = std::min(m_message.size(), m_rawPos + std::max<std::size_t>(budget, 1));
        for (; m_rawPos < end; ++m_rawPos) {
            const char c = m_message[m_rawPos];
            if (!(c == '\r' && m_rawPos + 1 < m_message.size() && m_message[m_rawPos + 1] == '\n'))
                text += c;
        }
        return m_rawPos < m_message.size();
    }

    std::string m_message;
    GByteArray* m_array = nullptr;
    GMimeMessage* m_parsed = nullptr;
    std::vector<Piece> m_pieces;
    std::size_t m_attachments = 0;
    std::size_t m_next = 0;
    GPtr<GMimeStream> m_decoded;
    std::string m_html;
    std::size_t m_size = 0;
    char m_lastChar = '\0';
    ShownLines m_lines;
    std::size_t m_rawPos = 0;
};

std::vector<ReadableMessage::Header> ReadableMessage::headersOf(std::string_view head) {
    setUpMessageLibraries();
    const std::string block = headOf(head);
    GByteArray* array = nullptr;
    GMimeMessage* message = parseMessage(block, array);
    std::vector<Header> headers;
    if (message != nullptr) {
        headers = headersOfMessage(message);
        g_object_unref(message);
    }
    releaseArray(array);
    return headers;
}

class PlainTextBody::Lines : public ShownLines {
public:
    // The bytes through each filter in turn, as a stream of the whole part reads them; complete:
    // the last bytes, with what the filters still hold.
    std::string_view filtered(std::string_view bytes, bool complete) {
        for (const auto& filter : filters) {
            char* out = nullptr;
            std::size_t length = 0;
            std::size_t prespace = 0;
            (complete ? g_mime_filter_complete : g_mime_filter_filter)(filter.get(), const_cast<char*>(bytes.data()),
                                                                       bytes.size(), 0, &out, &length, &prespace);
            bytes = std::string_view(out, length);
        }
        return bytes;
    }

    std::vector<GPtr<GMimeFilter>> filters;
};

std::unique_ptr<PlainTextBody> PlainTextBody::forHead(std::string_view head) {
    setUpMessageLibraries();
    // A head that is mended (a line of text without an empty line before it) ends elsewhere than
    // at its empty line; that and an empty head are left to ReadableMessage.
    if (head.size() < 4 || head.starts_with("\r\n") || !head.ends_with("\r\n\r\n"))
        return nullptr;
    const std::string block = headOf(head);
    if (block.size() != head.size())
        return nullptr;
    GByteArray* array = nullptr;
    GMimeMessage* message = parseMessage(block, array);
    GMimeObject* part = message != nullptr ? g_mime_message_get_mime_part(message) : nullptr;
    std::unique_ptr<PlainTextBody> plain;
    if (part != nullptr && GMIME_IS_PART(part)) {
        mendContentType(part);
        if (isType(part, "text", "plain") && !isAttachment(part)) {
            plain.reset(new PlainTextBody);
            plain->m_lines->filters = readingFilters(part, g_mime_part_get_content_encoding(GMIME_PART(part)), true);
        }
    }
    if (message != nullptr)
        g_object_unref(message);
    releaseArray(array);
    return plain;
}

PlainTextBody::PlainTextBody()
    : m_lines(std::make_unique<Lines>()) {}

PlainTextBody::~PlainTextBody() = default;

void PlainTextBody::take(std::string_view bytes, std::string& text) {
    const std::size_t from = text.size();
    m_lines->appendLines(text, m_lines->filtered(bytes, false));
    m_lines->breakLongLines(text, from);
}

void PlainTextBody::finish(std::string& text) {
    static char none = '\0';
    const std::size_t from = text.size();
    m_lines->appendLines(text, m_lines->filtered(std::string_view(&none, 0), true));
    m_lines->flush(text);
    m_lines->breakLongLines(text, from);
}

ReadableMessage::ReadableMessage(std::string message)
    : m_conversion(std::make_unique<Conversion>(std::move(message))) {}

ReadableMessage::~ReadableMessage() = default;

bool ReadableMessage::convertSome(std::string& text, std::size_t budget) {
    return m_conversion->convertSome(text, budget);
}

} // namespace zeptora::mail
