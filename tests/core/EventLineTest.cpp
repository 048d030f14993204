#include "EventLine.h"

#include <gtest/gtest.h>

using namespace zeptora;

TEST(ThisEvent, SplitsFourFields) {
    ParsedEvent event;
    event.LineBuf = "17:30,notepad.exe,0,a,b";
    ThisEvent(event);
    EXPECT_EQ(event.EventTimeText, "17:30");
    EXPECT_EQ(event.EventProgram, "notepad.exe");
    EXPECT_EQ(event.EventRepeat, 0);
    EXPECT_EQ(event.EventParams, "a,b");
}
