#include "TTimerForm.h"

#include "ScheduleFile.h"

#include <QApplication>
#include <QMessageBox>

namespace zeptora {

TTimerForm::TTimerForm(const Clock& clock, Desktop desktop, QString startDir, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_desktop(desktop)
    , m_startDir(std::move(startDir))
    , m_timer1(65535, this)
    , m_timeLbl(new QLabel(QStringLiteral("TimeLbl"), this))
    , m_nowLbl(new QLabel(QStringLiteral("12:00"), this)) {
    setObjectName(QStringLiteral("TimerForm"));
    setWindowTitle(QStringLiteral("ZPT"));
    m_timeLbl->setObjectName(QStringLiteral("TimeLbl"));
    m_nowLbl->setObjectName(QStringLiteral("NowLbl"));
    m_nowLbl->setToolTip(QStringLiteral("Current Time"));
    setToolTip(QString::fromStdString(m_countdown.Hint));
    connect(&m_timer1, &PacedTimer::timeout, this, &TTimerForm::DoTime);
}

QString TTimerForm::TimeInit() {
    m_timer1.setInterval(ShortInterval);
    m_event = ParsedEvent{};
    m_event.EventTimeText = std::to_string(5) + ":30" + " P" + "M";
    m_table.CurrentEvent = 1;
    m_table.ChimeOn = false;
    m_table.clearSlots();
    const LoadResult loaded = loadSchedule(m_startDir.toStdString(), m_table, m_event);
    NextTime();
    return loaded.message ? QString::fromStdString(*loaded.message) : QString();
}

void TTimerForm::NextTime() {
    zeptora::NextTime(m_table, m_clock.now(), m_countdown);
    showCountdown();
}

void TTimerForm::DoTime() {
    const TickResult result = zeptora::DoTime(m_table, m_event, m_countdown, m_clock, m_desktop, [this] {
        showCountdown();
        emit countdownRefreshed(toolTip());
    });
    showCountdown();
    m_timer1.setInterval(result.interval);
    showErrors(result.errors);
}

void TTimerForm::showCountdown() {
    m_timeLbl->setText(QString::fromStdString(m_countdown.TimeLbl));
    m_nowLbl->setText(QString::fromStdString(m_countdown.NowLbl));
    setToolTip(QString::fromStdString(m_countdown.Hint));
}

void TTimerForm::showErrors(const std::vector<std::string>& errors) {
    for (const std::string& error : errors)
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(error));
}

} // namespace zeptora
