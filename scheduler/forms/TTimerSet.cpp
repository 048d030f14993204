/*
 * Runs the setup dialog as a thin layer between its widgets and the schedule editor. Field changes
 * go through m_buttons, whose flags applyButtons copies to the widgets; Add, Update and Delete
 * gather the fields, call the editor and hand its outcome to showOutcome. What the editor chooses
 * to show comes back through showEvent, which fills the fields with m_filling set, so that the
 * change signals this causes are not taken for the user's edits. The constructor leaves the list
 * empty: FillFromTable has to run before there are events to work on.
 */
#include "TTimerSet.h"

#include "CurrentItemFocus.h"
#include "DesktopFit.h"
#include "DesktopSeam.h"
#include "EventDescription.h"
#include "ProgramsFirst.h"
#include "TypingLimit.h"
#include "ui_TTimerSet.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QToolTip>

#include <algorithm>

namespace zeptora {

namespace {

// Labels draw their text with WindowText, fields with Text and buttons with ButtonText, so setting
// the three covers each kind of widget passed in. Without a colour group, setColor changes the
// disabled and inactive states too.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

QTime timeOf(const LocalTime& time) {
    return QTime(time.hour, time.minute, time.second);
}

} // namespace

TTimerSet::TTimerSet(EventTable& table, ScheduleFile& file, bool newMode, const Clock& clock, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TTimerSet>())
    , m_table(table)
    , m_newMode(newMode)
    , m_clock(clock)
    , m_editor(table, file, clock)
    , m_openDialog(new QFileDialog(this, QStringLiteral("Select file"))) {
    m_ui->setupUi(this);
    // The designed size is read here, so setupUi must have run.
    setFixedSize(size());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const LocalTime now = m_clock.now();
    setWindowTitle(QStringLiteral("Zeptora Setup for ") +
                   QLocale().toString(QDate(now.year, now.month, now.day), QLocale::LongFormat));
    showLook();
    // Subtracting the dialog's own centre turns the screen's centre into a top left corner. A free
    // area of 1920 by 1040 at 0,0 has its centre at 959,519; a dialog of 500 by 400 has its at
    // 249,199 and goes to 710,320. Without a screen the dialog is not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        placeOnScreen(this, screen->availableGeometry().center() - rect().center());
    // The note is held to its length as the note file will hold it, a line break being CR LF.
    m_noteLimit = new TypingLimit(m_ui->Memo, static_cast<int>(MaxNoteChars), TypingLimit::LineBreak::CrLf);

    m_openDialog->setObjectName(QStringLiteral("OpenDialog"));
    // Has to come before setProxyModel: Qt applies a proxy model only to its own file dialog, not
    // to the platform's.
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setNameFilters(
        {QStringLiteral("Exec Files (*.exe)"), QStringLiteral("Batch Files (*.bat)"), QStringLiteral("All Files (*)")});
    m_openDialog->setProxyModel(new ProgramsFirst(m_openDialog));

    // The list's viewport, not the list itself, receives the mouse presses, so the filter goes
    // there.
    m_ui->EventBox->viewport()->installEventFilter(this);
    new CurrentItemFocus(m_ui->EventBox);
    connect(m_ui->EventBox, &QListWidget::itemClicked, this, &TTimerSet::listRowClicked);
    connect(m_ui->EventBox, &QListWidget::currentRowChanged, this, &TTimerSet::EventClick);
    connect(m_ui->PgmName, &QLineEdit::textChanged, this, &TTimerSet::DoUpdate);
    connect(m_ui->RunParms, &QLineEdit::textChanged, this, &TTimerSet::DoUpdate);
    connect(m_ui->Memo, &QPlainTextEdit::textChanged, this, &TTimerSet::DoUpdate);
    connect(m_ui->RepeatMin, &QSpinBox::valueChanged, this, &TTimerSet::DoUpdate);
    connect(m_ui->TimePicker, &QTimeEdit::timeChanged, this, &TTimerSet::NewTime);
    connect(m_ui->Current, &QPushButton::clicked, this, &TTimerSet::SetNow);
    connect(m_ui->HelpBtn, &QPushButton::clicked, this, &TTimerSet::HelpClick);
    connect(m_ui->BrowseBtn, &QPushButton::clicked, this, &TTimerSet::BrowseClick);
    connect(m_ui->Email, &QCheckBox::clicked, this, &TTimerSet::EmailClick);
    // Switching the unit toggles both radio buttons, one off and one on. Acting only on the one
    // that became checked runs RepeatGrpClick once for each switch.
    for (QRadioButton* unit : {m_ui->RepeatMinutes, m_ui->RepeatHours})
        connect(unit, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                RepeatGrpClick();
        });
    connect(m_ui->AddBtn, &QPushButton::clicked, this, &TTimerSet::AddClick);
    connect(m_ui->UpdateBtn, &QPushButton::clicked, this, &TTimerSet::UpdateClick);
    connect(m_ui->DelBtn, &QPushButton::clicked, this, &TTimerSet::DeleteClick);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TTimerSet::~TTimerSet() = default;

void TTimerSet::showLook() {
    // The box sits at the right end of the tab row; a face wider than the designed one grows it to the left.
    const QRect chime = m_ui->Chime->geometry();
    const int chimeWidth = std::max(chime.width(), m_ui->Chime->sizeHint().width());
    // QRect::right() is left + width - 1, hence the + 1 to get the edge. A box at 300 that is 80
    // wide has right() 379; if its text needs 100, it moves to 380 - 100 = 280 and still ends at
    // the same place.
    m_ui->Chime->setGeometry(chime.right() + 1 - chimeWidth, chime.top(), chimeWidth, chime.height());
    showTimesInFull();
    fitTextsToFont(this);
    const QColor maroon(0x80, 0x00, 0x00);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_ui->EventBox, m_ui->Label2, m_ui->Label3, m_ui->PgmName,
                                                           m_ui->RunParms, m_ui->Memo, m_ui->Current, m_ui->HelpBtn,
                                                           m_ui->TimePicker, m_ui->PageCtl->tabBar()})
        setTextColour(widget, maroon);
    // Read after the loop above has set the maroon text, so that putting this palette back changes
    // the background and keeps the text colour.
    QPalette notePalette = m_ui->Memo->palette();
    QColor noteColour = QToolTip::palette().color(QPalette::ToolTipBase);
    // A theme whose tips are white like the fields: the classic light yellow of tips instead.
    if (noteColour == notePalette.color(QPalette::Base))
        noteColour = QColor(0xff, 0xff, 0xe1);
    notePalette.setColor(QPalette::Base, noteColour);
    m_ui->Memo->setPalette(notePalette);
    // The viewport is the part that paints the note's background, so it gets the palette as well.
    m_ui->Memo->viewport()->setPalette(notePalette);
    QPalette repeatPalette = m_ui->RepeatMin->palette();
    repeatPalette.setColor(QPalette::Base, Qt::white);
    repeatPalette.setColor(QPalette::Text, Qt::black);
    m_ui->RepeatMin->setPalette(repeatPalette);
    // The repeat value changes with its arrows only.
    if (auto* edit = m_ui->RepeatMin->findChild<QLineEdit*>())
        edit->setReadOnly(true);

    const QSize pictureSize(12, 12);
    const struct {
        QPushButton* button;
        QStyle::StandardPixmap picture;
    } pictures[] = {{m_ui->AddBtn, QStyle::SP_DialogApplyButton},
                    {m_ui->UpdateBtn, QStyle::SP_BrowserReload},
                    {m_ui->DelBtn, QStyle::SP_TrashIcon},
                    {m_ui->CancelBtn, QStyle::SP_DialogCloseButton}};
    for (const auto& [button, picture] : pictures) {
        button->setIcon(style()->standardIcon(picture, nullptr, button));
        button->setIconSize(pictureSize);
    }
}

