#include "TTimerForm.h"

#include "DesktopSeam.h"
#include "MouseDownFilter.h"
#include "Pictures.h"
#include "ScheduleFile.h"
#include "TAboutBox.h"
#include "TMemoForm.h"
#include "TTimerSet.h"
#include "TrayHost.h"
#include "ui_TimerForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace zeptora {

namespace {

// One window of a kind at a time: an open one is brought to the front instead of making another.
bool bringToFront(QWidget* window) {
    if (!window)
        return false;
    window->raise();
    window->activateWindow();
    return true;
}

// How long a panel may take to appear at login before the program says it has found none.
constexpr int TrayGraceMs = 5000;

} // namespace

TTimerForm::TTimerForm(const Clock& clock, Sound& sound, Clipboard& clipboard, Launcher& launcher, HelpViewer& help,
                       QString startDir, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_help(help)
    , m_startDir(std::move(startDir))
    , m_memoForm(new TMemoForm(m_table, clock))
    , m_desktop{sound, clipboard, launcher, *m_memoForm}
    , m_timer1(65535, this)
    , m_trayIcon(this) {
    connect(&m_timer1, &PacedTimer::timeout, this, &TTimerForm::DoTime);
    connect(m_memoForm, &TMemoForm::snoozed, this, &TTimerForm::NextTime);
    connect(this, &TTimerForm::countdownRefreshed, this, &TTimerForm::showCountdownOnIcon);
    connect(&m_trayIcon, &TrayHost::activated, this, &TTimerForm::IconNotify);
    connect(&m_trayIcon, &TrayHost::hostChanged, this, &TTimerForm::hostChanged);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TTimerForm::TimerEnd);
    launcher.tellLateFailures([this](const std::string& message) { showErrors({message}); });
}

Ui::TimerForm& TTimerForm::ui() {
    if (m_ui)
        return *m_ui;
    m_ui = std::make_unique<Ui::TimerForm>();
    m_ui->setupUi(this);
    m_ui->ProgramIcon->setPixmap(Pictures::smallIcon());
    m_ui->HelpItem->menuAction()->setObjectName(QStringLiteral("HelpItem"));
    m_ui->HelpItem->menuAction()->setToolTip(QStringLiteral("Help contents"));
    m_ui->HelpItem->menuAction()->setStatusTip(QStringLiteral("Help contents"));

    connect(new MouseDownFilter(m_ui->ProgramIcon), &MouseDownFilter::pressed, this, &TTimerForm::ShowMenu);
    connect(m_ui->NewNote, &QAction::triggered, this, [this] { SetupClick(m_ui->NewNote); });
    connect(m_ui->Setup, &QAction::triggered, this, [this] { SetupClick(m_ui->Setup); });
    connect(m_ui->Contents1, &QAction::triggered, this, &TTimerForm::HelpIt);
    connect(m_ui->About, &QAction::triggered, this, &TTimerForm::ShowAbout);
    connect(m_ui->CloseItem, &QAction::triggered, this, &TTimerForm::CloseIt);
    showCountdown();
    return *m_ui;
}

TTimerForm::~TTimerForm() {
    TimerEnd();
    // Parentless, so that it is placed on the desktop rather than over this never-shown window.
    delete m_aboutBox;
    delete m_memoForm;
}

QString TTimerForm::TimeInit() {
    m_timer1.setInterval(ShortInterval);
    m_event = ParsedEvent{};
    m_event.EventTimeText = std::to_string(5) + ":30" + " P" + "M";
    m_table.CurrentEvent.reset();
    m_table.ChimeOn = false;
    m_table.clearSlots();
    m_scheduleFile = ScheduleFile();
    const Outcome loaded = m_scheduleFile.load(m_startDir.toStdString(), m_table, m_event);
    ContinueSeries(m_table, m_clock.now());
    NextTime();
    SetTrayIcon();
    return QString::fromStdString(loaded.message());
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
    // The minute ticks keep to the wall clock's minutes, whatever second the program started at.
    m_timer1.setPhase(MinuteInterval, untilMinuteTick(m_clock.now()));
    showErrors(result.errors);
}

void TTimerForm::SetTrayIcon() {
    setWindowIcon(Pictures::programIcon());
    m_trayIcon.setIcon(windowIcon());
    showCountdownOnIcon();
    // The window's parts are built when a host first wants the menu.
    m_trayIcon.setMenu([this] { return ui().PopupMenu1; });
    m_trayIcon.show();
    QTimer::singleShot(TrayGraceMs, this, &TTimerForm::reportMissingTray);
}

