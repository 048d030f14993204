// The POP3 retrieval benchmark. Run without arguments it starts a private Dovecot (as the tests'
// fixture does), fills the mailbox and prints the figures; it runs itself as a child for every
// measurement of the client, so that the memory figures are the client's own:
//
//   pop_bench retrieve HOST   connects as tester, retrieves message 1, prints one line
//                             "seconds stall_ms idle_kb peak_kb text_chars first_text_seconds"
//   pop_bench count HOST      connects as tester, prints the seconds until the count is known
//   pop_bench serve FILE...   starts the private Dovecot with each file as one message, prints
//                             "HOST 127.0.0.1:PORT" and serves until its input ends (for bench/mail-speed)

#include "DovecotServer.h"
#include "TPOP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zeptora::mail;

namespace {

// Timed repeats of each measurement. With 5 values median() picks the third of the sorted list;
// the count test sets its first run aside and takes the median of the other 4, so this must stay
// at 2 or more.
constexpr int Runs = 5;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the match exact, so a longer field name that merely begins with the same
    // letters is not taken for it.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   1234 kB" loses its key, then its padding, and the first word
        // left, 1234, is the figure.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Connects, authenticates, and either retrieves message 1 or stops at the count.
int client(const QString& mode, const QString& host) {
    TPOP pop;
    QElapsedTimer clock;
    QElapsedTimer sinceProbe;
    QTimer probe;
    // Qt's default coarse timer may drift by some percent of its interval; a precise one keeps the
    // lateness down to what the event loop itself causes.
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    qint64 worstStall = 0;
    qint64 textChars = 0;
    double firstText = 0;
    long idleKb = 0;
    // restart() gives the time since the last tick and begins the next span in one step: a tick 47
    // ms after the one before counts as a 37 ms stall. Early ticks give a negative value, which
    // the maximum drops.
    QObject::connect(&probe, &QTimer::timeout, [&] { worstStall = std::max(worstStall, sinceProbe.restart() - 10); });
    QObject::connect(&pop, &TPOP::OnProtocolStateChanged, [&](int protocolState) {
        if (protocolState == 1)
            pop.Authenticate(pop.UserId(), pop.Password());
    });
    // Both modes come through here. Counting ends at this point; retrieving takes the idle size
    // first, so that the message's own memory is not part of it.
    QObject::connect(&pop, &TPOP::OnRefreshMessageCount, [&](int number) {
        if (mode == QLatin1String("count")) {
            std::printf("%.3f %d\n", static_cast<double>(clock.nsecsElapsed()) / 1e9, number);
            QCoreApplication::exit(0);
            return;
        }
        idleKb = statusKb("VmRSS");
        // Started before the probe, since the first tick calls restart(), which needs a timer
        // already running.
        sinceProbe.start();
        probe.start();
        pop.RetrieveMessage(1);
    });
    QObject::connect(&pop, &TPOP::OnDocOutput, [&](const MailDocument& doc) {
        // Zero characters so far marks the first block with text, so this test has to stand before
        // the sum below is raised.
        if (doc.State == MailDocument::DataBlock && !doc.Data.empty() && textChars == 0)
            firstText = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (doc.State == MailDocument::DataBlock)
            textChars += static_cast<qint64>(doc.Data.size());
        if (doc.State != MailDocument::Finished)
            return;
        // measure() reads these by position: 0 seconds, 1 stall, 2 idle, 3 peak. A change of order
        // or a second space between them would shift its figures.
        std::printf("%.3f %lld %ld %ld %lld %.3f\n", static_cast<double>(clock.nsecsElapsed()) / 1e9,
                    static_cast<long long>(worstStall), idleKb, statusKb("VmHWM"), static_cast<long long>(textChars),
                    firstText);
        QCoreApplication::exit(0);
    });
    // The error goes to stderr and leaves the result line unprinted, which is how the parent
    // notices that the run failed.
    QObject::connect(&pop, &TPOP::OnError, [&](int number, const QString& description) {
        std::fprintf(stderr, "error %d: %s %s\n", number, qPrintable(description), qPrintable(pop.Errors().join(' ')));
        QCoreApplication::exit(1);
    });
    pop.setRemoteHost(host);
    pop.setUserId(QString::fromLatin1(DovecotServer::User));
    pop.setPassword(QString::fromLatin1(DovecotServer::Password));
    // The clock covers connecting and logging in as well as the transfer, as curl's time does.
    clock.start();
    pop.Connect();
    return QCoreApplication::exec();
}

// Waits without a time limit and returns the output cut at single spaces. A failure is only
// reported on stderr: the caller still gets a list, with one empty item if nothing was printed,
// and must check its length.
QList<QByteArray> run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput().trimmed().split(' ');
}

