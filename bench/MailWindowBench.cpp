// The mail window as the user meets it, for bench/mail-speed: the real TMailForm, shown
// (offscreen), driven through its own buttons, with a probe on its event loop that the window
// knows nothing of: a 5 ms timer whose lateness is the time the window could not answer.
//
//   mail_window_bench send HOST:PORT NOTE_FILE   a note handed over as by zeptora, sent with Send;
//                                                with BENCH_PING (window_ping) on an X display also
//                                                the outside probe's stalls until the window is quiet
//   mail_window_bench retrieve HOST:PORT         Connect on the Connect To page until the first
//                                                message is shown, then the Get Mail page opened
//   mail_window_bench start                      the window built as zptmail builds it, until its
//                                                first paint
//
// Prints "key value" lines: seconds (the user's wait), stall_ms (the probe's worst lateness over that
// wait), idle_kb (resident before it), peak_kb (the highest resident size from then on), and for
// retrieve text_chars, page_ms (opening the Get Mail page) and page_stall_ms; for send cpu_ms (the
// process's CPU time, all its threads, over the wait); for start start_ms
// (from BENCH_T0, CLOCK_MONOTONIC nanoseconds taken by the launcher before exec) and rss_kb; with
// the outside probe ping_send_ms (its worst latency from the click to the reply), ping_after_ms
// (from the reply until the window is quiet) and quiet_seconds (from the click).

#include "DesktopSeam.h"
#include "MessageView.h"
#include "TMailForm.h"
#include "TPOP.h"
#include "TSMTP.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>

using namespace zeptora::mail;
using zeptora::DesktopSeam;

namespace {

long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// The peak from now on: the kernel's high-water mark starts again at the current size.
// User and system time of the whole process so far.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// The worst lateness of a 5 ms timer while armed.
class StallProbe {
public:
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(Interval);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_worst = std::max(m_worst, m_since.restart() - Interval); });
    }
    // Calls then() once the event loop has kept the probe's time for a while: the window has
    // settled (its text view lays out a long note in the background first), as it has when a user
    // gets to press a button.
    template <typename F> void whenSettled(QObject* context, F then) {
        start();
        auto* check = new QTimer(context);
        auto quiet = std::make_shared<QElapsedTimer>();
        quiet->start();
        QObject::connect(check, &QTimer::timeout, context, [this, check, quiet, then] {
            if (m_worst > 2) {
                m_worst = 0;
                quiet->restart();
            } else if (quiet->elapsed() >= SettledMs) {
                check->deleteLater();
                check->stop();
                m_timer.stop();
                then();
            }
        });
        check->start(Interval);
    }
    void start() {
        m_worst = 0;
        m_since.start();
        m_timer.start();
    }
    // The lateness now included: a stall still running when the wait ends counts too.
    qint64 stop() {
        m_worst = std::max(m_worst, m_since.elapsed() - Interval);
        m_timer.stop();
        return m_worst;
    }

private:
    static constexpr int Interval = 5;
    static constexpr int SettledMs = 300;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_worst = 0;
};

template <typename T> T* part(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        std::fprintf(stderr, "no %s in the window\n", name);
        std::exit(2);
    }
    return found;
}

// Error boxes end the run with their text; the web site is never opened.
void answerQuietly() {
    DesktopSeam::Answers answers;
    answers.box = [](const DesktopSeam::Box& box) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(box.text));
        QCoreApplication::exit(1);
    };
    answers.openUrl = [](const QString&, const QString&) {};
    DesktopSeam::setAnswers(std::move(answers));
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The window's answers to window_ping (BENCH_PING, on an X display), an outside probe: the worst
// latency of the pings sent from the click to the server's reply, and from the reply until the
// window is quiet (its pings answered within QuietMs for SettledMs on end).
class PingWatch {
public:
    PingWatch(QWidget& window, const QString& program) {
        m_probe.setProgram(program);
        m_probe.setArguments({QString::number(window.winId())});
        QObject::connect(&m_probe, &QProcess::readyReadStandardOutput, &window, [this] { read(); });
        m_probe.start();
        if (!m_probe.waitForStarted()) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
            std::exit(2);
        }
    }
    ~PingWatch() {
        m_probe.kill();
        m_probe.waitForFinished(1000);
    }
    void clicked() { m_click = monotonicNs(); }
    // Calls quiet(until the reply, after it) once the window is quiet after the reply.
    void replied(std::function<void(double, double)> quiet) {
        m_reply = monotonicNs();
        m_lastSlow = m_reply;
        m_quiet = std::move(quiet);
    }

