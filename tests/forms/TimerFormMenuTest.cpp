#include "FormTestSupport.h"
#include "Maker.h"
#include "TAboutBox.h"
#include "TTimerForm.h"
#include "TTimerSet.h"

#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

using namespace zeptora;
using namespace formtest;

namespace {

// Member order matters: the form takes the other members and the folder's path in its constructor,
// so it is declared last. C++ then builds it after them and destroys it before them.
class TimerFormMenu : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    testsupport::FakeClock m_clock{FormMorning};
    QuietSound m_sound;
    NoClipboard m_clipboard;
    NoLauncher m_launcher;
    FakeHelp m_help;
    TTimerForm m_form{m_clock, m_sound, m_clipboard, m_launcher, m_help, m_dir.path()};

    // Calls ui() before the lookup and gives null when no QMenu has that name. The lookup is by
    // type as well as name, so "HelpItem" can name both a submenu here and an item in action().
    QMenu* menu(const char* name) {
        m_form.ui();
        return m_form.findChild<QMenu*>(QString::fromLatin1(name));
    }
    QAction* action(const char* name) {
        m_form.ui();
        return m_form.findChild<QAction*>(QString::fromLatin1(name));
    }
    // One event, so that the dialog keeps the mode it is opened in (an empty schedule opens in New mode).
    void holdOneEvent() {
        EventTable& table = m_form.table();
        table.fillSlot(1, " 09:00 AM    ,/usr/bin/true,0,", 900, 0);
        table.EventCount = 1;
    }
    // Closes the setup dialog, if it is open, as its close box does.
    void closeSetup() {
        // QPointer turns null when the dialog is destroyed, which lets the last check prove
        // deletion and not mere hiding. With no dialog open it is null from the start and the
        // check passes.
        QPointer<TTimerSet> dialog = m_form.setupDialog();
        if (dialog)
            dialog->close();
        // No event loop runs in the test, so a deletion put off with deleteLater must be delivered
        // by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialog, nullptr);
    }
};

} // namespace

TEST_F(TimerFormMenu, HoldsItsItemsInOrder) {
    expectItems(menu("PopupMenu1"),
                {{"NewNote", "&New"}, {"Setup", "&Setup"}, {"HelpItem", "&Help"}, {"CloseItem", "&Close"}});
    expectItems(menu("HelpItem"), {{"Contents1", "Co&ntents"}, {"About", "&About"}});
    EXPECT_EQ(action("HelpItem")->toolTip().toStdString(), "Help contents");
}

TEST_F(TimerFormMenu, NewOpensInNewModeAndOtherWaysInSetupMode) {
    struct Row {
        const char* what;
        bool before;
        std::function<void()> act;
        bool newMode;
    };
    // Where an action should set the mode, "before" holds the opposite value, so doing nothing
    // would fail: "Setup" starts at true and must end at false. Where the mode must stay, both
    // values are true.
    const Row rows[] = {
        {"New", false, [this] { action("NewNote")->trigger(); }, true},
        {"Setup", true, [this] { action("Setup")->trigger(); }, false},
        {"New again", false, [this] { action("NewNote")->trigger(); }, true},
        {"double click", true, [this] { m_form.IconNotify(QSystemTrayIcon::DoubleClick); }, false},
        {"an XEmbed icon's single click does nothing", true,
         [this] { m_form.trayIcon().xembedActivated(QSystemTrayIcon::Trigger); }, true},
        {"an XEmbed icon's double click", true,
         [this] { m_form.trayIcon().xembedActivated(QSystemTrayIcon::DoubleClick); }, false},
        {"setup again keeps the mode", true, [this] { m_form.SetupIni(); }, true},
    };
    holdOneEvent();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_form.NewMode = row.before;
        row.act();
        EXPECT_EQ(m_form.NewMode, row.newMode);
        // Each row needs a closed dialog, since a request made while one is open leaves the mode
        // as it was.
        closeSetup();
    }
}

