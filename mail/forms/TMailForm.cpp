#include "TMailForm.h"

#include "BoundedFile.h"
#include "DesktopFit.h"
#include "DesktopSeam.h"
#include "FormRules.h"
#include "HandOff.h"
#include "HiddenTextEvents.h"
#include "MailSettings.h"
#include "Maker.h"
#include "MessageView.h"
#include "NoteText.h"
#include "SafeFile.h"
#include "SettledCarets.h"
#include "StatusTexts.h"
#include "TPOP.h"
#include "TSMTP.h"
#include "TitledGroupBox.h"
#include "UpDown.h"
#include "Utf8Text.h"
#include "ui_MailForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSslSocket>
#include <QTextDocument>
#include <QTextEdit>
#include <QThreadPool>
#include <QTime>
#include <QTimer>

#include <utility>
#include <vector>

// The pictures are compiled into this static library; the object holding them is linked only
// when something refers to it, which this does.
static void loadPictures() {
    Q_INIT_RESOURCE(zptmail);
}

namespace zeptora::mail {

namespace {

// The window's pictures are its own PNGs, read as such: a reader left to find out which format a
// file has loads every image format plugin Qt has (and their libraries) to ask them first.
QPixmap picture(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// A text in a colour of its own in every state, as a style sheet's "color" would give it; a style
// sheet would put a style sheet style under the widget and all inside it, and cost the window's
// start a share.
void colourText(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The least room between a caption and what follows it in its row.
constexpr int Gap = 4;

std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

std::vector<std::string> entries(const QStringList& errors) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(errors.size()));
    for (const QString& error : errors)
        list.push_back(error.toStdString());
    return list;
}

// The text of the Send page's edit box as a message: each line break as "\n", every character else
// as it stands (toPlainText() would make a no-break space a space).
QString boxText(const QTextDocument& document) {
    QString text = document.toRawText();
    for (QChar& c : text) {
        if (isBoxLineBreak(c.unicode()))
            c = QLatin1Char('\n');
    }
    return text;
}

void showStatus(QStatusBar* bar, const std::optional<std::string>& message) {
    if (message)
        bar->showMessage(QString::fromStdString(*message));
}

constexpr int PaintHelperExpiryMs = 200;
// After the window is up, while its fields are being filled: Qt loads its TLS backend and OpenSSL
// (some 4 ms) with the first socket of either client, which is then made at once on Connect.
constexpr int TlsLoadAfterShowMs = 200;

} // namespace

TMailForm::TMailForm(const QString& argument, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MailForm>())
    , m_smtp(new TSMTP(this))
    , m_pop(new TPOP(this)) {
    // Qt's raster engine splits every fill taller than some 96 lines over the global thread pool,
    // a thread for each core kept 30 s after, though a window of this size paints as fast alone:
    // one helper at most (Qt keeps one), gone soon after the paint.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(PaintHelperExpiryMs);
    loadPictures();
    m_ui->setupUi(this);
    // The LED and the logo are read when they first show.
    setWindowIcon(picture(QStringLiteral(":/zeptora-32.png")));
    for (QWidget* maroon : std::initializer_list<QWidget*>{m_ui->reMessageText, m_ui->Label9, m_ui->lMessageCount,
                                                           m_ui->Label11, m_ui->Label12})
        colourText(maroon, Qt::darkRed);
    m_ui->GroupBox2->setTitleColor(Qt::darkRed);
    m_ui->GroupBox1->setTitleColor(Qt::darkBlue);
    m_smtp->setObjectName(QStringLiteral("SMTP1"));
    m_pop->setObjectName(QStringLiteral("POP1"));
    move(131, 46);
    fitToFont();
    settleCarets(this);
    hideHiddenTextChanges();

    Ui::MailForm& u = *m_ui;
    for (QPushButton* quit : {u.QuitBtn, u.BitBtn2, u.BitBtn1})
        connect(quit, &QPushButton::clicked, this, &TMailForm::QuitBtnClick);
    for (QLineEdit* field : {u.eSMTPServer, u.eHomeAddr})
        connect(field, &QLineEdit::textChanged, this, &TMailForm::eSMTPServerChange);
    for (QLineEdit* field : {u.ePOPServer, u.eUserName, u.ePassword})
        connect(field, &QLineEdit::textChanged, this, &TMailForm::ePOPServerChange);
    connect(u.SaveBtn, &QPushButton::clicked, this, &TMailForm::SaveSettings);
    connect(u.LogoImage, &QToolButton::clicked, this, &TMailForm::VisitMaker);
    connect(u.SMTPConnectBtn, &QPushButton::clicked, this, &TMailForm::SMTPConnectBtnClick);
    connect(u.SendBtn, &QPushButton::clicked, this, &TMailForm::SendBtnClick);
    connect(u.ClearBtn, &QPushButton::clicked, this, &TMailForm::ClearBtnClick);
    connect(u.cbSendFile, &QCheckBox::toggled, this, &TMailForm::cbSendFileClick);
    connect(u.POPConnectBtn, &QPushButton::clicked, this, &TMailForm::POPConnectBtnClick);
    connect(u.udCurMessage, &UpDown::positionChanged, this,
            [this](int position) { m_ui->eCurMessage->setText(QString::number(position)); });
    connect(u.udCurMessage, &UpDown::clicked, this, &TMailForm::udCurMessageClick);
    connect(u.eCurMessage, &QLineEdit::returnPressed, this, &TMailForm::eCurMessageEnter);
    connect(u.PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (m_ui->PageControl1->currentWidget() == m_ui->ConPage && m_ui->LogoImage->icon().isNull())
            m_ui->LogoImage->setIcon(picture(QStringLiteral(":/zeptora-logo.png")));
    });