void TTimerSet::showTimesInFull() {
    // Each entry shows its line from the start as far as the list reaches, cut off rather than elided, and
    // the list is at least as wide as the widest time with a scroll bar beside it (24 entries need one).
    QListWidget* list = m_ui->EventBox;
    list->setTextElideMode(Qt::ElideNone);
    const QFontMetrics metrics(list->font());
    // Either suffix may be the wider one, depending on the font, so both are measured.
    const int time = std::max(metrics.horizontalAdvance(QStringLiteral(" 12:45 AM")),
                              metrics.horizontalAdvance(QStringLiteral(" 12:45 PM")));
    const QStyle* look = list->style();
    const int textMargins = 2 * (look->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const int scrollBar = look->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Passes on the width still lacking. With a time of 60, margins of 2 * (2 + 1) = 6, a scroll
    // bar of 16 and a frame of 1 on each side, 84 is needed; a list 75 wide lacks 9. The result is
    // negative when the list is already wider.
    growRightward(list, time + textMargins + scrollBar + 2 * list->frameWidth() - list->width());
}

void TTimerSet::FillFromTable() {
    m_editor.fillFromTable();
    // The rows must exist before showEvent can select one of them.
    showList();
    showEvent(m_editor.showCurrentEvent(m_newMode));
    // The chime box has no change handler here: ticking it enables no button, and its state is
    // read by editContext at the next Add, Update or Delete.
    m_ui->Chime->setChecked(m_table.ChimeOn);
}

// Rebuilds the rows from the editor's lines. Clearing and refilling can move the current row, and
// m_filling keeps EventClick from acting on a half-filled list. The list owns its items and
// clear() deletes them, so no item pointer may be kept across this call.
void TTimerSet::showList() {
    const QScopedValueRollback<bool> filling(m_filling, true);
    m_ui->EventBox->clear();
    for (const std::string& line : m_editor.lines()) {
        // The line as the file has it shows; a screen reader reads what it does.
        auto* item = new QListWidgetItem(QString::fromStdString(line), m_ui->EventBox);
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(describeEvent(line)));
    }
}