TEST_F(TimerFormMenu, NewIsToldByItsItemNotByItsPlaceInTheMenu) {
    holdOneEvent();
    QMenu* popup = menu("PopupMenu1");
    auto* first = new QAction(QStringLiteral("Other"), popup);
    // Inserting before "NewNote" pushes it from index 0 to 1, so code that went by position would
    // take "Other" for New and fail both rows.
    popup->insertAction(action("NewNote"), first);
    ASSERT_EQ(popup->actions().indexOf(first), 0);
    const struct {
        const char* what;
        QAction* item;
        bool before;
        bool newMode;
    } rows[] = {
        {"an item placed before New", first, true, false},
        {"New, no longer first", action("NewNote"), false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_form.NewMode = row.before;
        m_form.SetupClick(row.item);
        EXPECT_EQ(m_form.NewMode, row.newMode);
        closeSetup();
    }
}

TEST_F(TimerFormMenu, ARequestWhileTheDialogIsOpenLeavesItsModeAlone) {
    const std::function<void()> requests[] = {
        [this] { action("Setup")->trigger(); },
        [this] { m_form.IconNotify(QSystemTrayIcon::DoubleClick); },
        [this] { action("NewNote")->trigger(); },
    };
    holdOneEvent();
    // Both modes are tried because a request can only show a wrong change against the opposite
    // one: Setup and the double click against true, New against false.
    for (const bool newMode : {true, false}) {
        SCOPED_TRACE(newMode ? "opened with New" : "opened with Setup");
        action(newMode ? "NewNote" : "Setup")->trigger();
        QPointer<TTimerSet> dialog = m_form.setupDialog();
        ASSERT_NE(dialog, nullptr);
        for (const auto& request : requests) {
            request();
            EXPECT_EQ(m_form.NewMode, newMode);
            // The same pointer must come back, so a request neither replaces the open dialog nor
            // adds another in its place.
            EXPECT_EQ(m_form.setupDialog(), dialog);
        }
        closeSetup();
    }
}

// An XEmbed icon gets the menu at the first right click, which opens it once at the mouse; after
// that the icon opens it itself (a second opening here would show it twice).
TEST_F(TimerFormMenu, AnXEmbedIconGetsTheMenuAtTheFirstRightClick) {
    QMenu* popup = menu("PopupMenu1");
    m_form.SetTrayIcon();
    EXPECT_EQ(m_form.trayIcon().contextMenu(), nullptr) << "an idle icon carries no menu";
    m_form.trayIcon().xembedActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(popup->isVisible());
    // The menu opens at the mouse, so the pointer is put at a known spot for the position check
    // below.
    QCursor::setPos(300, 200);
    m_form.trayIcon().xembedActivated(QSystemTrayIcon::Context);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), QPoint(300, 200));
    EXPECT_EQ(m_form.trayIcon().contextMenu(), popup);
    popup->close();
    m_form.trayIcon().xembedActivated(QSystemTrayIcon::Context);
    EXPECT_FALSE(popup->isVisible()) << "the icon opens it from now on";
    m_form.TimerEnd();
}

// A StatusNotifierItem host knows no double click: its activation (a left click) opens setup.
TEST_F(TimerFormMenu, AnActivationOpensSetupWhereTheIconIsAStatusNotifierItem) {
    holdOneEvent();
    m_form.NewMode = true;
    // Trigger goes straight to IconNotify here and opens setup, whereas the same reason sent
    // through xembedActivated opens nothing.
    m_form.IconNotify(QSystemTrayIcon::Trigger);
    ASSERT_NE(m_form.setupDialog(), nullptr);
    EXPECT_FALSE(m_form.NewMode);
    closeSetup();
    m_form.IconNotify(QSystemTrayIcon::Context);
    EXPECT_EQ(m_form.setupDialog(), nullptr) << "the host shows the menu for a right click";
}

// Offscreen there is no notification area of either kind.
TEST_F(TimerFormMenu, NoNotificationAreaIsSaidOnceWithTheWayIn) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(m_form.reportMissingTray());
    ASSERT_EQ(m_form.errorBoxes().openBoxes().size(), 1);
    const QMessageBox* box = m_form.errorBoxes().openBoxes().first();
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_TRUE(box->text().contains(QStringLiteral("no notification area"))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QStringLiteral("events still fire"))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QStringLiteral("start Zeptora again in the same folder")))
        << box->text().toStdString();
    for (QMessageBox* open : m_form.errorBoxes().openBoxes())
        open->close();
    // The notice has been closed by now, so the false result comes from its having been given
    // before, not from a box still being open.
    EXPECT_FALSE(m_form.reportMissingTray()) << "said once";
}

