#pragma once

#include "TPOP.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace zeptora::mail::test {

// Drives a TPOP as the mail window does and writes down what it reports: on ProtocolState 1 it
// authenticates with the control's own UserId and Password; the headers of each retrieval become
// lines "Name: value" and the data blocks are joined into text.
//
// events() reads like "state 4", "protocol 1", "count 3", "doc 1", "doc 2", "doc 3", "doc 5",
// "error 1010"; consecutive "doc 3" are written once; a data block that is not valid UTF-8 is the
// event "a block that is not UTF-8".
class PopRecorder {
public:
    explicit PopRecorder(TPOP& pop);

    [[nodiscard]] const QStringList& events() const { return m_events; }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] const QStringList& headerLines() const { return m_headerLines; }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] int finished() const { return m_finished; }
    [[nodiscard]] int errorNumber() const { return m_errorNumber; }
    [[nodiscard]] const QString& errorDescription() const { return m_errorDescription; }
    [[nodiscard]] const QStringList& errorDetails() const { return m_errorDetails; }
    // The ProtocolState the control had when it reported the last error.
    [[nodiscard]] int protocolStateAtError() const { return m_protocolStateAtError; }
    // The most bytes any progress report of a retrieval told.
    [[nodiscard]] qint64 bytes() const { return m_bytes; }
    // Forgets the shown message, as the window does before it asks for another.
    void clearShown();

    // Called after the count has been written down (the window retrieves message 1 there).
    std::function<void(int)> onCount;
    // Called after each report of a retrieval.
    std::function<void(const MailDocument&)> onDoc;

    // Waits in the event loop until condition holds; false after the timeout.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    TPOP& m_pop;
    QStringList m_events;
    int m_count = -1;
    QStringList m_headerLines;
    QString m_text;
    int m_finished = 0;
    int m_errorNumber = 0;
    QString m_errorDescription;
    QStringList m_errorDetails;
    int m_protocolStateAtError = -1;
    qint64 m_bytes = 0;
};

} // namespace zeptora::mail::test