    connect(m_smtp, &TSMTP::OnStateChanged, this, &TMailForm::SMTP1StateChanged);
    connect(m_smtp, &TSMTP::OnVerify, this, &TMailForm::SMTP1Verify);
    connect(m_smtp, &TSMTP::OnDocInput, this, &TMailForm::SMTP1DocInput);
    connect(m_smtp, &TSMTP::OnError, this, &TMailForm::SMTP1Error);
    // Queued: Send goes on once the client has finished handling the event that ended its operation.
    connect(m_smtp, &TSMTP::OnBusyChanged, this, &TMailForm::SMTP1BusyChanged, Qt::QueuedConnection);
    connect(m_pop, &TPOP::OnStateChanged, this, &TMailForm::POP1StateChanged);
    connect(m_pop, &TPOP::OnProtocolStateChanged, this, &TMailForm::POP1ProtocolStateChanged);
    connect(m_pop, &TPOP::OnRefreshMessageCount, this, &TMailForm::POP1RefreshMessageCount);
    connect(m_pop, &TPOP::OnDocOutput, this, &TMailForm::POP1DocOutput);
    connect(m_pop, &TPOP::OnError, this, &TMailForm::POP1Error);

    FormCreate(argument);
    // The window opens with the typing in To, the first field of the Send page.
    m_ui->eTo->setFocus();
}

TMailForm::~TMailForm() {
    if (m_freeing.joinable())
        m_freeing.join();
    // The clients are children, deleted after this window's parts: nothing they say on the way out
    // may reach the handlers.
    m_smtp->disconnect(this);
    m_pop->disconnect(this);
}

void TMailForm::FormCreate(const QString& argument) {
    m_smtpFailed = false;
    m_popTrouble = PopTrouble::None;
    m_ui->LedImage->hide();
    m_mailParam = argument;
    m_mailDir = QDir::currentPath();
    // Whatever the settings file holds, or fails to, the handed-over note still arrives.
    if (QFileInfo::exists(QString::fromLatin1(SettingsFileName)))
        readSettingsFile();
    const HandOff handOff = splitHandOff(m_mailParam.toStdString());
    m_ui->eTo->setText(QString::fromStdString(handOff.to));
    m_mailParam = QString::fromStdString(handOff.noteFile);
    if (namesNote(handOff.noteFile))
        loadNote();
    else
        m_mailParam.clear();
}

void TMailForm::readSettingsFile() {
    const QString path = QDir(m_mailDir).filePath(QString::fromLatin1(SettingsFileName));
    const std::optional<std::string> bytes = readBounded(path, SettingsMaxBytes);
    if (!bytes)
        return;
    const MailSettings settings = readSettings(*bytes);
    if (!settings.smtp)
        return;
    m_ui->eSMTPServer->setText(QString::fromStdString(settings.smtp->host));
    m_ui->eHomeAddr->setText(QString::fromStdString(settings.smtp->second));
    if (m_smtp->connectionState() == ConnectionState::Disconnected) {
        m_smtp->setRemoteHost(m_ui->eSMTPServer->text());
        m_smtpFailed = false;
        m_smtp->Connect();
    }
    if (!settings.pop)
        return;
    m_ui->ePOPServer->setText(QString::fromStdString(settings.pop->host));
    m_ui->eUserName->setText(QString::fromStdString(settings.pop->second));
    // Enabled although the password is still empty: the user types it before connecting.
    m_ui->POPConnectBtn->setEnabled(true);
}

