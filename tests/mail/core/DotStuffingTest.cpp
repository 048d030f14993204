/*
 * Checks that a line's leading dot is doubled, that dots elsewhere stay as they are, and that
 * unstuffing gives the first line back.
 */
#include "DotStuffing.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

TEST(DotStuffing, ALeadingDotIsDoubledAndTakenOffAgain) {
    const struct {
        const char* line;
        const char* stuffed;
    } cases[] = {{"", ""}, {".", ".."}, {"..x", "...x"}, {"a.b", "a.b"}, {" .x", " .x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(dotStuffLine(c.line), c.stuffed);
        EXPECT_EQ(dotUnstuffLine(dotStuffLine(c.line)), c.line);
    }
}
