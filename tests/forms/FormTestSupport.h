#pragma once

#include "Desktop.h"
#include "DesktopSeam.h"
#include "FakeClock.h"
#include "HelpViewer.h"
#include "QtPrinting.h"
#include "TTimerForm.h"
#include "TTimerSet.h"
#include "TableSlots.h"
#include "TimeOfDay.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace formtest {

// The time the form tests' clocks start at: 19 June 2026, 09:00.
inline constexpr zeptora::LocalTime FormMorning{2026, 6, 19, 9, 0, 0};

class QuietSound : public zeptora::Sound {
public:
    void beep() override {}
    void playWave(const std::string&) override {}
};

class NoClipboard : public zeptora::Clipboard {
public:
    void setText(const std::string&) override {}
};

class NoLauncher : public zeptora::Launcher {
public:
    zeptora::Outcome launch(const std::string&, const std::string&, const std::vector<std::string>&) override {
        return {};
    }
    void dial(const std::string&) override {}
    void startMailCompanion(const std::string&, const std::string&) override {}
};

// Counts the openings of the help; fails with error when it is set.
class FakeHelp : public zeptora::HelpViewer {
public:
    zeptora::Outcome showContents() override {
        ++m_opened;
        if (m_error.isEmpty())
            return {};
        return zeptora::Outcome::failure(m_error.toStdString());
    }
    int m_opened = 0;
    QString m_error;
};

// While it lives, answers every message box the windows show and keeps what each said.
class MessageBoxCatcher {
public:
    MessageBoxCatcher() {
        zeptora::DesktopSeam::Answers answers;
        answers.box = [this](const zeptora::DesktopSeam::Box& box) {
            m_title = box.title;
            m_text = box.text;
            m_texts.append(box.text);
        };
        zeptora::DesktopSeam::setAnswers(std::move(answers));
    }
    ~MessageBoxCatcher() { zeptora::DesktopSeam::setAnswers({}); }
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    // The last box.
    QString m_title;
    QString m_text;
    // Every box, in order.
    QStringList m_texts;
};

// The main window started in a folder of its own on a schedule file holding eventLines (each
// ending in CR LF), with a clock the test sets and quiet fakes for the rest of the desktop.
class TimerFormOnSchedule {
public:
    explicit TimerFormOnSchedule(const QByteArray& eventLines) {
        QFile cfg(m_dir.filePath(QStringLiteral("Zeptora.cfg")));
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write("Zeptora schedule\r\n0\r\n" + eventLines) < 0)
            ADD_FAILURE() << "cannot write " << cfg.fileName().toStdString();
        cfg.close();
    }

    // Creates the window and runs its start-up; the folder may be filled before.
    zeptora::TTimerForm& start() {
        m_form = std::make_unique<zeptora::TTimerForm>(m_clock, m_sound, m_clipboard, m_launcher, m_help, m_dir.path());
        EXPECT_TRUE(m_form->TimeInit().isEmpty());
        return *m_form;
    }

    QTemporaryDir m_dir;
    testsupport::FakeClock m_clock{FormMorning};

private:
    QuietSound m_sound;
    NoClipboard m_clipboard;
    NoLauncher m_launcher;
    FakeHelp m_help;
    std::unique_ptr<zeptora::TTimerForm> m_form;
};

// The setup dialog on a one-event table in a folder of its own, filled as the main window fills it.
class SetupDialogOnOneEvent {
public:
    SetupDialogOnOneEvent()
        : m_table(withStartDir(testsupport::tableWith({{1, "12:45 PM    ,/usr/bin/true,0,", 1245, 0}}), m_dir))
        , m_dialog(m_table, m_file, false, m_clock) {
        m_dialog.FillFromTable();
    }
    zeptora::TTimerSet& dialog() { return m_dialog; }

private:
    static zeptora::EventTable withStartDir(zeptora::EventTable table, const QTemporaryDir& dir) {
        table.StartDir = dir.path().toStdString();
        return table;
    }

    QTemporaryDir m_dir;
    zeptora::EventTable m_table;
    testsupport::FakeClock m_clock{FormMorning};
    zeptora::ScheduleFile m_file;
    zeptora::TTimerSet m_dialog;
};

struct MenuRow {
    const char* name;
    const char* caption;
};

// The menu's items are rows, in this order.
inline void expectItems(const QMenu* menu, const std::vector<MenuRow>& rows) {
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

} // namespace formtest
