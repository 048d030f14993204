#pragma once

#include "PopJob.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zeptora::mail {

// STAT on an authorized session: the number of messages. It ends with exactly one of its handlers.
class PopStat : public PopJob {
public:
    struct Handlers {
        std::function<void(int count)> counted;
        std::function<void(int number, const QString& description, const QStringList& details)> failed;
    };

    PopStat(PopLink link, Handlers handlers);

    void start() override;
    void onReply(PopReader::Item item, std::string_view text) override;
    bool abandon() override;

    [[nodiscard]] bool active() const override { return m_step != Step::Done; }
    [[nodiscard]] bool waiting() const override { return m_step == Step::Waiting; }

private:
    enum class Step { Waiting, Stat, Done };

    PopLink m_link;
    Handlers m_handlers;
    Step m_step = Step::Waiting;
};

} // namespace zeptora::mail
