#include "TTimerForm.h"

#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zeptora;

namespace {

class FixedClock : public Clock {
public:
    [[nodiscard]] LocalTime now() const override { return m_now; }
    LocalTime m_now{2026, 6, 19, 9, 0, 0};
};

class QuietSound : public Sound {
public:
    void beep() override {}
    void playWave(const std::string&) override {}
};

class NoClipboard : public Clipboard {
public:
    void setText(const std::string&) override {}
};

class NoLauncher : public Launcher {
public:
    bool launch(const std::string&, const std::string&, const std::vector<std::string>&) override { return true; }
    void dial(const std::string&) override {}
    void startMailCompanion(const std::string&, const std::string&) override {}
};

class CountingHelp : public HelpViewer {
public:
    bool showContents(QString*) override {
        ++m_opened;
        return true;
    }
    int m_opened = 0;
};

class TimerFormMenu : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    FixedClock m_clock;
    QuietSound m_sound;
    NoClipboard m_clipboard;
    NoLauncher m_launcher;
    CountingHelp m_help;
    TTimerForm m_form{m_clock, m_sound, m_clipboard, m_launcher, m_help, m_dir.path()};

    QMenu* menu(const char* name) { return m_form.findChild<QMenu*>(QString::fromLatin1(name)); }
    QAction* action(const char* name) { return m_form.findChild<QAction*>(QString::fromLatin1(name)); }
};

struct MenuRow {
    const char* name;
    const char* caption;
};

void expectItems(QMenu* menu, const std::vector<MenuRow>& rows) {
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const QAction* item = items[static_cast<qsizetype>(i)];
        EXPECT_EQ(item->objectName().toStdString(), rows[i].name);
        EXPECT_EQ(item->text().toStdString(), rows[i].caption);
    }
}

} // namespace

TEST_F(TimerFormMenu, HoldsItsItemsInOrder) {
    expectItems(menu("PopupMenu1"),
                {{"NewNote", "&New"}, {"Setup", "&Setup"}, {"HelpItem", "&Help"}, {"CloseItem", "&Close"}});
    expectItems(menu("HelpItem"), {{"Contents1", "Co&ntents"}, {"About", "&About"}});
    EXPECT_EQ(action("HelpItem")->toolTip().toStdString(), "Help contents");
}

TEST_F(TimerFormMenu, NewOpensInNewModeAndOtherItemsInSetupMode) {
    struct Row {
        const char* item;
        bool before;
        bool newMode;
    };
    const Row rows[] = {
        {"NewNote", false, true},
        {"Setup", true, false},
        {"NewNote", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        m_form.NewMode = row.before;
        action(row.item)->trigger();
        EXPECT_EQ(m_form.NewMode, row.newMode);
    }
}

TEST_F(TimerFormMenu, NewModeIsKeptBetweenOpenings) {
    m_form.SetupClick(action("NewNote"));
    m_form.SetupIni();
    EXPECT_TRUE(m_form.NewMode);
}
