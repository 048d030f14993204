/*
 * Brings up a real mail window for a test and gives it a way to look inside and answer for the
 * desktop. SetUp moves the process into a temporary folder and opens a local listening socket;
 * start() then installs the desktop answers, builds the window and resolves its widgets into
 * MailParts. From there a test drives the widgets through ui() and reads what the window asked of
 * the desktop from the recording members. Settings files have to be written before start(), since
 * the window can act on them as it comes up. TearDown destroys the window first and then restores
 * the rest.
 */
#pragma once

#include "DesktopSeam.h"
#include "MessageView.h"
#include "QtPrinting.h"
#include "TMailForm.h"
#include "UpDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>

// The window's parts by their object names.
struct MailParts {
    // All of these are borrowed: the widgets belong to the form and the pointers dangle once it is
    // destroyed. They are null until find() has run.
    QLineEdit *eTo = nullptr, *eCC = nullptr, *eSubject = nullptr, *eCurMessage = nullptr, *eSMTPServer = nullptr,
              *eHomeAddr = nullptr, *ePOPServer = nullptr, *eUserName = nullptr, *ePassword = nullptr;
    QPushButton *SendBtn = nullptr, *ClearBtn = nullptr, *QuitBtn = nullptr, *BitBtn2 = nullptr,
                *SMTPConnectBtn = nullptr, *POPConnectBtn = nullptr, *SaveBtn = nullptr, *BitBtn1 = nullptr;
    QCheckBox* cbSendFile = nullptr;
    QTextEdit* reMessageText = nullptr;
    zeptora::mail::MessageView* mReadMessage = nullptr;
    QStatusBar *SMTPStatus = nullptr, *POPStatus = nullptr, *ConnectStatus = nullptr;
    QLabel *LedImage = nullptr, *lMessageCount = nullptr, *Label12 = nullptr, *Label13 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget *SendPage = nullptr, *RecvPage = nullptr, *ConPage = nullptr;
    QToolButton* LogoImage = nullptr;
    zeptora::mail::UpDown* udCurMessage = nullptr;