private:
    static constexpr std::int64_t QuietNs = 2'000'000;
    static constexpr std::int64_t SettledNs = 300'000'000;
    void read() {
        while (m_probe.canReadLine()) {
            const QList<QByteArray> words = m_probe.readLine().trimmed().split(' ');
            if (words.size() != 3 || m_click == 0)
                continue;
            const std::int64_t sent = words[1].toLongLong();
            const std::int64_t latency = words[2].toLongLong();
            if (sent < m_click)
                continue;
            if (m_reply == 0 || sent < m_reply) {
                m_beforeReply = std::max(m_beforeReply, latency);
                continue;
            }
            m_afterReply = std::max(m_afterReply, latency);
            if (latency > QuietNs)
                m_lastSlow = sent;
            if (m_quiet && sent >= m_lastSlow + SettledNs)
                std::exchange(m_quiet, {})(static_cast<double>(m_beforeReply) / 1e6,
                                           static_cast<double>(m_afterReply) / 1e6);
        }
    }
    QProcess m_probe;
    std::int64_t m_click = 0;
    std::int64_t m_reply = 0;
    std::int64_t m_lastSlow = 0;
    std::int64_t m_beforeReply = 0;
    std::int64_t m_afterReply = 0;
    std::function<void(double, double)> m_quiet;
};

int send(const QString& host, const QString& noteFile) {
    QTemporaryDir folder;
    const QString note = QStringLiteral("6191730.txt");
    if (!QFile::link(QFileInfo(noteFile).absoluteFilePath(), folder.filePath(note)) ||
        !writeFile(folder.filePath(QStringLiteral("ZptMail.cfg")),
                   host.toUtf8() + ",me@example.org\r\n127.0.0.1:1,tester\r\n")) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(folder.path()));
        return 2;
    }
    QDir::setCurrent(folder.path());
    TMailForm form(QStringLiteral("bench@example.org,") + note);
    form.show();
    StallProbe probe;
    QElapsedTimer clock;
    long idleKb = 0;
    double cpuAtClick = 0;
    const QString pingProgram = qEnvironmentVariable("BENCH_PING");
    std::unique_ptr<PingWatch> ping;
    if (!pingProgram.isEmpty())
        ping = std::make_unique<PingWatch>(form, pingProgram);
    QObject::connect(form.SMTP1(), &TSMTP::OnStateChanged, &form, [&](int state) {
        if (state != 4)
            return;
        // Connected: the user presses Send once the window has settled.
        probe.whenSettled(&form, [&] {
            idleKb = statusKb("VmRSS");
            resetPeak();
            probe.start();
            clock.start();
            cpuAtClick = cpuMs();
            if (ping)
                ping->clicked();
            part<QPushButton>(form, "SendBtn")->click();
        });
    });
    QObject::connect(form.SMTP1(), &TSMTP::OnDocInput, &form, [&](const MailDocument& doc) {
        if (doc.State != MailDocument::Finished || !form.SMTP1()->Errors().isEmpty())
            return;
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        std::printf("seconds %.4f\nstall_ms %lld\nidle_kb %ld\npeak_kb %ld\nwire_bytes %lld\ncpu_ms %.1f\n", seconds,
                    static_cast<long long>(probe.stop()), idleKb, statusKb("VmHWM"),
                    static_cast<long long>(doc.BytesTotal), cpuMs() - cpuAtClick);
        if (!ping) {
            QCoreApplication::exit(0);
            return;
        }
        // The work after the server's reply (the box emptied) counts too, until the window is quiet.
        const QElapsedTimer sinceClick = clock;
        ping->replied([sinceClick](double beforeReply, double afterReply) {
            std::printf("ping_send_ms %.1f\nping_after_ms %.1f\nquiet_seconds %.4f\n", beforeReply, afterReply,
                        static_cast<double>(sinceClick.nsecsElapsed()) / 1e9);
            QCoreApplication::exit(0);
        });
    });
    return QApplication::exec();
}

