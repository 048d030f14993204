#pragma once

#include "PopJob.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace zeptora::mail {

// One login on a session awaiting it: APOP when the greeting gave a timestamp and the link is not
// encrypted (the password never crosses the wire), else USER and PASS, but only where the password
// may go in the clear. It ends with exactly one of its two handlers.
class PopLogin : public PopJob {
public:
    struct Handlers {
        std::function<void()> succeeded;
        // Refused by the server, or not tried: then nothing was sent.
        std::function<void(int number, const QString& description, const QStringList& details)> failed;
    };

    PopLogin(PopLink link, QString userId, const QString& password, QByteArray timestamp, Handlers handlers);
    ~PopLogin() override;

    void start() override;
    void onReply(PopReader::Item item, std::string_view text) override;
    bool abandon() override;

    [[nodiscard]] bool active() const override { return m_step != Step::Done; }
    [[nodiscard]] bool waiting() const override { return m_step == Step::Waiting; }

private:
    enum class Step { Waiting, Apop, User, Pass, Done };
    void fail(int number, const QString& description, const QStringList& details);
    void forgetSecret();

    PopLink m_link;
    QString m_userId;
    QByteArray m_secret; // the password, until it has gone or is no longer wanted
    QByteArray m_timestamp;
    Handlers m_handlers;
    Step m_step = Step::Waiting;
};

} // namespace zeptora::mail
