// Sends one note through TSMTP to a server and prints what it cost, for bench/smtp-send:
//   smtp_send_bench HOST:PORT NOTE_FILE
// Prints "seconds S", "stall_ms M" (the worst lateness of a 10 ms timer while sending),
// "rss_start_kb", "rss_loaded_kb" (with the note in memory, as the window holds it when Send is
// pressed) and "rss_peak_kb" (the highest resident size from then on, through the send).
// The window sends a note of UTF-8 that is unchanged since it was loaded as the bytes read from its
// file, one the edit box shows otherwise as the box's text: so does this, taking the note for UTF-8
// (the bench's notes are) without checking, as the window's decoding for its box does at load.

#include "FormRules.h"
#include "TSMTP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace zeptora::mail;

namespace {

long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: smtp_send_bench HOST:PORT NOTE_FILE\n");
        return 2;
    }
    const long rssStart = statusKb("VmRSS:");
    QByteArray note;
    QString noteText;
    {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        note = file.readAll();
        if (!noteGoesAsRead(std::string_view(note.constData(), static_cast<std::size_t>(note.size())))) {
            noteText = QString::fromUtf8(note);
            note = QByteArray();
        }
    }
    const long rssLoaded = statusKb("VmRSS:");
    // From here on the peak counts the send only, not the loading of the note.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();

    TSMTP smtp;
    MailHeaders headers;
    headers.Add("To", "bench@example.org");
    headers.Add("From", "me@example.org");
    headers.Add("CC", "");
    headers.Add("Subject", "Via Zeptora bench");
    headers.Add("Message-Id", "Zeptora Mail_bench_me@example.org");
    headers.Add("Content-Type", "TEXT/PLAIN; charset=US-ASCII");

    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 worstStall = 0;
    bool sending = false;
    int result = 1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sending)
            worstStall = std::max(worstStall, sinceTick.elapsed() - 10);
        sinceTick.restart();
    });
    QObject::connect(&smtp, &TSMTP::OnStateChanged, [&](int state) {
        if (state == 4)
            smtp.Verify("bench@example.org");
        else if (state == 6)
            app.exit(result);
    });
    QObject::connect(&smtp, &TSMTP::OnVerify, [&] {
        if (noteText.isNull())
            smtp.SendDoc(headers, note);
        else
            smtp.SendDoc(headers, noteText, QString());
    });
    QObject::connect(&smtp, &TSMTP::OnError, [&](int number, const QString& description) {
        std::fprintf(stderr, "error %d: %s %s\n", number, qPrintable(description), qPrintable(smtp.Errors().join(' ')));
    });
    QObject::connect(&smtp, &TSMTP::OnDocInput, [&](const MailDocument& doc) {
        if (doc.State != MailDocument::Finished)
            return;
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        sending = false;
        if (result == 1 && smtp.Errors().isEmpty()) {
            result = 0;
            std::printf("seconds %.3f\nstall_ms %lld\nbytes %lld\n", seconds, static_cast<long long>(worstStall),
                        static_cast<long long>(doc.BytesTransferred));
        }
        smtp.Quit();
    });

    smtp.setRemoteHost(QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, [&] {
        probe.start();
        sinceTick.start();
        clock.start();
        sending = true;
        smtp.Connect();
    });
    const int code = QCoreApplication::exec();
    std::printf("rss_start_kb %ld\nrss_loaded_kb %ld\nrss_peak_kb %ld\n", rssStart, rssLoaded, statusKb("VmHWM:"));
    return code;
}
