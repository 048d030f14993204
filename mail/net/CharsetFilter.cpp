#include "CharsetFilter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zeptora::mail {

namespace {

struct CharsetFilter {
    GMimeFilter parent;
    iconv_t converter;
    char* charset;
    std::size_t kept; // bytes at the start of the next input that a piece took already
};

struct CharsetFilterClass {
    GMimeFilterClass parent;
};

GType charsetFilterType();

CharsetFilter* asCharsetFilter(GMimeFilter* filter) {
    return G_TYPE_CHECK_INSTANCE_CAST(filter, charsetFilterType(), CharsetFilter);
}

constexpr char Replacement[] = "\xef\xbf\xbd"; // U+FFFD

// iconv tells of a byte that is no character of a stateful charset (UTF-7) at a place that
// depends on where its input ends: it is given the text a line at a time, a long line in pieces of
// this many bytes, cut at the same places however the text arrives.
constexpr std::size_t MaxPiece = 4096;

// Converts in, keeping a line or a character cut at its end for the next call unless complete.
void convert(GMimeFilter* filter, char* in, std::size_t length, bool complete, char** out, std::size_t* outLength,
             std::size_t* outPrespace) {
    CharsetFilter* self = asCharsetFilter(filter);
    g_mime_filter_set_size(filter, length * 3 + 16, FALSE);
    char* inPlace = in;
    char* const end = in + length;
    char* pieceEnd = in + std::min(std::exchange(self->kept, 0), length);
    char* outPlace = filter->outbuf;
    std::size_t outLeft = filter->outsize;
    const auto grow = [&] {
        const std::size_t used = static_cast<std::size_t>(outPlace - filter->outbuf);
        g_mime_filter_set_size(filter, filter->outsize * 2, TRUE);
        outPlace = filter->outbuf + used;
        outLeft = filter->outsize - used;
    };
    while (inPlace < end) {
        const std::size_t room = std::min(static_cast<std::size_t>(end - pieceEnd), MaxPiece);
        auto* lineEnd = static_cast<char*>(std::memchr(pieceEnd, '\n', room));
        if (lineEnd == nullptr && room < MaxPiece && !complete) {
            // Bytes up to pieceEnd were cut off a piece already: the next call cuts there again.
            self->kept = static_cast<std::size_t>(pieceEnd - inPlace);
            g_mime_filter_backup(filter, inPlace, static_cast<std::size_t>(end - inPlace));
            break;
        }
        pieceEnd = lineEnd != nullptr ? lineEnd + 1 : pieceEnd + room;
        std::size_t inLeft = static_cast<std::size_t>(pieceEnd - inPlace);
        while (inLeft > 0) {
            if (iconv(self->converter, &inPlace, &inLeft, &outPlace, &outLeft) != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG) {
                grow();
                continue;
            }
            // A character cut at the end of a piece goes on in the next one.
            if (errno == EINVAL && (pieceEnd < end || !complete))
                break;
            // A byte that starts no character here, or a character cut off by the end.
            if (outLeft < sizeof Replacement)
                grow();
            std::memcpy(outPlace, Replacement, sizeof Replacement - 1);
            outPlace += sizeof Replacement - 1;
            outLeft -= sizeof Replacement - 1;
            ++inPlace;
            --inLeft;
            // A stateful charset starts afresh: iconv would refuse all the rest of a UTF-7 text
            // after half a character in base64.
            iconv(self->converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    if (complete) {
        while (iconv(self->converter, nullptr, nullptr, &outPlace, &outLeft) == static_cast<std::size_t>(-1) &&
               errno == E2BIG)
            grow();
    }
    *out = filter->outbuf;
    *outLength = static_cast<std::size_t>(outPlace - filter->outbuf);
    *outPrespace = filter->outpre;
}

void filterSome(GMimeFilter* filter, char* in, std::size_t length, std::size_t, char** out, std::size_t* outLength,
                std::size_t* outPrespace) {
    convert(filter, in, length, false, out, outLength, outPrespace);
}

void filterRest(GMimeFilter* filter, char* in, std::size_t length, std::size_t, char** out, std::size_t* outLength,
                std::size_t* outPrespace) {
    convert(filter, in, length, true, out, outLength, outPrespace);
}

void resetFilter(GMimeFilter* filter) {
    asCharsetFilter(filter)->kept = 0;
    iconv(asCharsetFilter(filter)->converter, nullptr, nullptr, nullptr, nullptr);
}

GMimeFilter* copyFilter(GMimeFilter* filter) {
    return newCharsetFilter(asCharsetFilter(filter)->charset);
}

void finalizeFilter(GObject* object) {
    CharsetFilter* self = asCharsetFilter(GMIME_FILTER(object));
    if (self->converter != reinterpret_cast<iconv_t>(-1))
        g_mime_iconv_close(self->converter);
    g_free(self->charset);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void initClass(gpointer klass, gpointer) {
    GMimeFilterClass* filterClass = GMIME_FILTER_CLASS(klass);
    filterClass->copy = copyFilter;
    filterClass->filter = filterSome;
    filterClass->complete = filterRest;
    filterClass->reset = resetFilter;
    G_OBJECT_CLASS(klass)->finalize = finalizeFilter;
}

void initInstance(GTypeInstance* instance, gpointer) {
    auto* self = reinterpret_cast<CharsetFilter*>(instance);
    self->converter = reinterpret_cast<iconv_t>(-1);
    self->charset = nullptr;
    self->kept = 0;
}

GType charsetFilterType() {
    static const GType type = [] {
        const GTypeInfo info{sizeof(CharsetFilterClass), nullptr, nullptr,      initClass, nullptr, nullptr,
                             sizeof(CharsetFilter),      0,       initInstance, nullptr};
        return g_type_register_static(GMIME_TYPE_FILTER, "ZeptoraCharsetFilter", &info, GTypeFlags{});
    }();
    return type;
}

} // namespace

GMimeFilter* newCharsetFilter(const char* charset) {
    const iconv_t converter = g_mime_iconv_open("UTF-8", charset);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    auto* self = static_cast<CharsetFilter*>(g_object_new(charsetFilterType(), nullptr));
    self->converter = converter;
    self->charset = g_strdup(charset);
    return GMIME_FILTER(self);
}

} // namespace zeptora::mail