// With no row selected, currentRow() is -1, and the editor is left to choose what to show.
bool TTimerSet::SetEvent() {
    return showEvent(m_editor.show(m_ui->EventBox->currentRow(), m_newMode));
}

// Puts the editor's choice on screen. Mode and row are taken over even when a field did not
// convert; the note, the tab and the buttons change only for a complete event. The rollback
// restores the earlier value of m_filling rather than plain false, so it also holds when calls are
// nested.
bool TTimerSet::showEvent(const ShownEvent& shown) {
    const QScopedValueRollback<bool> filling(m_filling, true);
    m_newMode = shown.newMode;
    // Emits currentRowChanged when the row differs; EventClick returns at once because m_filling
    // is set, which keeps this from calling itself.
    m_ui->EventBox->setCurrentRow(shown.row);
    if (shown.view)
        showFields(*shown.view);
    if (shown.complete()) {
        m_ui->Memo->clear();
        m_ui->PageCtl->setCurrentWidget(shown.page == SetupPage::Note ? m_ui->MemoTab : m_ui->RunTab);
        if (shown.newMode)
            clearFields();
        else
            m_noteLimit->load(QString::fromStdString(shown.note));
    }
    // Shown for incomplete events too, after the fields that did convert are in place.
    for (const std::string& message : shown.messages)
        showError(message);
    if (!shown.complete())
        return false;
    SetButtons();
    return true;
}

void TTimerSet::showFields(const EventView& view) {
    // The due time is one number, hours times 100 plus minutes: 1345 gives 1345 / 100 = 13 and
    // 1345 % 100 = 45, so 13:45.
    if (view.dueTime)
        m_ui->TimePicker->setTime(QTime(*view.dueTime / 100, *view.dueTime % 100));
    if (view.program)
        m_ui->PgmName->setText(QString::fromStdString(*view.program));
    if (view.repeat)
        showRepeat(*view.repeat);
    if (view.error)
        return;
    m_ui->RunParms->setText(QString::fromStdString(view.params));
    m_ui->Email->setChecked(view.email);
    m_ui->PgmName->setEnabled(!view.email);
    m_ui->BrowseBtn->setEnabled(!view.email);
}