std::optional<std::string> TMailForm::readBounded(const QString& path, std::size_t maxBytes, QString* why) {
    const Result<std::string> bytes = readBoundedFile(path.toStdString(), maxBytes);
    if (!bytes.failed())
        return bytes.value();
    const QString reason = QString::fromStdString(bytes.message());
    showError(QStringLiteral("Cannot read \"%1\". %2.").arg(path, reason));
    if (why)
        *why = reason;
    return std::nullopt;
}

void TMailForm::loadNote() {
    QString why;
    const std::optional<std::string> bytes = readBounded(m_mailParam, MaxNoteBytes, &why);
    if (!bytes) {
        m_noteUnread = QString::fromStdString(noteUnreadText(m_mailParam.toStdString(), why.toStdString()));
        m_mailParam.clear();
        return;
    }
    // Read as the note window reads it; the box takes CR LF as one line end.
    const NoteText note = decodeNote(std::move(*bytes));
    m_ui->reMessageText->setPlainText(textOf(note.text));
    // Sent as read until the box changes: typing, or a clear (which would leave the modified flag
    // false, as any setPlainText does).
    if (note.latin1 || !noteGoesAsRead(note.text))
        return;
    m_noteAsRead = QByteArray(note.text.data(), static_cast<qsizetype>(note.text.size()));
    connect(
        m_ui->reMessageText->document(), &QTextDocument::contentsChange, this, [this] { m_noteAsRead.reset(); },
        Qt::SingleShotConnection);
}

void TMailForm::showError(const QString& message) {
    // Quit ends the program at once: what ending the sessions brings up is nothing to answer.
    if (m_life == Life::Closed)
        return;
    DesktopSeam::showBox(this, QMessageBox::Critical, message, DesktopSeam::BoxText::Selectable);
}

void TMailForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TMailForm::FormResize() {
    Ui::MailForm& u = *m_ui;
    for (QPushButton* button : {u.SendBtn, u.ClearBtn, u.QuitBtn})
        button->move(buttonLeft(width(), button->width()), button->y());
    for (QLineEdit* edit : {u.eTo, u.eCC, u.eSubject})
        edit->resize(std::max(0, editWidth(u.SendBtn->x(), edit->x())), edit->height());
}

void TMailForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TMailForm::FormClose() {
    m_life = Life::Closed;
    // A session still being set up, or busy, is dropped: nothing a server does holds the window.
    if (m_pop->connectionState() != ConnectionState::Disconnected)
        m_pop->Quit();
    if (m_smtp->connectionState() != ConnectionState::Disconnected)
        m_smtp->Quit();
}

void TMailForm::QuitBtnClick() {
    close();
}

void TMailForm::eSMTPServerChange() {
    m_ui->SMTPConnectBtn->setEnabled(smtpConnectEnabled(text(m_ui->eSMTPServer), text(m_ui->eHomeAddr)));
}

void TMailForm::ePOPServerChange() {
    m_ui->POPConnectBtn->setEnabled(
        popConnectEnabled(text(m_ui->ePOPServer), text(m_ui->eUserName), text(m_ui->ePassword)));
}

void TMailForm::SaveSettings() {
    m_mailDir = QDir::currentPath();
    const QString path = QDir(m_mailDir).filePath(QString::fromLatin1(SettingsFileName));
    const std::string bytes = settingsFileBytes(text(m_ui->eSMTPServer), text(m_ui->eHomeAddr), text(m_ui->ePOPServer),
                                                text(m_ui->eUserName));
    if (const Outcome written = writeFileReplacing(path.toStdString(), bytes); written.failed())
        showError(QStringLiteral("Cannot save the settings to \"%1\". %2.")
                      .arg(path, QString::fromStdString(written.message())));
}

void TMailForm::VisitMaker() {
    ShowWebSite();
}

void TMailForm::ShowWebSite() {
    DesktopSeam::openUrl(QString::fromLatin1(Maker::WebSite), m_mailDir);
}

