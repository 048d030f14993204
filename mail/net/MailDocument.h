#pragma once

#include <QList>
#include <QString>

#include <string>

namespace zeptora::mail {

struct MailHeader {
    QString name;
    QString value;
};

// A message's headers in order; numbered from 1.
class MailHeaders {
public:
    void Clear() { m_headers.clear(); }
    // Adds a header at the end and returns it.
    MailHeader& Add(const QString& name, const QString& value) {
        return m_headers.emplace_back(MailHeader{name, value});
    }
    [[nodiscard]] int Count() const { return static_cast<int>(m_headers.size()); }
    [[nodiscard]] const MailHeader& Item(int number) const { return m_headers.at(number - 1); }
    [[nodiscard]] const QList<MailHeader>& all() const { return m_headers; }

private:
    QList<MailHeader> m_headers;
};

// The document of one transfer, as the clients hand it to OnDocInput (sending) and OnDocOutput
// (retrieving) while the transfer proceeds.
struct MailDocument {
    enum TransferState { Initiating = 1, HeadersDone = 2, DataBlock = 3, Finished = 5 };

    MailHeaders Headers;
    QString FileName;      // sending: the file whose content is the body, or empty
    int State = 0;         // the TransferState reached
    qint64 BytesTotal = 0; // sending: the size of the body on the wire, before its transfer encoding
    qint64 BytesTransferred = 0;
    std::string Data; // retrieving: the block of readable text just received, valid UTF-8
};

} // namespace zeptora::mail
