/*
 * Writes the signals it connects to down as lines of m_events and keeps the values that the
 * getters hand out. The document reports also fill the headers, the text and the byte count of the
 * shown message, which clearShown() empties. The callbacks hold a pointer to the recorder and are
 * not disconnected here, so the recorder has to outlive the TPOP's last signal.
 */
#include "PopRecorder.h"

#include "NoteText.h"

#include <QTest>

namespace zeptora::mail::test {

PopRecorder::PopRecorder(TPOP& pop)
    : m_pop(pop) {
    QObject::connect(&pop, &TPOP::OnStateChanged,
                     [this](int state) { m_events << QStringLiteral("state %1").arg(state); });
    QObject::connect(&pop, &TPOP::OnProtocolStateChanged, [this](int protocolState) {
        // Written down first, so that whatever Authenticate reports before it returns comes after
        // "protocol 1".
        m_events << QStringLiteral("protocol %1").arg(protocolState);
        if (protocolState == 1)
            m_pop.Authenticate(m_pop.UserId(), m_pop.Password());
    });
    QObject::connect(&pop, &TPOP::OnRefreshMessageCount, [this](int number) {
        m_events << QStringLiteral("count %1").arg(number);
        m_count = number;
        if (onCount)
            onCount(number);
    });
    QObject::connect(&pop, &TPOP::OnDocOutput, [this](const MailDocument& doc) {
        const QString event = QStringLiteral("doc %1").arg(doc.State);
        // Three blocks in a row give one "doc 3"; an event between them, such as "state 4", makes
        // the next block write it again.
        if (!(doc.State == MailDocument::DataBlock && !m_events.isEmpty() && m_events.last() == event))
            m_events << event;
        if (doc.State == MailDocument::HeadersDone) {
            for (int i = 1; i <= doc.Headers.Count(); ++i)
                m_headerLines << doc.Headers.Item(i).name + QStringLiteral(": ") + doc.Headers.Item(i).value;
        } else if (doc.State == MailDocument::DataBlock) {
            // The window shows a block's bytes as they are.
            if (!isValidUtf8(doc.Data))
                m_events << QStringLiteral("a block that is not UTF-8");
            m_text += QString::fromStdString(doc.Data);
        } else if (doc.State == MailDocument::Finished) {
            ++m_finished;
        }
        m_bytes = std::max(m_bytes, doc.BytesTransferred);
        if (onDoc)
            onDoc(doc);
    });
    QObject::connect(&pop, &TPOP::OnError, [this](int number, const QString& description) {
        m_events << QStringLiteral("error %1").arg(number);
        m_errorNumber = number;
        m_errorDescription = description;
        m_errorDetails = m_pop.Errors();
        m_protocolStateAtError = m_pop.ProtocolState();
    });
}

// The events, the number of messages, the number of finished retrievals and the last error stay.
void PopRecorder::clearShown() {
    m_headerLines.clear();
    m_text.clear();
    m_bytes = 0;
}

bool PopRecorder::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

} // namespace zeptora::mail::test