void TMailForm::SMTPConnectBtnClick() {
    const ConnectClick click = connectClick(m_smtp->connectionState());
    if (click != ConnectClick::Connect)
        m_smtp->Quit(); // at once unless the session is connected and idle
    if (click == ConnectClick::Quit)
        return;
    m_smtp->setRemoteHost(m_ui->eSMTPServer->text());
    m_smtpFailed = false;
    m_smtp->Connect();
}

void TMailForm::SendBtnClick() {
    // A second Send during a running one, the attached file included, would interleave two
    // messages on one session. A session still connecting is not connected: the box says so.
    if (sendRunning() || (m_smtp->Busy() && m_smtp->connectionState() == ConnectionState::Connected))
        return;
    if (!m_noteUnread.isEmpty()) {
        // An empty message in place of the note would read as the note sent.
        showError(m_noteUnread);
        return;
    }
    if (!namesNote(m_mailParam.toStdString())) {
        ShowWebSite();
        close();
        return;
    }
    if (m_smtp->connectionState() != ConnectionState::Connected) {
        showError(QString::fromLatin1(NotConnectedText));
        return;
    }
    // The attached file is read before anything goes: one that cannot be is named, and nothing is sent.
    m_attachedText.reset();
    if (m_ui->cbSendFile->isChecked() && !m_attachedFile.isEmpty()) {
        std::optional<std::string> bytes = readBounded(m_attachedFile, MaxNoteBytes);
        if (!bytes)
            return;
        // As a note is read, and so sent as UTF-8.
        std::string text = decodeNote(std::move(*bytes)).text;
        m_attachedText = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    m_smtpFailed = false;
    // Servers that want a login before they relay get the POP account's.
    m_smtp->setUserId(m_ui->eUserName->text());
    m_smtp->setPassword(m_ui->ePassword->text());
    m_sendStep = SendStep::Verify;
    m_smtp->Verify(QString::fromStdString(recipientList(text(m_ui->eTo), text(m_ui->eCC))));
    if (!m_smtp->Busy()) // refused at once: nothing will end it
        continueSend(endSendStep());
}

void TMailForm::SMTP1BusyChanged(bool busy) {
    // The end of an operation before this Send (the connection's) may still be on its way.
    if (!busy && !m_smtp->Busy())
        continueSend(endSendStep());
}

bool TMailForm::sendRunning() const {
    return m_sendStep == SendStep::Verify || m_sendStep == SendStep::Message || m_sendStep == SendStep::File;
}

TMailForm::SendStep TMailForm::endSendStep() {
    const SendStep ended = m_sendStep;
    if (sendRunning())
        m_sendStep = ended == SendStep::Verify ? SendStep::Unverified : SendStep::Verified;
    return ended;
}

void TMailForm::continueSend(SendStep ended) {
    if (ended == SendStep::Verify || ended == SendStep::Message)
        afterMessage(ended == SendStep::Message);
    else if (ended != SendStep::File)
        return; // no step was under way
    if (!sendRunning())
        emit sendFinished();
}

void TMailForm::afterMessage(bool verified) {
    if (m_life == Life::Closed)
        return;
    if (!verified) {
        showError(QString::fromLatin1(IncorrectAddressText));
        return;
    }
    // Dropped meanwhile: the box of the drop has said so, the file has no session to go over.
    if (m_smtp->connectionState() != ConnectionState::Connected)
        return;
    if (m_ui->cbSendFile->isChecked()) {
        m_sendStep = SendStep::File;
        SendTextFile(m_attachedFile);
        if (!m_smtp->Busy())
            m_sendStep = SendStep::Verified;
    }
    m_attachedFile.clear();
    emptyMessageBox();
}

void TMailForm::emptyMessageBox() {
    // A long note's text and layout take a while to free (a tenth of a second at 40 MB): the box
    // gets a fresh document at once, and the old one is freed on a thread of its own.
    QTextEdit* box = m_ui->reMessageText;
    QTextDocument* old = box->document();
    old->disconnect();
    old->setParent(nullptr); // so that the box leaves it to this
    auto* fresh = new QTextDocument(box);
    fresh->setDefaultFont(old->defaultFont());
    box->setDocument(fresh);
    m_noteAsRead.reset();
    old->moveToThread(nullptr);
    if (m_freeing.joinable())
        m_freeing.join();
    m_freeing = std::thread([old] { delete old; });
}

void TMailForm::SMTP1Verify() {
    if (m_sendStep == SendStep::Verify)
        m_sendStep = SendStep::Message;
    SendMessageText();
}

void TMailForm::ComposeHeaders() {
    Ui::MailForm& u = *m_ui;
    MailHeaders& headers = m_smtp->DocInput().Headers;
    const QLocale locale = QLocale::system();
    const QString now = locale.toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' ') +
                        locale.toString(QTime::currentTime(), QLocale::LongFormat);
    const std::string title = QApplication::applicationName().toStdString();
    const std::string dateTime = now.toStdString();
    headers.Clear();
    for (const HeaderField& header : composeHeaders({.to = text(u.eTo),
                                     .from = text(u.eHomeAddr),
                                     .cc = text(u.eCC),
                                     .subject = text(u.eSubject),
                                     .title = title,
                                     .dateTime = dateTime}))
        headers.Add(QString::fromStdString(header.name), QString::fromStdString(header.value));
}