    // Looks widgets up by type and object name through findChild, which searches the whole tree
    // below the form, so a widget may move to another page or layout without a change here. A
    // renamed widget, or one of another class, gives null and the failure prints its name.
    // ASSERT_NE leaves only this function, not the test: the pointers after the failed one are not
    // filled and the caller runs on.
    void find(const QWidget* form) {
        eTo = form->findChild<QLineEdit*>(QStringLiteral("eTo"));
        ASSERT_NE(eTo, nullptr) << "eTo";
        eCC = form->findChild<QLineEdit*>(QStringLiteral("eCC"));
        ASSERT_NE(eCC, nullptr) << "eCC";
        eSubject = form->findChild<QLineEdit*>(QStringLiteral("eSubject"));
        ASSERT_NE(eSubject, nullptr) << "eSubject";
        eCurMessage = form->findChild<QLineEdit*>(QStringLiteral("eCurMessage"));
        ASSERT_NE(eCurMessage, nullptr) << "eCurMessage";
        eSMTPServer = form->findChild<QLineEdit*>(QStringLiteral("eSMTPServer"));
        ASSERT_NE(eSMTPServer, nullptr) << "eSMTPServer";
        eHomeAddr = form->findChild<QLineEdit*>(QStringLiteral("eHomeAddr"));
        ASSERT_NE(eHomeAddr, nullptr) << "eHomeAddr";
        ePOPServer = form->findChild<QLineEdit*>(QStringLiteral("ePOPServer"));
        ASSERT_NE(ePOPServer, nullptr) << "ePOPServer";
        eUserName = form->findChild<QLineEdit*>(QStringLiteral("eUserName"));
        ASSERT_NE(eUserName, nullptr) << "eUserName";
        ePassword = form->findChild<QLineEdit*>(QStringLiteral("ePassword"));
        ASSERT_NE(ePassword, nullptr) << "ePassword";
        SendBtn = form->findChild<QPushButton*>(QStringLiteral("SendBtn"));
        ASSERT_NE(SendBtn, nullptr) << "SendBtn";
        ClearBtn = form->findChild<QPushButton*>(QStringLiteral("ClearBtn"));
        ASSERT_NE(ClearBtn, nullptr) << "ClearBtn";
        QuitBtn = form->findChild<QPushButton*>(QStringLiteral("QuitBtn"));
        ASSERT_NE(QuitBtn, nullptr) << "QuitBtn";
        BitBtn2 = form->findChild<QPushButton*>(QStringLiteral("BitBtn2"));
        ASSERT_NE(BitBtn2, nullptr) << "BitBtn2";
        SMTPConnectBtn = form->findChild<QPushButton*>(QStringLiteral("SMTPConnectBtn"));
        ASSERT_NE(SMTPConnectBtn, nullptr) << "SMTPConnectBtn";
        POPConnectBtn = form->findChild<QPushButton*>(QStringLiteral("POPConnectBtn"));
        ASSERT_NE(POPConnectBtn, nullptr) << "POPConnectBtn";
        SaveBtn = form->findChild<QPushButton*>(QStringLiteral("SaveBtn"));
        ASSERT_NE(SaveBtn, nullptr) << "SaveBtn";
        BitBtn1 = form->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        ASSERT_NE(BitBtn1, nullptr) << "BitBtn1";
        cbSendFile = form->findChild<QCheckBox*>(QStringLiteral("cbSendFile"));
        ASSERT_NE(cbSendFile, nullptr) << "cbSendFile";
        reMessageText = form->findChild<QTextEdit*>(QStringLiteral("reMessageText"));
        ASSERT_NE(reMessageText, nullptr) << "reMessageText";
        mReadMessage = form->findChild<zeptora::mail::MessageView*>(QStringLiteral("mReadMessage"));
        ASSERT_NE(mReadMessage, nullptr) << "mReadMessage";
        SMTPStatus = form->findChild<QStatusBar*>(QStringLiteral("SMTPStatus"));
        ASSERT_NE(SMTPStatus, nullptr) << "SMTPStatus";
        POPStatus = form->findChild<QStatusBar*>(QStringLiteral("POPStatus"));
        ASSERT_NE(POPStatus, nullptr) << "POPStatus";
        ConnectStatus = form->findChild<QStatusBar*>(QStringLiteral("ConnectStatus"));
        ASSERT_NE(ConnectStatus, nullptr) << "ConnectStatus";
        LedImage = form->findChild<QLabel*>(QStringLiteral("LedImage"));
        ASSERT_NE(LedImage, nullptr) << "LedImage";
        lMessageCount = form->findChild<QLabel*>(QStringLiteral("lMessageCount"));
        ASSERT_NE(lMessageCount, nullptr) << "lMessageCount";
        Label12 = form->findChild<QLabel*>(QStringLiteral("Label12"));
        ASSERT_NE(Label12, nullptr) << "Label12";
        Label13 = form->findChild<QLabel*>(QStringLiteral("Label13"));
        ASSERT_NE(Label13, nullptr) << "Label13";
        PageControl1 = form->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        ASSERT_NE(PageControl1, nullptr) << "PageControl1";
        SendPage = form->findChild<QWidget*>(QStringLiteral("SendPage"));
        ASSERT_NE(SendPage, nullptr) << "SendPage";
        RecvPage = form->findChild<QWidget*>(QStringLiteral("RecvPage"));
        ASSERT_NE(RecvPage, nullptr) << "RecvPage";
        ConPage = form->findChild<QWidget*>(QStringLiteral("ConPage"));
        ASSERT_NE(ConPage, nullptr) << "ConPage";
        LogoImage = form->findChild<QToolButton*>(QStringLiteral("LogoImage"));
        ASSERT_NE(LogoImage, nullptr) << "LogoImage";
        udCurMessage = form->findChild<zeptora::mail::UpDown*>(QStringLiteral("udCurMessage"));
        ASSERT_NE(udCurMessage, nullptr) << "udCurMessage";
    }
};

