/*
 * Checks the window's appearance and keyboard handling: fit and size of its parts, place on the
 * screen, Tab order, accelerators, captions, hints and text colours. Each test starts its own
 * window through the fixture. Where only properties are compared the window stays unshown; where
 * focus, fit or pixels count, it is shown first and events are let run, because layout and
 * activation settle through the event loop. Only the current tab page is visible, so tests that
 * measure or paint a part bring its page to the front first.
 */
#include "MailFormFixture.h"
#include "WindowFit.h"

#include <QScreen>
#include <QScrollArea>
#include <QtTest>

// Goes round the pages twice. The first round makes each page lay itself out, and the second
// measures, so no result depends on a page that has not been visited yet.
TEST_F(MailFormFixture, EveryTextFitsItsWidgetOnEveryPage) {
    start();
    m_form->show();
    const QList<QWidget*> pages{ui().SendPage, ui().RecvPage, ui().ConPage};
    // A page lays out its parts when it is first shown.
    for (QWidget* page : pages) {
        ui().PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }
    for (QWidget* page : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        ui().PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
        formtest::expectFitsTheDesktop(m_form.get());
    }
    // geometry() is relative to the parent widget, so this comparison means something only while
    // Bevel1 and the three parts share one parent.
    const QRect bevel = m_form->findChild<QWidget*>("Bevel1")->geometry();
    // The casts give the braced list a single element type; without them the loop does not
    // compile.
    for (QWidget* inside : {static_cast<QWidget*>(ui().SaveBtn), static_cast<QWidget*>(ui().LogoImage),
                            static_cast<QWidget*>(ui().BitBtn1)})
        EXPECT_TRUE(bevel.contains(inside->geometry())) << inside->objectName().toStdString();
}

// Treats the designed size of a push button or check box as a minimum, and that of the other parts
// as exact.
TEST_F(MailFormFixture, DesignedSizesStayWhereTheCaptionsFit) {
    start();
    const struct {
        QWidget* widget;
        QSize designed;
    } rows[] = {
        {ui().SendBtn, {69, 25}},    {ui().ClearBtn, {69, 25}},        {ui().QuitBtn, {69, 25}},
        {ui().BitBtn2, {69, 25}},    {ui().SMTPConnectBtn, {105, 25}}, {ui().POPConnectBtn, {105, 25}},
        {ui().SaveBtn, {101, 33}},   {ui().BitBtn1, {81, 33}},         {ui().cbSendFile, {97, 17}},
        {ui().LogoImage, {137, 33}}, {ui().LedImage, {17, 17}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.widget->objectName().toStdString());
        // expandedTo takes the larger of each dimension: SendBtn, designed 69 by 25, must be 75 by
        // 25 if its size hint is 75 by 24. This lets a wide font enlarge a button instead of
        // cutting its caption. LogoImage is a QToolButton and LedImage a label, so both must keep
        // the designed size.
        const QSize needed = qobject_cast<QAbstractButton*>(row.widget) && !qobject_cast<QToolButton*>(row.widget)
                                 ? row.designed.expandedTo(row.widget->sizeHint())
                                 : row.designed;
        EXPECT_EQ(row.widget->size(), needed);
    }
    // Lower bounds only, since captions that need more room may make the window larger.
    EXPECT_GE(m_form->width(), 418);
    EXPECT_GE(m_form->height(), 405);
    EXPECT_EQ(ui().eSubject->text(), "Via Zeptora ");
}

TEST_F(MailFormFixture, TheWindowLiesInsideTheScreen) {
    start();
    // Placed off the screen, it comes back when shown.
    m_form->move(5000, 4000);
    m_form->show();
    // frameGeometry() includes the title bar and borders, which are known only once the window
    // system has shown the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    const QRect room = m_form->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(m_form->frameGeometry()))
        << m_form->frameGeometry().x() << "," << m_form->frameGeometry().y() << " in " << room.width() << "x"
        << room.height();
}

