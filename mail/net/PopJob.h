#pragma once

#include "MailSession.h"
#include "PopReader.h"
#include "Utf8Text.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <string_view>

namespace zeptora::mail {

// What a POP job works with: the connection, the reader of the replies, the session's reader of
// message lines in runs, and a turn of the event loop for work done in blocks.
struct PopLink {
    MailSession& session;
    PopReader& reader;
    MailSession::LinesReader linesToJob; // hands a run of lines to the session's current job
    QTimer& turns;                       // while it runs, the current job's onTurn() comes again

    // A status line, or a line of a short reply (CAPA), is never longer than this.
    static constexpr qsizetype MaxStatusLine = 4096;

    // Sends a command whose reply starts with a status line.
    void send(const QByteArray& command) const {
        readStatusLines();
        session.sendLine(command);
    }
    // Nothing more is awaited from the server.
    void idle() const {
        readStatusLines();
        session.stopTimeout();
    }
    void readStatusLines() const {
        session.setMaxLineLength(MaxStatusLine);
        session.setLongLinesInPieces(false);
        session.setLinesReader({});
    }
};

// One operation on a POP session (the opening, a login, the count, a retrieval), a short state
// machine of its own that ends with exactly one of its handlers. The session runs its jobs one at
// a time, in the order queued, and hands the server's replies to the first one still active.
//
// A handler may end the session or ask for another message (the window does so on what it is
// told): the job stays alive for the rest of the call the session made into it, and what it does
// after a handler depends on its step, which that may have moved on.
class PopJob {
public:
    PopJob() = default;
    PopJob(const PopJob&) = delete;
    PopJob& operator=(const PopJob&) = delete;
    virtual ~PopJob() = default;

    // Sends its first command.
    virtual void start() = 0;
    // An item of the reply to what it sent: a status line, or a line of a multi-line reply.
    virtual void onReply(PopReader::Item item, std::string_view text) = 0;
    // The whole lines of one read of a multi-line reply, once the job has asked for them in runs:
    // returns the bytes taken, with the reader's last item in last.
    virtual std::size_t takeLines(std::string_view lines, PopReader::Item& last) {
        (void)lines;
        last = PopReader::Item::None;
        return 0;
    }
    // TLS is up after the job asked for it.
    virtual void onEncrypted() {}
    // A turn of the event loop it asked for with the link's turns.
    virtual void onTurn() {}
    // Another message was asked for: a retrieval gives way to it.
    virtual void giveWay() {}
    // Ends it from outside: nothing more is sent, read or reported. True when a message was being
    // shown and now stays unfinished.
    virtual bool abandon() = 0;
    // The connection ended under it. What no longer needs the server goes on (a message received
    // whole converts on); else as abandon().
    virtual bool connectionLost() { return abandon(); }

    // Not yet ended.
    [[nodiscard]] virtual bool active() const = 0;
    // Queued and not yet started.
    [[nodiscard]] virtual bool waiting() const = 0;
    // A reply from the server is due to it: by default, from its start to its end.
    [[nodiscard]] virtual bool awaitsReply() const { return active() && !waiting(); }
};

} // namespace zeptora::mail