void TMailForm::SendMessageText() {
    ComposeHeaders();
    // Its line ends go as CR LF: the client makes them so as the text goes out.
    if (m_noteAsRead)
        m_smtp->SendDoc(m_smtp->DocInput().Headers, *m_noteAsRead);
    else
        m_smtp->SendDoc(m_smtp->DocInput().Headers, boxText(*m_ui->reMessageText->document()), QString());
}

void TMailForm::SendTextFile(const QString& fileName) {
    ComposeHeaders();
    MailDocument& doc = m_smtp->DocInput();
    doc.FileName = fileName;
    const QString inputFile = doc.FileName;
    // The file as read when Send was pressed; without one chosen the client says so.
    if (m_attachedText && inputFile == m_attachedFile)
        m_smtp->SendReadFile(doc.Headers, inputFile, *std::exchange(m_attachedText, std::nullopt));
    else
        m_smtp->SendDoc(doc.Headers, QString(), inputFile);
}

void TMailForm::cbSendFileClick() {
    QCheckBox* box = m_ui->cbSendFile;
    if (!box->isChecked()) {
        box->setText(QString::fromLatin1(AttachCaption));
        return;
    }
    const std::optional<QString> chosen = DesktopSeam::openFile(this, QStringLiteral("Text Files (*.txt)"));
    if (!chosen) {
        box->setChecked(false); // runs this again, which gives back the caption
        return;
    }
    m_attachedFile = *chosen;
    box->setText(QString::fromStdString(attachedCaption(box->text().toStdString(), chosen->toStdString())));
}

void TMailForm::ClearBtnClick() {
    m_ui->eTo->clear();
    m_ui->eCC->clear();
    m_ui->eSubject->clear();
    m_attachedFile.clear();
    m_ui->reMessageText->clear();
}

void TMailForm::showConnection(const char* server, ConnectionState state, const QString& host, QPushButton* button,
                               std::initializer_list<QLineEdit*> fields) {
    if (const auto message = connectionText(server, state, host.toStdString()))
        m_ui->ConnectStatus->showMessage(QString::fromStdString(*message));
    if (const auto caption = connectCaption(state))
        button->setText(QString::fromStdString(*caption));
    for (QLineEdit* field : fields)
        field->setEnabled(state != ConnectionState::Connected);
}

void TMailForm::SMTP1StateChanged(int number) {
    const ConnectionState state{number};
    showConnection("SMTP", state, m_smtp->RemoteHost(), m_ui->SMTPConnectBtn, {m_ui->eSMTPServer, m_ui->eHomeAddr});
    if (state == ConnectionState::Connected && m_ui->LedImage->pixmap().isNull())
        m_ui->LedImage->setPixmap(picture(QStringLiteral(":/mail-led.png")));
    m_ui->LedImage->setVisible(state == ConnectionState::Connected);
}

void TMailForm::SMTP1DocInput(const MailDocument& doc) {
    // A message goes out a piece at a time, the event loop running between: the status bar is
    // painted with the window, however many pieces come in between.
    if (const auto message =
            sendingText(doc.State, doc.BytesTotal, doc.BytesTransferred, m_smtpFailed, text(m_ui->eTo)))
        m_ui->SMTPStatus->showMessage(QString::fromStdString(*message));
}

