#pragma once

#include "MailDocument.h"
#include "PopJob.h"
#include "ReadableMessage.h"
#include "Utf8Blocks.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace zeptora::mail {

// RETR of one message into the session's document, told as it goes: Initiating, the headers once
// the head is in, then the readable text in blocks. A text/plain message streams through the message
// module's plain-text reading as it arrives; anything else is held whole and converted in blocks, a
// turn of the event loop each. Progress is told every so often while the message comes in.
//
// It ends with exactly one of its handlers: shown, refused, or (after it gave way to another
// message) setAside, once its reply has been read off the wire without a word of it shown.
class PopRetrieval : public PopJob {
public:
    // A message line may be long (HTML mail often is) and a longer one comes in pieces of this size.
    static constexpr qsizetype MaxDataLine = 1024 * 1024;
    static constexpr std::size_t MaxMessage = std::size_t{512} * 1024 * 1024;

    struct Handlers {
        std::function<void()> reported; // the document moved on; the retrieval goes on
        std::function<void()> shown;    // all of the text is out: the document's end is the session's to tell
        std::function<void(int number, const QString& description, const QStringList& details)> refused;
        std::function<void()> setAside;
    };

    PopRetrieval(PopLink link, int number, MailDocument& doc, Handlers handlers);

    void start() override;
    void onReply(PopReader::Item item, std::string_view text) override;
    std::size_t takeLines(std::string_view lines, PopReader::Item& last) override;
    void onTurn() override;
    void giveWay() override;
    bool abandon() override;
    bool connectionLost() override;

    [[nodiscard]] bool active() const override { return m_step != Step::Done; }
    [[nodiscard]] bool waiting() const override { return m_step == Step::Waiting; }
    [[nodiscard]] bool awaitsReply() const override;

private:
    enum class Step {
        Waiting,    // queued behind another command
        Asked,      // RETR sent
        Head,       // the lines of the head coming in
        PlainText,  // the body of a text/plain message, shown as it comes
        Whole,      // the body of any other message, held until it is whole
        Converting, // received whole, made readable a block a turn
        GivenWay,   // another message was asked for: the reply is read off the wire and dropped
        Done,
    };
    [[nodiscard]] bool readingLines() const {
        return m_step == Step::Head || m_step == Step::PlainText || m_step == Step::Whole;
    }
    void onStatus(PopReader::Item item, std::string_view text);
    void onDataEnd();
    void tookData(std::size_t from);
    void checkProgress();
    void emitHeaders(std::string_view head);
    void emitText();
    void release();

    PopLink m_link;
    int m_number;
    MailDocument& m_doc;
    Handlers m_handlers;
    Step m_step = Step::Waiting;
    std::string m_message;                  // what has come in and is not yet taken apart, every line ending in CR LF
    std::string m_discarded;                // lines read off the wire after giving way
    std::size_t m_octets = 0;               // the size the server gave for the message
    std::unique_ptr<PlainTextBody> m_plain; // while PlainText
    std::unique_ptr<ReadableMessage> m_conversion; // while Converting
    std::string m_text;                            // readable text converted and not yet out
    Utf8Blocks m_utf8;
    QElapsedTimer m_progress;
    std::size_t m_progressCheck = 0;
};

} // namespace zeptora::mail