TEST_F(TimerFormMenu, TipIsTheCountdownOfEachTick) {
    QFile cfg(m_dir.filePath(QStringLiteral("Zeptora.cfg")));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("Zeptora schedule\r\n0\r\n 10:30 AM    ,,0,x\r\n");
    // Closing flushes the schedule to disk before TimeInit reads it.
    cfg.close();
    EXPECT_EQ(m_form.TimeInit(), QString());
    EXPECT_EQ(m_form.trayIcon().toolTip().toStdString(), "Zeptora: 1hr 30min");
    // The event is at 10:30 and the first tip shows 1hr 30min, so the clock stood at 9:00. Moving
    // it to 9:05 leaves 1hr 25min, and DoTime is called by hand in place of waiting for a tick.
    m_clock.m_now.minute = 5;
    m_form.DoTime();
    EXPECT_EQ(m_form.trayIcon().toolTip().toStdString(), "Zeptora: 1hr 25min");
    m_form.TimerEnd();
    EXPECT_FALSE(m_form.trayIcon().isVisible());
}

TEST_F(TimerFormMenu, ContentsOpensTheHelp) {
    action("Contents1")->trigger();
    EXPECT_EQ(m_help.m_opened, 1);
}

TEST_F(TimerFormMenu, MissingHelpIsReported) {
    m_help.m_error = QStringLiteral("Cannot find the help file \"/x/helpzpt.html\".");
    // The catcher has to exist before HelpIt runs, as it records the title and text of the message
    // box raised there.
    MessageBoxCatcher catcher;
    m_form.HelpIt();
    EXPECT_EQ(catcher.m_title.toStdString(), "Zeptora");
    EXPECT_EQ(catcher.m_text, m_help.m_error);
}

TEST_F(TimerFormMenu, AboutBoxIsOneAtATime) {
    action("About")->trigger();
    TAboutBox* box = m_form.aboutBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    m_form.ShowAbout();
    EXPECT_EQ(m_form.aboutBox(), box);
    int boxes = 0;
    // Counts About boxes among all top-level windows, so a second one that aboutBox() does not
    // return would still be noticed. The cast gives null for other classes, and each comparison
    // adds 0 or 1.
    for (QWidget* widget : QApplication::topLevelWidgets())
        boxes += qobject_cast<TAboutBox*>(widget) != nullptr;
    EXPECT_EQ(boxes, 1);

    box->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    // OK only schedules the deletion; once it is delivered, aboutBox() must be null, and the next
    // ShowAbout has to bring up a visible box again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_form.aboutBox(), nullptr);
    m_form.ShowAbout();
    ASSERT_NE(m_form.aboutBox(), nullptr);
    EXPECT_TRUE(m_form.aboutBox()->isVisible());
}

TEST(AboutBox, ShowsTheProductAndItsMaker) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle().toStdString(), "About Zeptora");
    EXPECT_EQ(box.size(), QSize(298, 188));
    struct Row {
        const char* name;
        QString text;
    };
    const Row labels[] = {
        {"ProductName", QStringLiteral("Zeptora")},
        {"Version", QStringLiteral("Version 2.1f (Win 95/NT)")},
        {"EmailLbl", QString::fromLatin1(Maker::Email)},
    };
    for (const Row& row : labels) {
        SCOPED_TRACE(row.name);
        const auto* label = box.findChild<QLabel*>(QString::fromLatin1(row.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), row.text);
    }
    const auto* logo = box.findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->pixmap().size(), QSize(140, 34));
    const auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    // The casts give both pointers one type, which the braced list needs because QLabel and
    // QPushButton differ.
    for (const QWidget* hinted : {static_cast<const QWidget*>(logo), static_cast<const QWidget*>(ok)})
        EXPECT_TRUE(hinted->toolTip().contains(QString::fromLatin1(Maker::WebSite)));
    // Looked up as plain QWidget, so these parts are checked for presence alone, whatever their
    // class.
    for (const char* part : {"Panel1", "Bevel1", "ProgramIcon"})
        EXPECT_NE(box.findChild<QWidget*>(QString::fromLatin1(part)), nullptr) << part;
}
