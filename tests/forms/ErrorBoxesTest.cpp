#include "FormTestSupport.h"
#include "TTimerForm.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zeptora;

TEST(ErrorBoxes, ARepeatingErrorKeepsOneBoxOpenAndTheClockTicksOn) {
    formtest::TimerFormOnSchedule setup(" 09:00 AM    ,,1,[note.txt]\r\n");
    // A note reference naming a folder cannot be shown: every minute gives the same message.
    ASSERT_TRUE(QDir(setup.m_dir.path()).mkdir(QStringLiteral("note.txt")));
    TTimerForm& form = setup.start();
    testsupport::FakeClock& clock = setup.m_clock;

    for (int minute = 0; minute < 3; ++minute) {
        SCOPED_TRACE(minute);
        clock.m_now.minute = minute;
        // Returns at once: the box is left open to the event loop.
        form.DoTime();
        ASSERT_EQ(form.errorBoxes().openBoxes().size(), 1);
        EXPECT_TRUE(form.errorBoxes().openBoxes().front()->isVisible());
        EXPECT_FALSE(form.errorBoxes().openBoxes().front()->isModal());
        EXPECT_EQ(form.countdown().Hint, "Zeptora:  1min");
    }
    EXPECT_NE(form.errorBoxes().openBoxes().front()->text().indexOf(QStringLiteral("note.txt")), -1);

    // Answered, the next minute's error opens one box again.
    form.errorBoxes().openBoxes().front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.errorBoxes().openBoxes().isEmpty());
    clock.m_now.minute = 3;
    form.DoTime();
    EXPECT_EQ(form.errorBoxes().openBoxes().size(), 1);

    // Another message gets a box of its own.
    form.showError(QStringLiteral("another"));
    EXPECT_EQ(form.errorBoxes().openBoxes().size(), 2);
}

// Error boxes go the one way every box goes: answers set for boxes get them and nothing is shown.
TEST(ErrorBoxes, GoThroughTheDesktopSeam) {
    formtest::TimerFormOnSchedule setup(" 09:00 AM    ,,0,\r\n");
    TTimerForm& form = setup.start();
    formtest::MessageBoxCatcher catcher;
    form.showError(QStringLiteral("a message"));
    form.showError(QStringLiteral("a message"));
    EXPECT_EQ(catcher.m_texts, QStringList({QStringLiteral("a message"), QStringLiteral("a message")}))
        << "answered at once, so no box stays open to hold back the second";
    EXPECT_EQ(catcher.m_title, QStringLiteral("Zeptora"));
    EXPECT_TRUE(form.errorBoxes().openBoxes().isEmpty());
}