void TMailForm::SMTP1Error(int number, const QString& description) {
    m_smtpFailed = true;
    m_ui->LedImage->hide();
    // An error during a transfer ends it: the bar says so while the box is up, not the share of
    // the message that was handed to the connection.
    if (const MailDocument& doc = m_smtp->DocInput();
        doc.State >= MailDocument::Initiating && doc.State < MailDocument::Finished) {
        MailDocument ended = doc;
        ended.State = MailDocument::Finished;
        SMTP1DocInput(ended);
    }
    showError(QString::fromStdString(smtpErrorBoxText(number, description.toStdString(), entries(m_smtp->Errors()))));
}

void TMailForm::POPConnectBtnClick() {
    const ConnectClick click = connectClick(m_pop->connectionState());
    if (click != ConnectClick::Connect) {
        m_ui->mReadMessage->clear();
        m_pop->Quit(); // at once unless the session is connected and idle
    }
    if (click == ConnectClick::Quit)
        return;
    m_pop->setRemoteHost(m_ui->ePOPServer->text());
    m_pop->setUserId(m_ui->eUserName->text());
    m_pop->setPassword(m_ui->ePassword->text());
    // A new connection shows its first message alone, and reports its end as it went.
    m_ui->mReadMessage->clear();
    m_lineEnds.reset();
    m_popTrouble = PopTrouble::None;
    m_pop->Connect();
}

void TMailForm::POP1StateChanged(int number) {
    const ConnectionState state{number};
    showConnection("POP", state, m_pop->RemoteHost(), m_ui->POPConnectBtn,
                   {m_ui->ePOPServer, m_ui->eUserName, m_ui->ePassword});
    // A refused login ends the connection: what the user must read is why.
    if (m_popTrouble == PopTrouble::LoginRefused &&
        (state == ConnectionState::Disconnecting || state == ConnectionState::Disconnected))
        m_ui->ConnectStatus->showMessage(QString::fromLatin1(AuthorizationErrorText));
}

void TMailForm::POP1ProtocolStateChanged(int number) {
    const PopState protocolState{number};
    if (protocolState == PopState::AwaitingAuthorization) {
        m_pop->Authenticate(m_pop->UserId(), m_pop->Password());
    } else if (protocolState == PopState::Authorized) {
        m_ui->ConnectStatus->showMessage(
            QString::fromStdString(authorizedText(text(m_ui->eUserName), text(m_ui->ePOPServer))));
    }
}

void TMailForm::POP1RefreshMessageCount(int number) {
    Ui::MailForm& u = *m_ui;
    u.udCurMessage->setMaximum(number);
    u.udCurMessage->setEnabled(number != 0);
    u.lMessageCount->setText(QString::number(number));
    u.lMessageCount->adjustSize();
    flowRow({u.lMessageCount, u.Label11}, {Gap}); // a long count pushes "messages)" along
    if (number > 0) {
        u.udCurMessage->setMinimum(1);
        u.udCurMessage->setPosition(1);
        m_pop->RetrieveMessage(u.udCurMessage->position());
    }
}

void TMailForm::udCurMessageClick() {
    if (!canRetrieve(m_pop->connectionState(), m_pop->popState()))
        return;
    m_popTrouble = PopTrouble::None;
    m_ui->mReadMessage->clear();
    m_lineEnds.reset();
    m_pop->RetrieveMessage(m_ui->udCurMessage->position());
}

void TMailForm::eCurMessageEnter() {
    UpDown* arrows = m_ui->udCurMessage;
    bool isNumber = false;
    const int number = m_ui->eCurMessage->text().trimmed().toInt(&isNumber);
    if (!isNumber || !arrows->isEnabled() || number < arrows->minimum() || number > arrows->maximum()) {
        // Ignored: the field shows the message that is shown.
        m_ui->eCurMessage->setText(QString::number(arrows->position()));
        return;
    }
    arrows->setPosition(number);
    m_ui->eCurMessage->setText(QString::number(number));
    udCurMessageClick();
}

void TMailForm::POP1DocOutput(const MailDocument& doc) {
    m_popProgress.beforeChange({m_ui->POPStatus});
    if (doc.State == MailDocument::HeadersDone) {
        std::vector<HeaderField> headers;
        for (const MailHeader& header : doc.Headers.all())
            headers.push_back({header.name.toStdString(), header.value.toStdString()});
        appendMessageText(headerLinesText(headers, m_ui->mReadMessage->endsMidLine()));
    } else if (doc.State == MailDocument::DataBlock) {
        appendMessageText(doc.Data);
    }
    showStatus(m_ui->POPStatus, retrievingText(doc.State, doc.BytesTransferred, POPFailed()));
    if (doc.State == MailDocument::Finished) {
        m_ui->mReadMessage->showAppended();
        m_popProgress.release();
    }
}