// On a screen lower than the window (twice the scale) the Connect To page scrolls: each field the
// Tab key reaches is in view.
TEST_F(MailFormFixture, EachFieldTabReachesOnTheConnectPageIsInView) {
    start();
    m_form->show();
    m_form->activateWindow();
    // Keyboard focus needs an active window. Without this wait focusWidget() could be null and the
    // first Tab would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    ui().PageControl1->setCurrentWidget(ui().ConPage);
    const QWidget* view = m_form->findChild<QScrollArea*>("ConScroll")->viewport();
    ui().eSMTPServer->setFocus();
    for (const char* name : {"eHomeAddr", "SMTPConnectBtn", "ePOPServer", "eUserName", "ePassword", "POPConnectBtn",
                             "SaveBtn", "BitBtn1"}) {
        SCOPED_TRACE(name);
        // The key goes to whichever widget has the focus now, so each step continues from the
        // last. The ASSERT on the name stops at the first wrong stop instead of reporting every
        // later one as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* field = QApplication::focusWidget();
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->objectName(), name);
        // The field's rectangle in viewport coordinates, with a negative y if it is scrolled off
        // the top. A field 25 high at y 380 reaches down to 404, so in a view 400 high, whose last
        // row is 399, it counts as out of view.
        const QRect shown(field->mapTo(view, QPoint(0, 0)), field->size());
        EXPECT_TRUE(view->rect().contains(shown)) << shown.y() << " to " << shown.bottom() << " of " << view->height();
    }
}

// Follows the focus chain itself instead of sending keys, so the window need not be shown and
// pages behind the current one can be walked too. Only the steps inside a page are checked, not
// where Tab goes after its last field.
TEST_F(MailFormFixture, TabVisitsEachPageInTheOrderOfItsFields) {
    start();
    const QStringList orders[] = {
        {"eTo", "eCC", "eSubject", "SendBtn", "ClearBtn", "cbSendFile", "QuitBtn", "reMessageText"},
        {"eCurMessage", "udCurMessage", "BitBtn2", "mReadMessage"},
        {"eSMTPServer", "eHomeAddr", "SMTPConnectBtn", "ePOPServer", "eUserName", "ePassword", "POPConnectBtn",
         "SaveBtn", "BitBtn1"},
    };
    for (const QStringList& order : orders) {
        SCOPED_TRACE(order.first().toStdString());
        QWidget* widget = m_form->findChild<QWidget*>(order.first());
        ASSERT_NE(widget, nullptr);
        for (qsizetype i = 1; i < order.size(); ++i) {
            // The chain also holds labels and containers, which Tab does not stop at, so they are
            // passed over. The do form steps at least once, or the loop would stay on the widget
            // it starts from. The chain is a ring, so the search ends as long as one widget in it
            // takes Tab focus.
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
            EXPECT_EQ(widget->objectName(), order[i]);
        }
    }
}

// The accelerators are pressed on a real display by the end-to-end test.
TEST_F(MailFormFixture, AcceleratorsAndCtrlTab) {
    start();
    // Alt+S and Alt+Q recur on buttons of different pages. That is no conflict, because Qt does
    // not fire the shortcut of a hidden widget.
    const struct {
        QAbstractButton* button;
        const char* keys;
    } rows[] = {{ui().SendBtn, "Alt+S"}, {ui().ClearBtn, "Alt+C"}, {ui().QuitBtn, "Alt+Q"}, {ui().cbSendFile, "Alt+A"},
                {ui().BitBtn2, "Alt+Q"}, {ui().SaveBtn, "Alt+S"},  {ui().BitBtn1, "Alt+Q"}};
    for (const auto& row : rows)
        EXPECT_EQ(row.button->shortcut(), QKeySequence(row.keys)) << row.button->objectName().toStdString();

    m_form->show();
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    ui().eTo->setFocus();
    // With Ctrl held, Tab is not a focus move: the key passes from the line edit up to the tab
    // widget, which turns the page.
    QTest::keyClick(ui().eTo, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().RecvPage);
    // eTo is now on a hidden page, so the second key goes to the widget that holds the focus after
    // the switch.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().ConPage);
}

