#include "TMemoForm.h"

#include "DesktopFit.h"
#include "DesktopSeam.h"
#include "Firing.h"
#include "MouseDownFilter.h"
#include "NoteSave.h"
#include "Pictures.h"
#include "SafeFile.h"
#include "Snooze.h"
#include "Text.h"
#include "TypingLimit.h"
#include "WindowGroup.h"
#include "ui_MemoForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>

namespace zeptora {

namespace {

// Screen readers announce a notification when it shows, wherever the focus is: Orca speaks its role,
// its name (the window's title) and its description (the note's text).
QAccessibleInterface* noteAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(TMemoForm::staticMetaObject.className()) || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

} // namespace

// An ordinary window rather than a tool window, so that window managers keep it in Alt+Tab; shown
// without taking the focus from the window the user types in.
TMemoForm::TMemoForm(EventTable& table, const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_table(table)
    , m_clock(clock) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(noteAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setObjectName(QStringLiteral("MemoForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
}

Ui::MemoForm& TMemoForm::ui() {
    if (m_ui)
        return *m_ui;
    m_ui = std::make_unique<Ui::MemoForm>();
    m_ui->setupUi(this);
    setFixedSize(size());
    fitTextsToFont(this);
    placeOnScreen(this, QPoint(486, 313));
    m_ui->MenuIcon->setPixmap(Pictures::smallIcon());
    m_ui->Snoose->menuAction()->setObjectName(QStringLiteral("Snoose"));

    connect(new MouseDownFilter(m_ui->MenuIcon), &MouseDownFilter::pressed, this, &TMemoForm::ShowMenu);
    connect(m_ui->Edit, &QAction::triggered, this, &TMemoForm::EditMenu);
    connect(m_ui->Save, &QAction::triggered, this, [this] { SaveClick(); });
    connect(m_ui->CloseItem, &QAction::triggered, this, &TMemoForm::CloseIt);
    for (QAction* item : m_ui->Snoose->actions())
        connect(item, &QAction::triggered, this, [this, item] { Delay(item); });
    m_typingLimit = new TypingLimit(m_ui->Memo, MaxTyped, TypingLimit::LineBreak::OneChar);
    // Room for the count of the notes waiting after the time.
    m_ui->Timelbl->resize(width() - m_ui->Timelbl->x(), m_ui->Timelbl->height());
    keepReadingCaret();
    // The time labels the text: a screen reader announcing the note reads its text rather than the time.
    m_ui->Timelbl->setBuddy(m_ui->Memo);
    giveOwnWindowGroup(this);
    installEventFilter(this);
    m_ui->Memo->installEventFilter(this);
    m_ui->Memo->viewport()->installEventFilter(this);
    CreateNote();
    return *m_ui;
}

TMemoForm::~TMemoForm() = default;

void TMemoForm::CreateNote() {
    ui().Timelbl->setText(QString::fromStdString(formatNoteLabel(m_clock.now())));
}

void TMemoForm::showNote(const std::string& text, const std::string& path, const std::string& timeLabel) {
    ui();
    if (const std::optional<Note> now = m_queue.arrive({path, timeLabel})) {
        display(*now, text);
        return;
    }
    showCount();
    show();
    raise();
}

void TMemoForm::display(const Note& note, const std::string& text) {
    Ui::MemoForm& parts = ui();
    m_shown = decodeNote(toLf(text));
    m_typingLimit->load(QString::fromStdString(m_shown.text));
    // Each showing starts as its file holds it: typing left from an earlier one is not saved anywhere.
    parts.Memo->setReadOnly(true);
    parts.Save->setEnabled(false);
    parts.Edit->setEnabled(true);
    parts.FileName->setText(QString::fromStdString(note.path));
    m_timeLabel = note.timeLabel;
    // What a screen reader announces with the window's title.
    setAccessibleDescription(QString::fromStdString(m_shown.text));
    showCount();
    const bool shownAlready = isVisible();
    show();
    raise();
    // A note that takes the window from the one before is announced as the first one was.
    if (shownAlready) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

void TMemoForm::showCount() {
    Ui::MemoForm& parts = ui();
    parts.Timelbl->setText(QString::fromStdString(noteLabel(m_timeLabel, m_queue.waiting())));
    // The count can outgrow the designed width in the desktop's font: the window widens with the label
    // and the text box, and keeps that width, so that it does not change size with every count.
    const int lack =
        parts.Timelbl->fontMetrics().horizontalAdvance(parts.Timelbl->text()) - parts.Timelbl->contentsRect().width();
    if (lack > 0) {
        growRightward(parts.Timelbl, lack);
        parts.Memo->resize(parts.Memo->width() + lack, parts.Memo->height());
        placeOnScreen(this, pos());
    }
}

void TMemoForm::showNext() {
    // A note that waited shows its file as it is now; one that can no longer be read is told and passed.
    while (const std::optional<Note> next = m_queue.finish()) {
        const Result<std::string> text = readNoteFile(next->path);
        if (!text.failed()) {
            display(*next, text.value());
            return;
        }
        DesktopSeam::showBox(this, QMessageBox::Critical, QString::fromStdString(text.message()));
    }
}

void TMemoForm::ShowMenu() {
    // With the window at (486, 313) the menu opens at (506, 325). popup() returns at once, so the
    // caller is not held up while the menu is open.
    ui().MemoMenu->popup(pos() + QPoint(20, 12));
}

void TMemoForm::keepReadingCaret() {
    // Read-only text keeps a caret, as read-only text views have: the keyboard, and a screen reader
    // with it, reads the note line by line.
    QPlainTextEdit* memo = m_ui->Memo;
    if (memo->isReadOnly())
        memo->setTextInteractionFlags(memo->textInteractionFlags() | Qt::TextSelectableByKeyboard);
}

bool TMemoForm::eventFilter(QObject* watched, QEvent* event) {
    // Making the text read-only takes its caret away.
    if (event->type() == QEvent::ReadOnlyChange && m_ui && watched == m_ui->Memo)
        keepReadingCaret();
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey =
            key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (menuKey) {
            ShowMenu();
            return true;
        }
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            CloseIt();
            return true;
        }
    }
    // The text box would open its own editing menu for the keyboard; the note's menu is the one asked for.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        ShowMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMemoForm::EditMenu() {
    ui().Memo->setReadOnly(false);
    ui().Save->setEnabled(true);
    ui().Edit->setEnabled(false);
}

bool TMemoForm::SaveClick() {
    if (!saveTyping())
        return false;
    if (m_queue.waiting() > 0)
        showNext();
    return true;
}

bool TMemoForm::saveTyping() {
    const std::string path = ui().FileName->text().toStdString();
    const std::string text = ui().Memo->toPlainText().toStdString();
    // An unchanged note keeps its file as it is, bytes and all.
    if (text != m_shown.text) {
        const std::string bytes = encodeNote(toCrLf(text), m_shown.latin1);
        const Result<std::string> savedTo = saveNote(path, m_shown.text, bytes);
        if (savedTo.failed()) {
            DesktopSeam::showBox(this, QMessageBox::Critical,
                                 QStringLiteral("Cannot save the note to \"%1\". %2.")
                                     .arg(QString::fromStdString(path), QString::fromStdString(savedTo.message())));
            return false;
        }
        if (savedTo.value() == path) {
            m_shown = decodeNote(toLf(bytes));
        } else {
            DesktopSeam::showBox(this, QMessageBox::Warning,
                                 QStringLiteral("The note \"%1\" was changed by another program while it was shown "
                                                "and keeps that text. Your text was saved to \"%2\".")
                                     .arg(QString::fromStdString(path), QString::fromStdString(savedTo.value())));
            // The window shows what the note file holds; the user's text is in the file named.
            if (const Result<std::string> now = readNoteFile(path); !now.failed()) {
                m_shown = decodeNote(toLf(now.value()));
                m_typingLimit->load(QString::fromStdString(m_shown.text));
            }
        }
    }
    ui().Memo->setReadOnly(true);
    ui().Save->setEnabled(false);
    ui().Edit->setEnabled(true);
    return true;
}

void TMemoForm::CloseIt() {
    hide();
    showNext();
}

void TMemoForm::Delay(QAction* item) {
    const qsizetype index = ui().Snoose->actions().indexOf(item);
    if (index >= 0 && index < static_cast<qsizetype>(SnoozeMinutes.size())) {
        const std::string noteFile = fileNamePart(ui().FileName->text().toStdString());
        zeptora::Delay(m_table, noteFile, SnoozeMinutes[static_cast<std::size_t>(index)], m_clock.now());
    }
    emit snoozed();
    hide();
    showNext();
}

} // namespace zeptora