// Wall time of the whole child, its launch and exit included, whereas the client's own figure
// starts at Connect().
double seconds(const QString& program, const QStringList& args) {
    QElapsedTimer clock;
    clock.start();
    run(program, args);
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; for an even count it
// takes the upper of the middle two, so index 2 of 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Adds whole lines until the size is reached, headers included, so the result can pass it by less
// than one line.
QByteArray textMessage(qsizetype size) {
    QByteArray message = "From: bench@example.org\r\nTo: tester@example.org\r\nSubject: A long text\r\n"
                         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n";
    const QByteArray line = "The quick brown fox jumps over the lazy dog; Grüße aus Köln, 0123456789.\r\n";
    while (message.size() < size)
        message += line;
    return message;
}

// Base64 turns 3 bytes into 4 characters, so 20,971,520 asked for means 15,728,640 raw bytes. The
// line ends and headers come on top of the size.
QByteArray attachmentMessage(qsizetype size) {
    QByteArray message = "From: bench@example.org\r\nTo: tester@example.org\r\nSubject: A big attachment\r\n"
                         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                         "Content-Type: text/plain\r\n\r\nSee the attachment.\r\n--b\r\n"
                         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                         "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n";
    QByteArray bytes(size * 3 / 4, '\0');
    // A fixed formula, so every run gets the same bytes; the cast keeps the low 8 bits.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    const QByteArray encoded = bytes.toBase64();
    // Lines of 76 characters; mid() returns just what is left for the last, shorter one.
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        message += encoded.mid(at, 76) + "\r\n";
    return message + "--b--\r\n";
}

// Many tiny parts: the shape whose memory grows with the parts rather than the bytes.
QByteArray manyPartsMessage(int parts) {
    QByteArray message = "From: bench@example.org\r\nTo: tester@example.org\r\nSubject: Many parts\r\n"
                         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < parts; ++i)
        message += "--b\r\nContent-Type: application/octet-stream; name=\"part" + QByteArray::number(i) +
                   ".bin\"\r\n\r\nxy\r\n";
    return message + "--b--\r\n";
}

// Runs curl and the client in turn against the same server, so that both meet similar conditions.
// Times are reported as medians, the stall and the memory as the worst of the runs.
int measure(const QString& self) {
    constexpr qsizetype Size = 20 * 1024 * 1024;
    struct Case {
        const char* name;
        QByteArray message;
    };
    const Case cases[] = {{"20 MB text/plain message", textMessage(Size)},
                          {"20 MB message with a base64 attachment", attachmentMessage(Size)},
                          {"message of 100,000 parts", manyPartsMessage(100000)}};
    for (const Case& c : cases) {
        // A new server for each case keeps its message the only one added, which is why both
        // clients can ask for number 1.
        DovecotServer server;
        QString error;
        if (!server.start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        server.addMessage(c.message);
        const QString url = QStringLiteral("pop3://%1/1").arg(server.host());
        std::vector<double> curl;
        std::vector<double> client;
        double stall = 0;
        double peakAboveIdle = 0;
        for (int i = 0; i < Runs; ++i) {
            curl.push_back(seconds(QStringLiteral("curl"),
                                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url,
                                    QStringLiteral("-u"), QStringLiteral("tester:s3cret")}));
            // A new process each time, because VmHWM is the peak of a process's whole life and
            // this one already holds all the test messages.
            const QList<QByteArray> figures = run(self, {QStringLiteral("retrieve"), server.host()});
            if (figures.size() < 5)
                return 1;
            client.push_back(figures[0].toDouble());
            stall = std::max(stall, figures[1].toDouble());
            // The status figures are in kB of 1024 bytes: idle 30000 and peak 50000 make
            // 20,480,000 bytes, printed as 20.5 MB.
            peakAboveIdle = std::max(peakAboveIdle, (figures[3].toDouble() - figures[2].toDouble()) * 1024);
        }
        const double message = static_cast<double>(c.message.size());
        std::printf("%s (%.1f MB on the wire), median of %d runs:\n", c.name, message / 1e6, Runs);
        std::printf("  curl pop3://…/1             %7.3f s\n", median(curl));
        std::printf("  TPOP to Retrieval complete  %7.3f s  (%.2f× curl)\n", median(client),
                    median(client) / median(curl));
        std::printf("  longest event-loop stall    %7.0f ms (10 ms probe timer's worst lateness)\n", stall);
        std::printf("  peak RSS above idle         %7.1f MB (%.2f× the message)\n", peakAboveIdle / 1e6,
                    peakAboveIdle / message);
    }

    DovecotServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < 10000; ++i)
        server.addMessage("From: a@example.org\r\nSubject: note " + QByteArray::number(i) + "\r\n\r\nshort\r\n");
    std::vector<double> counts;
    for (int i = 0; i < Runs; ++i)
        counts.push_back(run(self, {QStringLiteral("count"), server.host()}).value(0).toDouble());
    // The first count is shown apart so that the indexing does not weigh on the median of the
    // later ones.
    std::printf("10,000 small messages: connect, log in and count: first %.3f s (Dovecot indexes the mailbox), "
                "then median %.3f s\n",
                counts.front(), median(std::vector<double>(counts.begin() + 1, counts.end())));
    return 0;
}

// The messages are added before the address is printed, so whoever reads the HOST line finds the
// mailbox filled.
int serve(const QStringList& files) {
    DovecotServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
            return 1;
        }
        server.addMessage(file.readAll());
    }
    std::printf("HOST %s\n", qPrintable(server.host()));
    // Output to a pipe is held back in a buffer; without the flush the launcher would wait for the
    // address while this process waits for its input to end.
    std::fflush(stdout);
    QFile input;
    // Blocks until the launcher closes the pipe, which keeps the server in scope until then.
    if (input.open(stdin, QIODevice::ReadOnly))
        input.readAll();
    return 0;
}

} // namespace

// "serve" is tested first, since with a single file it also makes three arguments and would pass
// for a client call. Any client mode other than "count" retrieves.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 2 && args.at(1) == QLatin1String("serve"))
        return serve(args.mid(2));
    if (args.size() == 3)
        return client(args.at(1), args.at(2));
    return measure(QCoreApplication::applicationFilePath());
}