void TTimerSet::showRepeat(const RepeatView& view) {
    // Qt refuses to uncheck the checked button of an exclusive pair, so of these two calls the one
    // that checks a button does the switching.
    m_ui->RepeatHours->setChecked(view.hours);
    m_ui->RepeatMinutes->setChecked(!view.hours);
    // A wider range first, so that the value is not clipped by the old one; a narrower one last, so that
    // the value is set before the range could clip it.
    if (view.maximum > m_ui->RepeatMin->maximum())
        m_ui->RepeatMin->setMaximum(view.maximum);
    // For example, from a maximum of 10 to 30 of 50: the range grows to 50 first, or 30 would be
    // cut to 10. From 30 of 50 to 5 of 10: 5 is set first, so that shrinking the range does not
    // pass through 10 and signal a value nobody chose.
    m_ui->RepeatMin->setValue(view.value);
    m_ui->RepeatMin->setMaximum(view.maximum);
}

// Resets the fields for a new event, with the present time as its start. The chosen repeat unit
// and the chime box stay as they are; showEvent has already cleared the note.
void TTimerSet::clearFields() {
    m_ui->TimePicker->setTime(timeOf(m_clock.now()));
    m_ui->PgmName->clear();
    m_ui->RunParms->clear();
    m_ui->RepeatMin->setValue(0);
    m_ui->Email->setChecked(false);
    m_ui->PgmName->setEnabled(true);
    m_ui->BrowseBtn->setEnabled(true);
    m_buttons.fieldsCleared();
}

void TTimerSet::SetButtons() {
    m_buttons.SetButtons(m_newMode, !m_editor.lines().empty());
    applyButtons();
}

void TTimerSet::UpdateOK() {
    m_buttons.UpdateOK(m_newMode);
    applyButtons();
}

// Copies the flags of m_buttons to the widgets, so each handler must change the flags first and
// then call this. Switching CancelBtn off also disables Esc, since keyPressEvent looks at that
// button.
void TTimerSet::applyButtons() {
    m_ui->EventBox->setEnabled(m_buttons.list);
    m_ui->AddBtn->setEnabled(m_buttons.add);
    m_ui->UpdateBtn->setEnabled(m_buttons.update);
    m_ui->DelBtn->setEnabled(m_buttons.del);
    m_ui->CancelBtn->setEnabled(m_buttons.close);
}

// In New mode a selected row is ignored, so it cannot overwrite what was typed for the new event.
// When a field did not convert, the buttons stay as they were.
void TTimerSet::EventClick() {
    if (m_filling || m_newMode)
        return;
    if (!SetEvent())
        return;
    m_buttons.eventClicked();
    applyButtons();
}

void TTimerSet::listRowClicked(QListWidgetItem* item) {
    // A click on another row has shown it as the row changed; a click on the row shown shows it afresh.
    if (m_ui->EventBox->row(item) == m_rowAtPress)
        EventClick();
}

// The filter sees the press before the list does, so the row recorded is the one from before the
// click. The event is then passed on, or the list could not select anything.
bool TTimerSet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->EventBox->viewport() && event->type() == QEvent::MouseButtonPress)
        m_rowAtPress = m_ui->EventBox->currentRow();
    return QDialog::eventFilter(watched, event);
}

void TTimerSet::DoUpdate() {
    if (m_filling)
        return;
    UpdateOK();
}

// A changed time has its own step in m_buttons, apart from UpdateOK for the other fields, because
// it may also affect Add.
void TTimerSet::NewTime() {
    if (m_filling)
        return;
    m_buttons.timeChanged(m_newMode);
    applyButtons();
}

void TTimerSet::SetNow() {
    {
        // Setting the time is not a change of the time: Add stays as it is.
        const QSignalBlocker blocker(m_ui->TimePicker);
        m_ui->TimePicker->setTime(timeOf(m_clock.now()));
    }
    // The blocked signal left NewTime out, so the edit is reported here, even when the time was
    // already the present one.
    UpdateOK();
}

