#include "PacedTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using zeptora::PacedTimer;

// The pacing rules are tested on TickPacer; this only shows that the Qt timer drives it.
TEST(PacedTimer, TicksAtItsInterval) {
    PacedTimer timer(50);
    QSignalSpy ticks(&timer, &PacedTimer::timeout);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(ticks.wait(1000));
    EXPECT_GE(elapsed.elapsed(), 49);
}