// A mail window started in a fresh folder of its own, its message boxes, file dialog and browser
// answered by the test.
class MailFormFixture : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override {
        QApplication::setApplicationName(QStringLiteral("Zeptora Mail"));
        ASSERT_TRUE(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        // No port is given, so the system picks a free one and test processes running side by side
        // do not collide. silentHost() reads the choice back.
        ASSERT_TRUE(m_silentServer.listen(QHostAddress::LocalHost));
    }

    // Where the settings files of the tests name their SMTP server: a server of the test's own on
    // 127.0.0.1 that takes connections and never answers, so the connection at start-up stays pending.
    [[nodiscard]] QString silentHost() const { return QStringLiteral("127.0.0.1:%1").arg(m_silentServer.serverPort()); }
    // The window goes first, so that whatever its destructor does still meets its answers and its
    // folder. The answers capture this fixture, so they are replaced before it dies. The working
    // directory is left before m_dir removes the folder.
    void TearDown() override {
        m_form.reset();
        zeptora::DesktopSeam::setAnswers({});
        QDir::setCurrent(m_previousDir);
    }

    // Takes a name inside the temporary folder and replaces earlier content, as WriteOnly
    // truncates. Text mode is not set, so line ends such as \r\n are written exactly as given.
    // QFile closes on return, so the window can read the file straight afterwards.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Takes the path as it is, unlike writeFile(): a relative one is resolved against the current
    // directory, which SetUp made the temporary folder. A file that cannot be opened gives a
    // marker text, so a comparison tells it from an empty file.
    [[nodiscard]] QByteArray readFile(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Has to run before ui() is of use. The answers are installed ahead of the constructor because
    // the window may already raise a box while it is being built.
    zeptora::mail::TMailForm& start(const QString& argument = {}) {
        zeptora::DesktopSeam::Answers answers;
        answers.box = [this](const zeptora::DesktopSeam::Box& box) {
            // The window's only boxes are its error boxes.
            EXPECT_EQ(box.icon, QMessageBox::Critical) << box.text.toStdString();
            const QString& text = box.text;
            m_errors << text;
            // A box raised inside the constructor comes before m_parts.find(), when ConnectStatus
            // is still null. An empty string is recorded then, so that m_statusAtError and
            // m_errors match index for index.
            m_statusAtError << (m_parts.ConnectStatus ? m_parts.ConnectStatus->currentMessage() : QString());
        };
        // m_chosenFile is read when the dialog is asked for, so a test can set it after start().
        // Left unset, it is returned as an empty optional.
        answers.openFile = [this](const QString& filter) {
            ++m_dialogs;
            m_fileFilter = filter;
            return m_chosenFile;
        };
        // Address and folder are joined by a bar, so one string comparison checks both.
        answers.openUrl = [this](const QString& url, const QString& folder) { m_opened << url + "|" + folder; };
        zeptora::DesktopSeam::setAnswers(std::move(answers));
        m_form = std::make_unique<zeptora::mail::TMailForm>(argument);
        m_parts.find(m_form.get());
        return *m_form;
    }
    [[nodiscard]] const MailParts& ui() const { return m_parts; }

    // Declared ahead of the window and the server, and so destroyed after them: the folder is
    // removed last.
    QTemporaryDir m_dir;
    QTcpServer m_silentServer;
    QString m_previousDir;
    std::unique_ptr<zeptora::mail::TMailForm> m_form;
    MailParts m_parts;
    QStringList m_errors;
    QStringList m_statusAtError; // what ConnectStatus said when each box came up
    QStringList m_opened;
    std::optional<QString> m_chosenFile;
    // Lets a test tell that no dialog was asked for from one that returned no file.
    int m_dialogs = 0;
    QString m_fileFilter; // what the last file dialog showed
};