void TTimerForm::IconNotify(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        openSetup();
}

void TTimerForm::openSetup() {
    // A request while the dialog is open brings it to the front and leaves its mode alone.
    if (!m_setup)
        NewMode = false;
    SetupIni();
}

QString TTimerForm::missingTrayText() const {
    return QStringLiteral(
               "This desktop has no notification area (neither a StatusNotifierItem host nor an XEmbed system tray), "
               "so Zeptora shows no icon. Its events still fire.\n\n"
               "To open its setup dialog, start Zeptora again in the same folder (\"%1\").")
        .arg(m_startDir);
}

bool TTimerForm::reportMissingTray() {
    if (m_missingTrayReported || m_hostCame || m_trayIcon.hostPresent())
        return false;
    m_missingTrayReported = true;
    const QString text = missingTrayText();
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    m_errors.show(text, QMessageBox::Information);
    return true;
}

void TTimerForm::hostChanged() {
    // A panel late at login, or one that restarts: the icon is there after all.
    if (!m_trayIcon.hostPresent())
        return;
    m_hostCame = true;
    m_errors.dismiss(missingTrayText());
}

void TTimerForm::ShowMenu() {
    ui().PopupMenu1->popup(pos() + QPoint(20, 12));
}

void TTimerForm::SetupClick(QAction* item) {
    if (!m_setup)
        NewMode = item == ui().NewNote;
    SetupIni();
}

void TTimerForm::SetupIni() {
    // One dialog at a time: a second request brings the open one to the front.
    if (bringToFront(m_setup))
        return;
    m_setup = new TTimerSet(m_table, m_scheduleFile, NewMode, m_clock, this);
    connect(m_setup, &TTimerSet::helpAsked, this, &TTimerForm::HelpIt);
    connect(m_setup, &TTimerSet::scheduleSaved, this, [this] { m_timer1.setInterval(ShortInterval); });
    m_setup->FillFromTable();
    // Modal to the main window only, without a nested event loop: the clock ticks on in the main
    // loop and the notification icon and its menu keep working (a program-wide modality would block
    // the icon too). Once the dialog is closed it is destroyed and the clock chooses the next event.
    m_setup->setWindowModality(Qt::WindowModal);
    m_setup->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_setup, &QDialog::finished, this, &TTimerForm::NextTime);
    m_setup->show();
    m_setup->activateWindow();
}

TTimerSet* TTimerForm::setupDialog() const {
    return m_setup;
}

void TTimerForm::HelpIt() {
    if (const Outcome shown = m_help.showContents(); shown.failed())
        DesktopSeam::showBox(QApplication::activeWindow(), QMessageBox::Warning,
                             QString::fromStdString(shown.message()));
}

void TTimerForm::ShowAbout() {
    AboutUs();
}

void TTimerForm::AboutUs() {
    if (bringToFront(m_aboutBox))
        return;
    // Not modal: the icon, its menu and the note window keep working while the box is open.
    m_aboutBox = new TAboutBox();
    m_aboutBox->setAttribute(Qt::WA_DeleteOnClose);
    m_aboutBox->show();
    m_aboutBox->activateWindow();
}

TAboutBox* TTimerForm::aboutBox() const {
    return m_aboutBox;
}

void TTimerForm::CloseIt() {
    QCoreApplication::quit();
}

void TTimerForm::TimerEnd() {
    m_trayIcon.hide();
}

void TTimerForm::showCountdown() {
    if (m_ui) {
        m_ui->TimeLbl->setText(QString::fromStdString(m_countdown.TimeLbl));
        m_ui->NowLbl->setText(QString::fromStdString(m_countdown.NowLbl));
    }
    setToolTip(QString::fromStdString(m_countdown.Hint));
}

void TTimerForm::showCountdownOnIcon() {
    m_trayIcon.setToolTip(toolTip());
    // Beside the icon where the host shows no tips (GNOME's AppIndicator extension).
    m_trayIcon.setLabel(QString::fromStdString(m_countdown.TimeLbl));
}

void TTimerForm::showErrors(const std::vector<std::string>& errors) {
    for (const std::string& error : errors)
        showError(QString::fromStdString(error));
}

void TTimerForm::showError(const QString& text) {
    m_errors.show(text);
}

} // namespace zeptora
