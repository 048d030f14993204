#include "PopRetrieval.h"

#include "MailError.h"

#include <algorithm>

namespace zeptora::mail {

namespace {

// How much readable text one turn of the event loop converts, and how often progress is told
// while a message streams in.
constexpr std::size_t ConversionBlock = 256 * 1024;
constexpr qint64 ProgressIntervalMs = 100;
constexpr std::size_t ProgressCheckBytes = 64 * 1024;

} // namespace

PopRetrieval::PopRetrieval(PopLink link, int number, MailDocument& doc, Handlers handlers)
    : m_link(std::move(link))
    , m_number(number)
    , m_doc(doc)
    , m_handlers(std::move(handlers)) {}

bool PopRetrieval::awaitsReply() const {
    return m_step == Step::Asked || readingLines() || m_step == Step::GivenWay;
}

void PopRetrieval::start() {
    m_step = Step::Asked;
    m_doc.Headers.Clear();
    m_doc.Data.clear();
    m_doc.BytesTransferred = 0;
    m_doc.State = MailDocument::Initiating;
    m_link.send("RETR " + QByteArray::number(m_number));
    m_handlers.reported();
}

void PopRetrieval::onReply(PopReader::Item item, std::string_view text) {
    using Item = PopReader::Item;
    if (!m_link.reader.inMultiLine() && item != Item::DataEnd) {
        onStatus(item, text);
        return;
    }
    if (item == Item::DataEnd) {
        onDataEnd();
        return;
    }
    if (!readingLines())
        return; // given way: dropped
    const std::size_t from = m_message.size();
    m_message.append(text);
    if (item != Item::DataPiece)
        m_message.append("\r\n");
    tookData(from);
}

void PopRetrieval::onStatus(PopReader::Item item, std::string_view text) {
    if (m_step != Step::Asked && m_step != Step::GivenWay)
        return;
    if (item == PopReader::Item::Ok) {
        m_link.reader.expectMultiLine();
        // A message line may be of any length (one-line HTML, a base64 blob): longer ones arrive
        // in pieces; and the lines of a read come in one go, as a message is many lines.
        m_link.session.setMaxLineLength(MaxDataLine);
        m_link.session.setLongLinesInPieces(true);
        m_link.session.setLinesReader(m_link.linesToJob);
        if (m_step == Step::Asked) {
            // "+OK 1234 octets": room for the message once it is known to be held whole.
            if (const auto octets = popNumber(text.substr(0, text.find(' '))))
                m_octets = std::min(static_cast<std::size_t>(*octets), MaxMessage) + 2;
            m_progress.start();
            m_progressCheck = ProgressCheckBytes;
            m_step = Step::Head;
        }
        return;
    }
    m_link.idle();
    if (m_step == Step::GivenWay) {
        m_step = Step::Done;
        m_handlers.setAside();
        return;
    }
    m_step = Step::Done;
    m_handlers.refused(ServerRefused, QStringLiteral("The server refused to hand out the message"), {textOf(text)});
}

void PopRetrieval::onDataEnd() {
    m_link.idle();
    switch (m_step) {
    case Step::GivenWay:
        release();
        m_step = Step::Done;
        m_handlers.setAside();
        return;
    case Step::PlainText:
        m_plain->finish(m_text);
        m_plain.reset();
        // Nothing more comes from the server: what the window does on the last block cannot cut it short.
        m_step = Step::Done;
        emitText();
        m_handlers.shown();
        return;
    case Step::Head:
        emitHeaders(m_message);
        if (m_step != Step::Head)
            return; // ended, or given way, by what the window did with the headers
        [[fallthrough]];
    case Step::Whole:
        // The body alone becomes the text: the headers are shown as their own lines.
        m_conversion = std::make_unique<ReadableMessage>(std::move(m_message));
        m_message = std::string();
        m_utf8.reset();
        m_step = Step::Converting;
        m_link.turns.start();
        return;
    case Step::Waiting:
    case Step::Asked:
    case Step::Converting:
    case Step::Done:
        return;
    }
}

std::size_t PopRetrieval::takeLines(std::string_view lines, PopReader::Item& last) {
    last = PopReader::Item::None;
    if ((!readingLines() && m_step != Step::GivenWay) || !m_link.reader.inMultiLine())
        return 0;
    std::string& data = m_step == Step::GivenWay ? m_discarded : m_message;
    const std::size_t from = data.size();
    std::size_t taken = 0;
    last = m_link.reader.takeLines(lines, data, taken);
    // Whole lines are progress, as each line is.
    if (taken > 0)
        m_link.session.restartTimeout();
    if (m_step == Step::GivenWay)
        m_discarded.clear();
    else if (data.size() > from)
        tookData(from);
    return taken;
}

// Message bytes from `from` on have been added to m_message, every line ending in CR LF.
void PopRetrieval::tookData(std::size_t from) {
    m_doc.BytesTransferred += static_cast<qint64>(m_message.size() - from);
    if (m_step == Step::Head) {
        // The first empty line ends the head.
        const std::size_t end =
            m_message.starts_with("\r\n") ? 0 : m_message.find("\r\n\r\n", from >= 3 ? from - 3 : 0);
        if (end == std::string::npos) {
            checkProgress();
            return;
        }
        const std::size_t headEnd = end == 0 ? 2 : end + 4;
        const std::string_view head = std::string_view(m_message).substr(0, headEnd);
        emitHeaders(head);
        if (m_step != Step::Head)
            return; // ended, or given way, by what the window did with the headers
        // A text/plain message (the common case) is shown as it comes and not held; anything else
        // is taken apart once it is whole.
        m_plain = PlainTextBody::forHead(head);
        if (m_plain == nullptr) {
            m_step = Step::Whole;
            m_message.reserve(std::max(m_octets, m_message.size()));
            checkProgress();
            return;
        }
        m_step = Step::PlainText;
        from = headEnd;
    }
    if (m_step == Step::PlainText) {
        m_plain->take(std::string_view(m_message).substr(from), m_text);
        m_message.clear();
        if (m_text.size() >= ConversionBlock) {
            m_progress.restart();
            m_progressCheck = static_cast<std::size_t>(m_doc.BytesTransferred) + ProgressCheckBytes;
            emitText();
            return;
        }
    }
    checkProgress();
}

void PopRetrieval::checkProgress() {
    const auto received = static_cast<std::size_t>(m_doc.BytesTransferred);
    if (received < m_progressCheck)
        return;
    // The clock is asked every so many bytes, not every line.
    m_progressCheck = received + ProgressCheckBytes;
    if (m_progress.elapsed() < ProgressIntervalMs)
        return;
    m_progress.restart();
    m_doc.Data.clear();
    m_doc.State = MailDocument::DataBlock;
    m_handlers.reported();
}

void PopRetrieval::emitHeaders(std::string_view head) {
    // A new message's text: nothing of the one before is held.
    m_utf8.reset();
    m_doc.Headers.Clear();
    for (const auto& header : ReadableMessage::headersOf(head))
        m_doc.Headers.Add(textOf(header.name), textOf(header.value));
    m_doc.Data.clear();
    m_doc.State = MailDocument::HeadersDone;
    m_handlers.reported();
}

// The readable text converted so far as a data block.
void PopRetrieval::emitText() {
    m_utf8.mend(m_text);
    // The text goes out as it is; the room of the block before takes the next.
    m_doc.Data.swap(m_text);
    m_text.clear();
    if (m_doc.Data.empty())
        return;
    m_doc.State = MailDocument::DataBlock;
    m_handlers.reported();
}

void PopRetrieval::onTurn() {
    if (m_step != Step::Converting) {
        m_link.turns.stop();
        return;
    }
    const bool more = m_conversion->convertSome(m_text, ConversionBlock);
    if (!more) {
        m_link.turns.stop();
        m_conversion.reset();
        m_step = Step::Done; // as at the end of a plain text
    }
    emitText();
    if (!more)
        m_handlers.shown();
}

void PopRetrieval::giveWay() {
    switch (m_step) {
    case Step::Waiting:
        m_step = Step::Done;
        return;
    case Step::Asked:
    case Step::Head:
    case Step::PlainText:
    case Step::Whole:
        release();
        m_step = Step::GivenWay;
        return;
    case Step::Converting:
        // The message asked for last is the one shown: the conversion of this one ends here.
        release();
        m_step = Step::Done;
        return;
    case Step::GivenWay:
    case Step::Done:
        return;
    }
}

bool PopRetrieval::abandon() {
    const bool showing = m_step == Step::Asked || readingLines() || m_step == Step::Converting;
    release();
    m_step = Step::Done;
    return showing;
}

bool PopRetrieval::connectionLost() {
    // A message already received whole converts on: the server closing the connection after it
    // does not take it away.
    if (m_step == Step::Converting)
        return false;
    return abandon();
}

void PopRetrieval::release() {
    if (m_step == Step::Converting)
        m_link.turns.stop();
    m_conversion.reset();
    m_plain.reset();
    m_message.clear();
    m_discarded.clear();
    m_text.clear();
}

} // namespace zeptora::mail