TEST_F(MailFormFixture, CaptionsAndHintsAreTheWindowsOwn) {
    start();
    // A null hint also means that it is not compared, not that the widget must have none.
    const struct {
        const char* name;
        const char* caption; // nullptr: none to check
        const char* hint;
    } rows[] = {
        {"Label1", "To:", "Recipient's name(s), comma delimited"},
        {"Label3", "cc:", "cc: name(s), comma delimited"},
        {"Label2", "Subject:", "Subject of this message"},
        {"SendBtn", "&Send", nullptr},
        {"ClearBtn", "&Clear", nullptr},
        {"QuitBtn", "&Quit", nullptr},
        {"cbSendFile", "&Attach Text File", "Send a text file along with the message"},
        {"Label10", "Message:", nullptr},
        {"udCurMessage", nullptr, "Browse messages in order"},
        {"Label9", "(From", "Number of messages stored on the server"},
        {"lMessageCount", "0", nullptr},
        {"Label11", "messages)", "Number of messages stored on the server"},
        {"BitBtn2", "&Quit", nullptr},
        {"eSMTPServer", nullptr, "Host name or IP address of SMTP server"},
        {"eHomeAddr", nullptr, "Return address to use when sending SMTP mail"},
        {"Label7", "Host Address:", nullptr},
        {"Label8", "Return Address:", nullptr},
        {"Label12", "SMTP does not require a user account on the server and no user authorization is necessary.",
         nullptr},
        {"SMTPConnectBtn", "Connect", "Connect to SMTP server"},
        {"Label6", "Host Address:", nullptr},
        {"Label5", "User Name:", nullptr},
        {"Label4", "Password:", nullptr},
        {"ePOPServer", nullptr, "Host name or IP address of POP server"},
        {"eUserName", nullptr, "Your user name on the host machine"},
        {"ePassword", nullptr, "Your password on the host machine"},
        {"Label13",
         "Users must be authorized on the POP server. The server connection is independent of the authorization "
         "process.",
         nullptr},
        {"POPConnectBtn", "Connect", "Connect to POP server"},
        {"SaveBtn", "&Save Settings", "Save this connection"},
        {"BitBtn1", "&Quit", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* widget = m_form->findChild<QWidget*>(row.name);
        ASSERT_NE(widget, nullptr);
        if (row.caption) {
            // QLabel and QAbstractButton have no common text(), hence the two casts. A row with a
            // caption must name one of these kinds, as anything else makes the second cast null.
            // The raw text is compared, so the ampersand that marks an accelerator counts.
            const QString caption = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                                  : qobject_cast<QAbstractButton*>(widget)->text();
            EXPECT_EQ(caption, row.caption);
        }
        if (row.hint) {
            EXPECT_EQ(widget->toolTip(), row.hint);
        }
    }
    EXPECT_EQ(m_form->windowTitle(), "Zeptora Mail");
    EXPECT_EQ(ui().PageControl1->tabText(0), "Send Mail");
    EXPECT_EQ(ui().PageControl1->tabText(1), "Get Mail");
    EXPECT_EQ(ui().PageControl1->tabText(2), "Connect To");
    EXPECT_EQ(m_form->findChild<QGroupBox*>("GroupBox2")->title(), "SMTP Server for Sending Mail ");
    EXPECT_EQ(m_form->findChild<QGroupBox*>("GroupBox1")->title(), "POP Server for Receiving Mail ");
    EXPECT_EQ(ui().ePassword->echoMode(), QLineEdit::Password);
    // The message number can be typed, as well as moved by the arrows.
    EXPECT_FALSE(ui().eCurMessage->isReadOnly());
}

// The coloured texts show in their colour, and only they: their glyphs have pixels of its hue
// (maroon or navy), where grey text has none.
TEST_F(MailFormFixture, TheColouredTextsShowInTheirColours) {
    start();
    // An empty edit would paint no glyphs whose colour could be found.
    ui().reMessageText->setPlainText("Hello Bob");
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    // The first three values double as indexes into channels[]. Grey is only a mark in the table
    // and must not be passed to shows(), as the array has three entries.
    enum Hue { Red, Green, Blue, Grey };
    // Succeeds at the first pixel whose own channel exceeds the stronger of the other two by at
    // least 48. Pure maroon (128, 0, 0) gives 128 for Red and passes, while a grey of (90, 90, 90)
    // gives 0. One pixel is enough because smoothed glyph edges blend into the background and
    // weaken the hue.
    const auto shows = [](QWidget* widget, Hue hue) {
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const int channels[] = {pixel.red(), pixel.green(), pixel.blue()};
                int others = 0;
                for (int channel = Red; channel <= Blue; ++channel)
                    if (channel != hue)
                        others = std::max(others, channels[channel]);
                if (channels[hue] - others >= 0x30)
                    return true;
            }
        return false;
    };
    const struct {
        const char* name;
        Hue hue;
    } texts[] = {
        {"reMessageText", Red}, {"Label9", Red},     {"lMessageCount", Red}, {"Label11", Red},  {"Label12", Red},
        {"GroupBox2", Red},     {"GroupBox1", Blue}, {"Label10", Grey},      {"Label13", Grey}, {"Label7", Grey},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        auto* widget = m_form->findChild<QWidget*>(QString::fromLatin1(text.name));
        ASSERT_NE(widget, nullptr);
        // Brings forward the page that holds the widget, so that it is laid out and painted before
        // it is grabbed.
        for (QWidget* page : {ui().SendPage, ui().RecvPage, ui().ConPage})
            if (page->isAncestorOf(widget))
                ui().PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
        if (text.hue != Grey) {
            EXPECT_TRUE(shows(widget, text.hue));
        } else {
            // Green is left out because the coloured texts in the table are red or blue only.
            EXPECT_FALSE(shows(widget, Red));
            EXPECT_FALSE(shows(widget, Blue));
        }
    }
}
