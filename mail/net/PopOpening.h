#pragma once

#include "PopJob.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace zeptora::mail {

// The opening of a POP session: the greeting (with its APOP timestamp, if any), CAPA, and when
// the server offers it STLS, TLS and CAPA again inside it. It ends with opened(); a greeting that
// refuses, or an STLS refused, drops the connection instead, which the session reports.
class PopOpening : public PopJob {
public:
    struct Handlers {
        // The server awaits the login; capabilities as the last CAPA told them, upper case.
        std::function<void(const QByteArray& timestamp, const QStringList& capabilities)> opened;
    };

    PopOpening(PopLink link, Handlers handlers);

    // Awaits the greeting: the session has just started connecting.
    void start() override;
    void onReply(PopReader::Item item, std::string_view text) override;
    void onEncrypted() override;
    bool abandon() override;

    [[nodiscard]] bool active() const override { return m_step != Step::Done; }
    [[nodiscard]] bool waiting() const override { return m_step == Step::Waiting; }

private:
    enum class Step { Waiting, Greeting, Capa, Stls, Handshake, Done };
    void onCapa(PopReader::Item item, std::string_view text);

    PopLink m_link;
    Handlers m_handlers;
    Step m_step = Step::Waiting;
    QByteArray m_timestamp;
    QStringList m_capabilities;
};

// The APOP timestamp of a greeting, "<...@...>", or nothing.
[[nodiscard]] QByteArray apopTimestamp(std::string_view greeting);

} // namespace zeptora::mail
