/*
 * Checks that ParseMapList trims each line and drops empty ones whatever the line ends, and that
 * the built-in MapList holds 98 names, each ending in ".bsp".
 */
#include <gtest/gtest.h>

#include "launch/map_list.h"

namespace {

TEST(MapList, LinesBecomeEntriesWhateverTheLineEnds)
{
    // The CRLF, the lone CR-LF line and the blank line all vanish, and "  b.bsp " is trimmed to
    // "b.bsp".
    EXPECT_EQ(modShell::ParseMapList("a.bsp\r\n  b.bsp \n\n\r\nc.bsp"),
              (std::vector<std::string>{"a.bsp", "b.bsp", "c.bsp"}));
    EXPECT_TRUE(modShell::ParseMapList("\n \r\n").empty());
}

TEST(MapList, TheBuiltInListHoldsTheShippedMapFiles)
{
    const auto& maps = modShell::MapList();
    ASSERT_EQ(maps.size(), 98u);
    EXPECT_EQ(maps.front(), "abbey-ruins.bsp");
    EXPECT_EQ(maps.back(), "wolf-den.bsp");
    for (const auto& m : maps)
        EXPECT_EQ(m.substr(m.size() - 4), ".bsp") << m;
}

} // namespace
