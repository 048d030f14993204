#pragma once

#include "ConnectionState.h"
#include "FormRules.h"
#include "MailDocument.h"
#include "PaintPacing.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QLineEdit;
class QPushButton;

namespace Ui {
class MailForm;
}

namespace zeptora::mail {

class TPOP;
class TSMTP;

// The mail companion's one window: sends the handed-over note over SMTP, reads a POP mailbox one
// message at a time, and keeps the server settings in "ZptMail.cfg" in the current folder.
class TMailForm : public QWidget {
    Q_OBJECT
public:
    // argument: the program's first command-line argument (recipients, a comma, a note file), or empty.
    // Start-up (FormCreate) runs here, in the current folder.
    explicit TMailForm(const QString& argument, QWidget* parent = nullptr);
    ~TMailForm() override;

    [[nodiscard]] TSMTP* SMTP1() const { return m_smtp; }
    [[nodiscard]] TPOP* POP1() const { return m_pop; }

    // The handed-over note file's name, or empty when none was found.
    [[nodiscard]] const QString& MailParam() const { return m_mailParam; }
    [[nodiscard]] const QString& MailDir() const { return m_mailDir; }
    // The running or last Send's recipients were verified.
    [[nodiscard]] bool Verified() const { return m_sendStep != SendStep::Unverified && m_sendStep != SendStep::Verify; }
    [[nodiscard]] bool SMTPFailed() const { return m_smtpFailed; }
    [[nodiscard]] bool POPFailed() const { return m_popTrouble != PopTrouble::None; }
    // True while Send would send the note as read from its file, not the edit box's text: the note
    // is valid UTF-8 that the box shows as it is, and the box has not changed since it was loaded.
    [[nodiscard]] bool sendsNoteAsRead() const { return m_noteAsRead.has_value(); }
    // The file name the file-open dialog holds: the file last chosen, or empty after Clear.
    [[nodiscard]] const QString& attachedFile() const { return m_attachedFile; }

    // The Send page's edits end before the buttons, which keep to the window's right edge.
    void FormResize();
    // Quits the clients that are connected, without waiting.
    void FormClose();
    void QuitBtnClick();
    void eSMTPServerChange();
    void ePOPServerChange();
    // Writes "ZptMail.cfg" in the current folder; the password is never written.
    void SaveSettings();
    void VisitMaker();
    void ShowWebSite();

    void SMTPConnectBtnClick();
    // Verifies the recipients and sends the text, then the attached file, each step started by the
    // end of the one before; sendFinished() follows. Does nothing while a send runs.
    void SendBtnClick();
    void SMTP1Verify();
    void ComposeHeaders();
    void SendMessageText();
    void SendTextFile(const QString& fileName);
    void cbSendFileClick();
    void ClearBtnClick();
    void SMTP1StateChanged(int state);
    void SMTP1DocInput(const MailDocument& doc);
    void SMTP1Error(int number, const QString& description);
    void SMTP1BusyChanged(bool busy);

    void POPConnectBtnClick();
    void POP1StateChanged(int state);
    void POP1ProtocolStateChanged(int protocolState);
    void POP1RefreshMessageCount(int number);
    void udCurMessageClick();
    // Enter in the message number: that message, when there is one; any other text is ignored.
    void eCurMessageEnter();
    void POP1DocOutput(const MailDocument& doc);
    void POP1Error(int number, const QString& description);

signals:
    // A Send has run its course: sent, refused or ended with the session.
    void sendFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const QString& argument);
    // Reads the settings file and fills the Connect To page as far as it goes.
    void readSettingsFile();
    // A regular file of at most maxBytes, or nothing after a box that names it and says why.
    std::optional<std::string> readBounded(const QString& path, std::size_t maxBytes, QString* why = nullptr);
    void loadNote();
    void showError(const QString& text);
    // ConnectStatus, the Connect button's caption and the server fields for a client's State.
    void showConnection(const char* server, ConnectionState state, const QString& host, QPushButton* button,
                        std::initializer_list<QLineEdit*> fields);
    // Where a Send stands. Verify, Message, File: the step under way, whose end the client's
    // OnBusyChanged(false) reports (Message and File once the recipients were verified). Between
    // Sends: whether the last one's recipients were verified.
    enum class SendStep { Unverified, Verify, Message, File, Verified };
    [[nodiscard]] bool sendRunning() const;
    // Ends the step under way, if one is, and returns it: the Send stands Verified or Unverified.
    SendStep endSendStep();
    // Goes on after the step that ended: the file after the message, or the end of the Send.
    void continueSend(SendStep ended);
    void afterMessage(bool verified);
    // Empties the Send page's box without freeing its text on the window's thread.
    void emptyMessageBox();
    void appendMessageText(std::string_view block);
    void fitToFont();
    // Makes the window fit a screen lower than its pages: the Connect To page then scrolls.
    void scrollWhereTheScreenIsLow();

    std::unique_ptr<Ui::MailForm> m_ui;
    TSMTP* m_smtp;
    TPOP* m_pop;
    QString m_mailParam;
    QString m_mailDir;
    QString m_attachedFile;
    std::optional<QByteArray> m_attachedText; // its text as UTF-8, read when Send was pressed
    QString m_noteUnread;                     // why Send has no note to send although one was handed over
    // The note as read from its file, while Send sends it so.
    std::optional<QByteArray> m_noteAsRead;
    bool m_smtpFailed = false; // an error since the last Connect or Send
    SendStep m_sendStep = SendStep::Unverified;
    // What went wrong since the last Connect or retrieval. LoginRefused: "Authorization error"
    // outlives the end of the connection it ended.
    enum class PopTrouble { None, Failed, LoginRefused };
    PopTrouble m_popTrouble = PopTrouble::None;
    LineEndFolder m_lineEnds;  // of the message being read
    PaintPacing m_popProgress; // the status of a retrieval, at most once a frame
    // Made: not shown yet. Shown: placed on the screen at the first show. Closed: the clients are
    // quitting, and nothing they report is shown any more.
    enum class Life { Made, Shown, Closed };
    Life m_life = Life::Made;
    std::thread m_freeing; // freeing the box's last document
};

} // namespace zeptora::mail