void TMailForm::appendMessageText(std::string_view block) {
    m_ui->mReadMessage->appendUtf8(m_lineEnds.fold(block));
}

void TMailForm::POP1Error(int number, const QString& description) {
    if (m_pop->popState() == PopState::AwaitingAuthorization) {
        m_popTrouble = PopTrouble::LoginRefused;
        m_ui->ConnectStatus->showMessage(QString::fromLatin1(AuthorizationErrorText));
    } else if (m_popTrouble == PopTrouble::None) {
        m_popTrouble = PopTrouble::Failed;
    }
    showError(QString::fromStdString(errorBoxText(number, description.toStdString(), entries(m_pop->Errors()))));
}

void TMailForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_life == Life::Made) {
        m_life = Life::Shown;
        scrollWhereTheScreenIsLow();
        placeOnScreen(this, frameGeometry().topLeft());
        QTimer::singleShot(TlsLoadAfterShowMs, this, [] { (void)QSslSocket::supportsSsl(); });
    }
}

void TMailForm::scrollWhereTheScreenIsLow() {
    const QScreen* shownOn = screen();
    if (!shownOn || frameGeometry().height() <= shownOn->availableGeometry().height())
        return;
    // The Connect To page gives up its height and scrolls, with room beside it for the scroll bar.
    Ui::MailForm& u = *m_ui;
    u.ConScroll->setMinimumSize(u.ConArea->minimumWidth() + u.ConScroll->verticalScrollBar()->sizeHint().width(), 0);
    layout()->activate();
}

void TMailForm::fitToFont() {
    Ui::MailForm& u = *m_ui;
    fitTextsToFont(this, FitRoom::ToSizeHint);
    clearLabels({{u.Label1, u.eTo}, {u.Label3, u.eCC}, {u.Label2, u.eSubject}},
                {u.eTo, u.eCC, u.eSubject, u.cbSendFile}, Gap);
    flowRow({u.Label10, u.eCurMessage, u.udCurMessage, u.Label9, u.lMessageCount, u.Label11, u.BitBtn2},
            {Gap, 0, Gap, Gap, Gap, Gap});
    clearLabels({{u.Label7, u.eSMTPServer},
                 {u.Label8, u.eHomeAddr},
                 {u.Label6, u.ePOPServer},
                 {u.Label5, u.eUserName},
                 {u.Label4, u.ePassword}},
                {u.eSMTPServer, u.eHomeAddr, u.SMTPConnectBtn, u.ePOPServer, u.eUserName, u.ePassword, u.POPConnectBtn},
                Gap);
    flowRow({u.SaveBtn, u.LogoImage, u.BitBtn1}, {Gap, Gap});
    constexpr int Margin = 8;
    growToChildren(u.GroupBox2, Margin);
    growToChildren(u.GroupBox1, Margin);
    // The frames of the Connect To page keep one width.
    const int width = std::max({u.GroupBox2->width(), u.GroupBox1->width(), u.Bevel1->width(),
                                u.BitBtn1->geometry().right() + 1 + 2 * Margin - u.Bevel1->x()});
    for (QWidget* frame :
         {static_cast<QWidget*>(u.GroupBox2), static_cast<QWidget*>(u.GroupBox1), static_cast<QWidget*>(u.Bevel1)})
        frame->resize(width, frame->height());
    u.ConArea->setMinimumSize(childrenExtent(u.ConArea, Margin));
    // The page scrolls only where the screen is low, and shows through as the other pages do.
    u.ConScroll->setMinimumSize(u.ConArea->minimumSize());
    u.ConScroll->viewport()->setAutoFillBackground(false);
    u.ConArea->setAutoFillBackground(false);
    u.Panel3->setMinimumWidth(childrenExtent(u.Panel3, Gap).width());
    // The Send page: the edits keep some room before the buttons that follow the right edge.
    const int buttons = std::max({u.SendBtn->width(), u.ClearBtn->width(), u.QuitBtn->width()});
    const int editsEnd = std::max(u.eTo->x() + 60, u.cbSendFile->geometry().right() + 1);
    u.Panel1->setMinimumWidth(editsEnd + 10 + buttons + 10);
    resize(size().expandedTo(minimumSizeHint()));
}

} // namespace zeptora::mail
