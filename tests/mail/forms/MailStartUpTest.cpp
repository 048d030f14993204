/*
 * Checks how the window gets its first state from ZptMail.cfg and the start argument, how its
 * Connect buttons follow their fields, how settings are saved, and where its pictures come from.
 * The form reads its files during start(), so each test writes them first. Table tests call
 * start() again for each case and clear the recorded boxes between cases, because m_errors goes on
 * collecting. Saving writes the two comma-separated lines that start-up reads, so a change to one
 * side concerns the other.
 */
#include "MailFormFixture.h"

#include <QtTest>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <link.h>
#include <sys/stat.h>

namespace {

const QByteArray Note = "Hello Bob,\r\nthe meeting is at ten.\r\n";
// The text box returns each line break as a single LF, so the note with CR LF needs this second
// form for comparison.
const QString NoteText = QStringLiteral("Hello Bob,\nthe meeting is at ten.\n");

} // namespace

TEST_F(MailFormFixture, StartedAloneWithoutSettingsOpensEmptyOnTheSendPage) {
    start();
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().SendPage);
    for (QLineEdit* field :
         {ui().eTo, ui().eCC, ui().eSMTPServer, ui().eHomeAddr, ui().ePOPServer, ui().eUserName, ui().ePassword})
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    EXPECT_EQ(ui().eSubject->text(), "Via Zeptora ");
    EXPECT_TRUE(ui().reMessageText->toPlainText().isEmpty());
    // Both buttons start enabled although their fields are empty. They begin to follow the fields
    // only with the first edit.
    EXPECT_TRUE(ui().SMTPConnectBtn->isEnabled());
    EXPECT_TRUE(ui().POPConnectBtn->isEnabled());
    EXPECT_TRUE(ui().LedImage->isHidden());
    EXPECT_TRUE(m_form->MailParam().isEmpty());
    EXPECT_EQ(m_form->MailDir(), QDir::currentPath());
    EXPECT_FALSE(m_form->SMTPFailed());
    EXPECT_FALSE(m_form->POPFailed());
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(MailFormFixture, StartUpReadsTheSettingsAndTheHandOff) {
    // The longest second field that is kept. The case adds "xyz" on one line and "!" on the other,
    // so 83 and 81 characters both come back as 80.
    const QString eighty(80, QLatin1Char('u'));
    const struct {
        const char* name;
        // No value means no file at all, which is not the same as a file with an empty line.
        std::optional<QByteArray> settings;
        QString argument;
        // A settings line without a comma goes whole into the second field: "smtp.test" fills the
        // home address and leaves the host empty.
        QString smtpHost, homeAddr, popHost, user;
        QString to, mailParam;
        bool noteShown;
        bool popButton;
        const char* error = nullptr; // how the one box at start-up begins
    } cases[] = {
        {"no settings, a note", std::nullopt, "bob@x.test,note1.txt", "", "", "", "", "bob@x.test", "note1.txt", true,
         true},
        {"complete settings", QByteArray("SMTP,me@x.test\r\npop.test,me\r\n"), "bob@x.test,note1.txt", "SMTP",
         "me@x.test", "pop.test", "me", "bob@x.test", "note1.txt", true, true},
        {"empty first line: no settings, the hand-off still arrives", QByteArray("\r\npop.test,me\r\n"),
         "bob@x.test,note1.txt", "", "", "", "", "bob@x.test", "note1.txt", true, true},
        {"one line: SMTP only, the hand-off still arrives", QByteArray("SMTP,me@x.test\r\n"), "bob@x.test,note1.txt",
         "SMTP", "me@x.test", "", "", "bob@x.test", "note1.txt", true, true},
        {"empty second line", QByteArray("SMTP,me@x.test\r\n\r\n"), "bob@x.test,note1.txt", "SMTP", "me@x.test", "", "",
         "bob@x.test", "note1.txt", true, true},
        {"a line without a comma", QByteArray("smtp.test\r\npop.test\r\n"), "", "", "smtp.test", "", "pop.test", "", "",
         false, true, "1009 - "},
        {"second fields cut to 80", QByteArray("SMTP," + eighty.toLatin1() + "xyz\r\np," + eighty.toLatin1() + "!\r\n"),
         "", "SMTP", eighty, "p", eighty, "", "", false, true},
        {"two recipients: the note's name follows the last comma", std::nullopt, "ann@x.test, bob@x.test,note1.txt", "",
         "", "", "", "ann@x.test, bob@x.test", "note1.txt", true, true},
        {"a display name with a comma", std::nullopt, "\"Smith, Ann\" <ann@x.test>,note1.txt", "", "", "", "",
         "\"Smith, Ann\" <ann@x.test>", "note1.txt", true, true},
        {"no comma: the name less its last character is looked for, and said to be missing", std::nullopt, "note1.txt",
         "", "", "", "", "", "", false, true, "Cannot read \"note1.tx\". No such file or directory."},
        {"a note that is not there is named", std::nullopt, "bob@x.test,missing.txt", "", "", "", "", "bob@x.test", "",
         false, true, "Cannot read \"missing.txt\". No such file or directory."},
        {"no note named: nothing to say", std::nullopt, "bob@x.test,", "", "", "", "", "bob@x.test", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without settings must not find the file of the case before it.
        QFile::remove("ZptMail.cfg");
        // SMTP in a row stands for the silent server's address, known only at run time. The client
        // then has something to connect to, and no connection error mixes with the boxes under
        // test. The row is copied because replace() works in place.
        if (c.settings)
            writeFile("ZptMail.cfg", QByteArray(*c.settings).replace("SMTP", silentHost().toLatin1()));
        writeFile("note1.txt", Note);
        // A near match for "note1.tx", the name looked for when the argument has no comma. The
        // error expected there shows that this file is not taken in its place.
        writeFile("note1.tx_", Note);
        m_errors.clear();
        start(c.argument);
        EXPECT_EQ(ui().eSMTPServer->text(), c.smtpHost == "SMTP" ? silentHost() : c.smtpHost);
        EXPECT_EQ(ui().eHomeAddr->text(), c.homeAddr);
        EXPECT_EQ(ui().ePOPServer->text(), c.popHost);
        EXPECT_EQ(ui().eUserName->text(), c.user);
        EXPECT_EQ(ui().eTo->text(), c.to);
        EXPECT_EQ(m_form->MailParam(), c.mailParam);
        EXPECT_EQ(ui().reMessageText->toPlainText(), c.noteShown ? NoteText : QString());
        EXPECT_EQ(ui().POPConnectBtn->isEnabled(), c.popButton);
        if (c.error) {
            // The box is indexed next, so the test must stop here if there is none. Only its
            // beginning is compared.
            ASSERT_EQ(m_errors.size(), 1);
            EXPECT_TRUE(m_errors[0].startsWith(c.error)) << m_errors[0].toStdString();
        } else {
            EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("|").toStdString();
        }
    }
}

TEST_F(MailFormFixture, AfterACompleteStartThePopButtonWaitsForNoFieldUntilOneIsEdited) {
    writeFile("ZptMail.cfg", (silentHost() + ",me@x.test\r\npop.test,me\r\n").toLatin1());
    start();
    // The settings file holds no password, so the button is on while a field is still empty. The
    // first key typed into a field brings the button in line with all three.
    EXPECT_TRUE(ui().POPConnectBtn->isEnabled());
    QTest::keyClicks(ui().eUserName, "x");
    EXPECT_FALSE(ui().POPConnectBtn->isEnabled()) << "the password is still empty";
    QTest::keyClicks(ui().ePassword, "secret");
    EXPECT_TRUE(ui().POPConnectBtn->isEnabled());
}

TEST_F(MailFormFixture, ConnectButtonsFollowTheirFields) {
    start();
    // Each row names a field, its button and the other fields that button needs, so that every
    // field gets its turn as the one that decides.
    const struct {
        QLineEdit* field;
        QPushButton* button;
        QList<QLineEdit*> others;
    } rows[] = {
        {ui().eSMTPServer, ui().SMTPConnectBtn, {ui().eHomeAddr}},
        {ui().eHomeAddr, ui().SMTPConnectBtn, {ui().eSMTPServer}},
        {ui().ePOPServer, ui().POPConnectBtn, {ui().eUserName, ui().ePassword}},
        {ui().eUserName, ui().POPConnectBtn, {ui().ePOPServer, ui().ePassword}},
        {ui().ePassword, ui().POPConnectBtn, {ui().ePOPServer, ui().eUserName}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field->objectName().toStdString());
        // With the others filled, the button depends on this field alone: one letter turns it on,
        // and deleting the letter turns it off.
        for (QLineEdit* other : row.others)
            other->setText("x");
        row.field->clear();
        QTest::keyClicks(row.field, "a");
        EXPECT_TRUE(row.button->isEnabled());
        QTest::keyClick(row.field, Qt::Key_Backspace);
        EXPECT_FALSE(row.button->isEnabled());
        // The button has to follow text set from code as well as typed text, and an emptied
        // neighbour as well as the field itself.
        row.field->setText("a");
        row.others.first()->clear();
        EXPECT_FALSE(row.button->isEnabled());
        row.others.first()->setText("x");
        EXPECT_TRUE(row.button->isEnabled());
    }
}

TEST_F(MailFormFixture, SettingsThatCannotBeReadAreNamedAndTheHandOffStillArrives) {
    writeFile("note1.txt", Note);
    // One byte more than the 4096 that are accepted.
    writeFile("big.cfg", QByteArray(4097, 'x'));
    // Two of these would hang a plain read: opening a FIFO for reading waits for a writer, and
    // /dev/zero has no end. The kind of file must therefore be found out before its content is
    // read.
    const struct {
        const char* name;
        std::function<bool(const QString& path)> make;
        const char* why;
    } cases[] = {
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, "Is a directory."},
        {"a FIFO", [](const QString& path) { return ::mkfifo(path.toLocal8Bit().constData(), 0600) == 0; },
         "Not a regular file."},
        {"a link to /dev/zero", [](const QString& path) { return QFile::link("/dev/zero", path); },
         "Not a regular file."},
        {"larger than two lines can be",
         [this](const QString& path) { return QFile::link(m_dir.filePath("big.cfg"), path); },
         "It is larger than the 4096 bytes it may hold."},
    };
    const QString settings = m_dir.filePath("ZptMail.cfg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the case before left is either an empty folder or something remove() can take away.
        // One of the two calls fails each time, which does not matter.
        QDir().rmdir(settings);
        QFile::remove(settings);
        ASSERT_TRUE(c.make(settings));
        m_errors.clear();
        start("ann@x.test, bob@x.test,note1.txt");
        EXPECT_EQ(m_errors, QStringList{"Cannot read \"" + settings + "\". " + c.why});
        EXPECT_EQ(ui().eTo->text(), "ann@x.test, bob@x.test");
        EXPECT_EQ(ui().reMessageText->toPlainText(), NoteText);
        EXPECT_EQ(m_form->MailParam(), "note1.txt");
        EXPECT_TRUE(ui().eSMTPServer->text().isEmpty());
    }
}

