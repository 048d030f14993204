#pragma once

#include "TSMTP.h"

#include <QStringList>

#include <functional>

namespace zeptora::mail::test {

// Watches a TSMTP through its signals, as the mail window does: records each signal in order
// ("state 4", "verify", "doc 3", "error 1005") and can run a whole send (Verify, then SendDoc
// from OnVerify) and wait for its end in the event loop.
class SmtpProbe {
public:
    explicit SmtpProbe(TSMTP& smtp);

    // Runs the event loop until done() holds after one of the client's signals, or timeoutMs.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);
    // Connects to address; true when State reached 4.
    bool connectTo(const QString& address);
    // Verify(recipients), then, from OnVerify, SendDoc(headers, data, inputFile); waits until
    // the client is no longer busy.
    bool send(const QString& recipients, const MailHeaders& headers, const QString& data,
              const QString& inputFile = {});
    [[nodiscard]] bool sentOk() const; // the last transfer ended without an error before it
    [[nodiscard]] int lastError() const { return m_lastError; }
    void clear();

    QStringList events;
    QStringList errorDetails; // Errors() as it was at the last OnError
    QString errorDescription;
    QList<bool> busyAtDocInput;
    bool busyAtVerify = false;

private:
    TSMTP& m_smtp;
    int m_lastError = 0;
    std::function<void()> m_onVerify;
};

// The six headers the mail window sets, with the values given.
[[nodiscard]] MailHeaders windowHeaders(const QString& to, const QString& from, const QString& cc,
                                        const QString& subject, const QString& messageId);

} // namespace zeptora::mail::test