int retrieve(const QString& host) {
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    TMailForm form{QString()};
    auto* pages = part<QTabWidget>(form, "PageControl1");
    pages->setCurrentWidget(part<QWidget>(form, "ConPage"));
    form.show();
    part<QLineEdit>(form, "ePOPServer")->setText(host);
    part<QLineEdit>(form, "eUserName")->setText(QStringLiteral("tester"));
    part<QLineEdit>(form, "ePassword")->setText(QStringLiteral("s3cret"));
    auto* view = part<MessageView>(form, "mReadMessage");
    StallProbe probe;
    QElapsedTimer clock;
    long idleKb = 0;
    QObject::connect(form.POP1(), &TPOP::OnDocOutput, &form, [&](const MailDocument& doc) {
        if (doc.State != MailDocument::Finished)
            return;
        // Shown once the window has handled what the last block asked of it.
        QTimer::singleShot(0, &form, [&] {
            const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            const qint64 stall = probe.stop();
            const qsizetype chars = view->characterCount();
            probe.start();
            QElapsedTimer page;
            page.start();
            pages->setCurrentWidget(part<QWidget>(form, "RecvPage"));
            form.repaint();
            const double pageMs = static_cast<double>(page.nsecsElapsed()) / 1e6;
            QTimer::singleShot(20, &form, [&, seconds, stall, chars, pageMs] {
                std::printf("seconds %.4f\nstall_ms %lld\nidle_kb %ld\npeak_kb %ld\ntext_chars %lld\npage_ms %.1f\n"
                            "page_stall_ms %lld\n",
                            seconds, static_cast<long long>(stall), idleKb, statusKb("VmHWM"),
                            static_cast<long long>(chars), pageMs, static_cast<long long>(probe.stop()));
                QCoreApplication::exit(0);
            });
        });
    });
    probe.whenSettled(&form, [&] {
        idleKb = statusKb("VmRSS");
        resetPeak();
        probe.start();
        clock.start();
        part<QPushButton>(form, "POPConnectBtn")->click();
    });
    return QApplication::exec();
}

double sinceLaunchMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qint64 nanoseconds = qint64{now.tv_sec} * 1000000000 + now.tv_nsec;
    return static_cast<double>(nanoseconds - qEnvironmentVariable("BENCH_T0").toLongLong()) / 1e6;
}

// Ends the program at a widget's first paint, printing how long that took from exec.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::printf("start_ms %.1f\nrss_kb %ld\n", sinceLaunchMs(), statusKb("VmRSS"));
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char* argv[]) {
    const double mainMs = sinceLaunchMs();
    QApplication app(argc, argv);
    const double appMs = sinceLaunchMs();
    answerQuietly();
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("send") && args.size() == 4)
        return send(args.at(2), args.at(3));
    if (mode == QLatin1String("retrieve") && args.size() == 3)
        return retrieve(args.at(2));
    if (mode == QLatin1String("start")) {
        // As zptmail's own entry builds it.
        QApplication::setApplicationName(QStringLiteral("Zeptora Mail"));
        TMailForm form{QString()};
        const double formMs = sinceLaunchMs();
        FirstPaint paint;
        form.installEventFilter(&paint);
        form.show();
        std::printf("main_ms %.1f\napp_ms %.1f\nform_ms %.1f\nshown_ms %.1f\n", mainMs, appMs, formMs, sinceLaunchMs());
        return QApplication::exec();
    }
    std::fprintf(stderr, "usage: mail_window_bench send HOST:PORT NOTE | retrieve HOST:PORT | start\n");
    return 2;
}