TEST_F(MailFormFixture, ANoteThatCannotBeReadIsNamedAndSendSaysSoInsteadOfSending) {
    QDir().mkdir(m_dir.filePath("folder.txt"));
    ASSERT_EQ(::mkfifo(m_dir.filePath("fifo.txt").toLocal8Bit().constData(), 0600), 0);
    QFile big(m_dir.filePath("big.txt"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte above the limit: 64 * 1024 * 1024 + 1 = 67108865.
    ASSERT_TRUE(big.resize(qint64{64} * 1024 * 1024 + 1)); // sparse: no room taken on disk
    big.close();
    // The reasons have no full stop here because they appear in two sentences: at the end of the
    // box at start-up, and in parentheses in the one from Send.
    const struct {
        const char* note;
        const char* why;
    } cases[] = {
        {"missing.txt", "No such file or directory"},
        {"folder.txt", "Is a directory"},
        {"fifo.txt", "Not a regular file"},
        {"big.txt", "It is larger than the 64 MiB it may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        m_errors.clear();
        m_opened.clear();
        start(QStringLiteral("bob@x.test,") + c.note);
        m_form->show();
        EXPECT_EQ(m_errors, QStringList{QStringLiteral("Cannot read \"%1\". %2.").arg(c.note, c.why)});
        EXPECT_EQ(ui().eTo->text(), "bob@x.test");
        EXPECT_TRUE(ui().reMessageText->toPlainText().isEmpty());
        // A note that could not be read must not look like no note at all, or Send would take the
        // path that opens the web site and closes the window.
        QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
        ASSERT_EQ(m_errors.size(), 2);
        EXPECT_EQ(m_errors[1],
                  QStringLiteral("The note \"%1\" could not be read (%2), so nothing was sent.").arg(c.note, c.why));
        EXPECT_TRUE(m_opened.isEmpty()) << "no web site instead";
        EXPECT_TRUE(m_form->isVisible());
    }
}

TEST_F(MailFormFixture, SaveSettingsWritesTheFieldsButNeverThePassword) {
    start();
    QTest::mouseClick(ui().SaveBtn, Qt::LeftButton);
    // Empty fields still give two lines with their commas, so the layout is the same for any
    // content.
    EXPECT_EQ(readFile(m_dir.filePath("ZptMail.cfg")), ",\r\n,\r\n");

    ui().eSMTPServer->setText("smtp.test:587");
    ui().eHomeAddr->setText("Me <me@x.test>");
    ui().ePOPServer->setText("pop.test");
    ui().eUserName->setText("me");
    ui().ePassword->setText("s3cret-pass");
    QTest::mouseClick(ui().SaveBtn, Qt::LeftButton);
    const QByteArray saved = readFile(m_dir.filePath("ZptMail.cfg"));
    EXPECT_EQ(saved, "smtp.test:587,Me <me@x.test>\r\npop.test,me\r\n");
    EXPECT_FALSE(saved.contains("s3cret"));
    // Listing the whole folder also catches a temporary file that a save might leave behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"ZptMail.cfg"}) << "no file left beside it";

    // The folder of the moment is the one written to, and MailDir follows it.
    QDir(m_dir.path()).mkdir("elsewhere");
    const QString elsewhere = m_dir.filePath("elsewhere");
    QDir::setCurrent(elsewhere);
    // The fields have not changed since the last save, so the same bytes are expected in the new
    // folder.
    m_form->SaveSettings();
    EXPECT_EQ(m_form->MailDir(), elsewhere);
    EXPECT_EQ(readFile(elsewhere + "/ZptMail.cfg"), saved);
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(MailFormFixture, AFailedSaveIsReportedAndKeepsTheOldFile) {
    // The silent server's address keeps start-up free of a connection error, so the single box
    // counted below belongs to the save.
    writeFile("ZptMail.cfg", (silentHost() + ",one\r\np,u\r\n").toLatin1());
    start();
    ui().eSMTPServer->setText("new");
    // A folder in the way of the file: the rename over it fails.
    QDir(m_dir.path()).mkpath("blocked/ZptMail.cfg");
    QDir::setCurrent(m_dir.filePath("blocked"));
    m_form->SaveSettings();
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].startsWith("Cannot save the settings to")) << m_errors[0].toStdString();
    EXPECT_EQ(readFile(m_dir.filePath("ZptMail.cfg")), (silentHost() + ",one\r\np,u\r\n").toLatin1());
}

// The window's pictures are its own PNGs: reading them asks no image format plugin, which would
// load every plugin Qt has and their libraries.
TEST_F(MailFormFixture, ThePicturesAreTheWindowsOwnAndLoadNoImagePlugin) {
    const auto loadedPlugins = [] {
        std::vector<std::string> plugins;
        // The function visits every shared object loaded in the process. Its callback is a plain C
        // function pointer, so the lambda may capture nothing and gets the vector through the void
        // pointer. Returning 0 goes on to the next object.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* found) {
                if (std::string_view(info->dlpi_name).find("/imageformats/") != std::string_view::npos)
                    static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
                return 0;
            },
            &plugins);
        return plugins;
    };
    // The check sees the whole process, so it can say something about this window only if no
    // plugin was loaded before.
    if (!loadedPlugins().empty())
        GTEST_SKIP() << "an earlier test in this process loaded the image plugins";
    start();
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    // The LED shows once connected, the logo on the Connect To page.
    m_form->SMTP1StateChanged(4);
    EXPECT_FALSE(ui().LedImage->isHidden());
    ui().PageControl1->setCurrentWidget(ui().ConPage);
    // The list is taken before the comparison below, where the test opens the pictures itself and
    // could load a plugin on its own account.
    const std::vector<std::string> plugins = loadedPlugins();
    // The text after << is evaluated only when the check fails, and then the list has a first
    // entry.
    EXPECT_TRUE(plugins.empty()) << plugins.front();
    // A window icon, a label's pixmap and a button's icon are all held as QIcon, so one loop can
    // compare them.
    const struct {
        const char* name;
        QIcon shown;
        const char* file;
    } pictures[] = {
        {"window icon", m_form->windowIcon(), ":/zeptora-32.png"},
        {"LED", QIcon(ui().LedImage->pixmap()), ":/mail-led.png"},
        {"logo", ui().LogoImage->icon(), ":/zeptora-logo.png"},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const QImage file(QString::fromLatin1(picture.file));
        ASSERT_FALSE(file.isNull());
        // An icon is not scaled up beyond the picture it holds, so asking for the file's size and
        // checking the result also reveals a picture that is too small.
        const QImage shown = picture.shown.pixmap(file.size()).toImage();
        EXPECT_EQ(shown.size(), file.size());
        // Images in different pixel formats do not compare as equal, so both are brought to one.
        // Premultiplied colours also make fully transparent pixels equal, whatever colour they
        // had.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}
