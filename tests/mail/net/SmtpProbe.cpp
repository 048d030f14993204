/*
 * Turns the signals of a TSMTP into one ordered list of short text events that a test can compare,
 * and drives a connect or a send to its end. The handlers set up at construction append to that
 * list and sample the client's state while each signal is being delivered. connectTo and send
 * start an operation and then sit in waitFor, which runs a local event loop until a condition
 * holds; sentOk judges the outcome from the recorded list alone.
 */
#include "SmtpProbe.h"

#include <QEventLoop>
#include <QTimer>

namespace zeptora::mail::test {

// The client is the context object of these connections, so they last as long as it does. The
// handlers use this, so the probe must still exist whenever the client emits.
SmtpProbe::SmtpProbe(TSMTP& smtp)
    : m_smtp(smtp) {
    QObject::connect(&smtp, &TSMTP::OnStateChanged, &smtp,
                     [this](int state) { events << QStringLiteral("state %1").arg(state); });
    QObject::connect(&smtp, &TSMTP::OnVerify, &smtp, [this] {
        events << QStringLiteral("verify");
        busyAtVerify = m_smtp.Busy();
        if (m_onVerify)
            m_onVerify();
    });
    QObject::connect(&smtp, &TSMTP::OnDocInput, &smtp, [this](const MailDocument& doc) {
        events << QStringLiteral("doc %1").arg(doc.State);
        if (doc.State == MailDocument::Finished)
            busyAtDocInput << m_smtp.Busy();
    });
    QObject::connect(&smtp, &TSMTP::OnError, &smtp, [this](int number, const QString& description) {
        events << QStringLiteral("error %1").arg(number);
        m_lastError = number;
        errorDescription = description;
        errorDetails = m_smtp.Errors();
    });
    QObject::connect(&smtp, &TSMTP::OnBusyChanged, &smtp,
                     [this](bool busy) { events << QStringLiteral("busy %1").arg(busy ? 1 : 0); });
}

bool SmtpProbe::waitFor(const std::function<bool()>& done, int timeoutMs) {
    // The operation may have ended before the call. No further signal would then come, and the
    // loop would run down the whole timeout.
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    // The local loop is the context, so these connections end with this call and check never
    // outlives the locals it refers to. They are made after the constructor's, so an event is
    // already recorded when done() looks at it.
    QObject::connect(&m_smtp, &TSMTP::OnStateChanged, &loop, check);
    QObject::connect(&m_smtp, &TSMTP::OnDocInput, &loop, check);
    QObject::connect(&m_smtp, &TSMTP::OnError, &loop, check);
    QObject::connect(&m_smtp, &TSMTP::OnVerify, &loop, check);
    QObject::connect(&m_smtp, &TSMTP::OnBusyChanged, &loop, check);
    timer.start(timeoutMs);
    loop.exec();
    // The loop ends on success and on timeout alike; asking again tells them apart.
    return done();
}

bool SmtpProbe::connectTo(const QString& address) {
    m_smtp.setRemoteHost(address);
    m_smtp.Connect();
    // State 6 ends the wait too, so a failed connection returns without running down the timeout.
    waitFor([this] { return !m_smtp.Busy() && (m_smtp.State() == 4 || m_smtp.State() == 6); });
    return m_smtp.State() == 4;
}

bool SmtpProbe::send(const QString& recipients, const MailHeaders& headers, const QString& data,
                     const QString& inputFile) {
    m_onVerify = [this, headers, data, inputFile] { m_smtp.SendDoc(headers, data, inputFile); };
    m_smtp.Verify(recipients);
    const bool ended = waitFor([this] { return !m_smtp.Busy(); });
    // A later OnVerify must not send this message again.
    m_onVerify = nullptr;
    return ended;
}

bool SmtpProbe::sentOk() const {
    const qsizetype end = events.lastIndexOf(QStringLiteral("doc 5"));
    if (end < 0)
        return false;
    // Errors before the last "doc 1" belong to earlier transfers: "error 1005", "doc 1", "doc 5"
    // counts as sent, while "doc 1", "error 1005", "doc 5" does not.
    for (qsizetype i = events.lastIndexOf(QStringLiteral("doc 1")); i >= 0 && i < end; ++i)
        if (events.at(i).startsWith(QLatin1String("error")))
            return false;
    return true;
}

void SmtpProbe::clear() {
    events.clear();
    errorDetails.clear();
    errorDescription.clear();
    busyAtDocInput.clear();
    m_lastError = 0;
}

MailHeaders windowHeaders(const QString& to, const QString& from, const QString& cc, const QString& subject,
                          const QString& messageId) {
    MailHeaders headers;
    headers.Add(QStringLiteral("To"), to);
    headers.Add(QStringLiteral("From"), from);
    headers.Add(QStringLiteral("CC"), cc);
    headers.Add(QStringLiteral("Subject"), subject);
    headers.Add(QStringLiteral("Message-Id"), messageId);
    headers.Add(QStringLiteral("Content-Type"), QStringLiteral("TEXT/PLAIN; charset=US-ASCII"));
    return headers;
}

} // namespace zeptora::mail::test