void TTimerSet::RepeatGrpClick() {
    if (m_filling)
        return;
    // m_filling is off here, so a value that changes with the unit runs DoUpdate first;
    // repeatUnitChosen comes after it and decides the final state of the buttons.
    showRepeat(chooseRepeatUnit(m_ui->RepeatMin->value(), m_ui->RepeatHours->isChecked()));
    m_buttons.repeatUnitChosen(m_newMode);
    applyButtons();
}

void TTimerSet::EmailClick() {
    if (m_filling)
        return;
    const bool email = m_ui->Email->isChecked();
    // Unticking the box empties the program name; what stood there before the box was ticked is
    // not brought back.
    m_ui->PgmName->setText(email ? QString::fromLatin1(MailProgram) : QString());
    m_ui->PgmName->setEnabled(!email);
    m_ui->BrowseBtn->setEnabled(!email);
    // textChanged reports the edit only if the text really changed, so it is reported here in any
    // case.
    UpdateOK();
}

void TTimerSet::BrowseClick() {
    // Programs here have no extension: the dialog opens on all files.
    m_openDialog->selectNameFilter(m_openDialog->nameFilters().constLast());
    if (m_openDialog->exec() != QDialog::Accepted || m_openDialog->selectedFiles().isEmpty())
        return;
    // No call to UpdateOK is needed: a different path emits textChanged, which runs DoUpdate.
    m_ui->PgmName->setText(m_openDialog->selectedFiles().constFirst());
}

void TTimerSet::HelpClick() {
    emit helpAsked();
}

// Collects what the editor is to save. Seconds are dropped, the repeat value is turned into
// minutes according to its unit, and the e-mail box is not read: its choice travels as the program
// name that EmailClick put in.
EventFields TTimerSet::fields() const {
    const QTime time = m_ui->TimePicker->time();
    return {time.hour(),
            time.minute(),
            m_ui->PgmName->text().toStdString(),
            repeatMinutes(m_ui->RepeatMin->value(), m_ui->RepeatHours->isChecked()),
            m_ui->RunParms->text().toStdString(),
            {}};
}

// The text leaves here as UTF-8 with a single LF for each line break, although m_noteLimit counts
// a break as two characters.
std::string TTimerSet::noteText() const {
    return m_ui->Memo->toPlainText().toStdString();
}

EditContext TTimerSet::editContext() const {
    return {m_ui->Chime->isChecked(), m_newMode};
}

void TTimerSet::AddClick() {
    showOutcome(m_editor.add(fields(), noteText(), editContext()));
}

void TTimerSet::UpdateClick() {
    showOutcome(m_editor.update(m_ui->EventBox->currentRow(), fields(), noteText(), editContext()));
}

void TTimerSet::DeleteClick() {
    showOutcome(m_editor.remove(m_ui->EventBox->currentRow(), editContext()));
}

// Messages come before the list is rebuilt, so the user reads them with the old state still on
// screen. An outcome without an event to show leaves the list and fields as they are, so that the
// input can be corrected.
void TTimerSet::showOutcome(const EditOutcome& outcome) {
    if (outcome.clearNote)
        m_ui->Memo->clear();
    for (const std::string& message : outcome.messages)
        showError(message);
    if (outcome.shown) {
        showList();
        showEvent(*outcome.shown);
        // showEvent returns before its own SetButtons when a field did not convert; this call sets
        // the buttons in that case too.
        SetButtons();
    }
    // Emitted last, so that receivers find the dialog already showing the new state.
    if (outcome.prodClock)
        emit scheduleSaved();
}

void TTimerSet::keyPressEvent(QKeyEvent* event) {
    // While an edit is pending Close is off, and so is Esc; the window's close box still closes.
    if (event->key() == Qt::Key_Escape && !m_ui->CancelBtn->isEnabled()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTimerSet::showError(const std::string& message) {
    DesktopSeam::showBox(this, QMessageBox::Critical, QString::fromStdString(message));
}

} // namespace zeptora
