#include "launch/command_line.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* name;
    const char* appDir;
    int driver;
    bool fullscreen;
    int mode;
    const char* map;
    const char* expected;
};

const LineCase kLines[] = {
    {"ExampleOpenGlFullscreenFourthMode", "D:\\Games\\Quellmark", 0, true, 3, "",
     "D:\\Games\\Quellmark\\quel.exe +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1"
     " +set gl_mode 3 +set u_gl_mode 3"},
    {"ThreeDfxGivesMetagl", "/opt/q", 1, true, 3, "",
     "/opt/q\\quel.exe +set gl_driver metagl +set vid_fullscreen 1 +set u_vid_fullscreen 1"
     " +set gl_mode 3 +set u_gl_mode 3"},
    {"NoDriverSelectedGivesMetagl", "/opt/q", -1, true, 3, "",
     "/opt/q\\quel.exe +set gl_driver metagl +set vid_fullscreen 1 +set u_vid_fullscreen 1"
     " +set gl_mode 3 +set u_gl_mode 3"},
    {"WindowedGivesZeroTwice", "/opt/q", 0, false, 3, "",
     "/opt/q\\quel.exe +set gl_driver opengl32 +set vid_fullscreen 0 +set u_vid_fullscreen 0"
     " +set gl_mode 3 +set u_gl_mode 3"},
    {"FirstModeIsWrittenNotLeftOut", "/opt/q", 0, true, 0, "",
     "/opt/q\\quel.exe +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1"
     " +set gl_mode 0 +set u_gl_mode 0"},
    {"LastMode", "/opt/q", 0, true, 9, "",
     "/opt/q\\quel.exe +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1"
     " +set gl_mode 9 +set u_gl_mode 9"},
    {"NoModeSelectedGivesMinusOne", "/opt/q", 0, true, -1, "",
     "/opt/q\\quel.exe +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1"
     " +set gl_mode -1 +set u_gl_mode -1"},
    {"MapAppendedLast", "/opt/q", 1, false, 2, "q1dm2",
     "/opt/q\\quel.exe +set gl_driver metagl +set vid_fullscreen 0 +set u_vid_fullscreen 0"
     " +set gl_mode 2 +set u_gl_mode 2 +map q1dm2"},
    {"BlankMapIsNoMap", "/opt/q", 0, true, 3, "   ",
     "/opt/q\\quel.exe +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1"
     " +set gl_mode 3 +set u_gl_mode 3"},
    {"MapWithBlanksGoesInUntrimmed", "/opt/q", 0, true, 3, " base1 ",
     "/opt/q\\quel.exe +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1"
     " +set gl_mode 3 +set u_gl_mode 3 +map  base1 "},
    {"DirectoryWithBlanksIsNotQuoted", "/home/ann/My Games/Quellmark", 0, true, 5, "e1m1",
     "/home/ann/My Games/Quellmark\\quel.exe +set gl_driver opengl32 +set vid_fullscreen 1"
     " +set u_vid_fullscreen 1 +set gl_mode 5 +set u_gl_mode 5 +map e1m1"},
};

class GameCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(GameCommandLine, IsJoinedPieceByPiece)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(modShell::BuildGameCommandLine(c.appDir, c.driver, c.fullscreen, c.mode, c.map), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, GameCommandLine, ::testing::ValuesIn(kLines),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MapList, EntryLosesItsLastFourCharacters)
{
    EXPECT_EQ(modShell::MapNameFromEntry("q1dm2.bsp"), "q1dm2");
    EXPECT_EQ(modShell::MapNameFromEntry("x.bsp"), "x");
    EXPECT_EQ(modShell::MapNameFromEntry(".bsp"), "");
    EXPECT_EQ(modShell::MapNameFromEntry("ab"), "");
}

TEST(MapList, OnlyBlanksCountAsEmpty)
{
    EXPECT_TRUE(modShell::IsBlankText(""));
    EXPECT_TRUE(modShell::IsBlankText("    "));
    EXPECT_FALSE(modShell::IsBlankText(" a "));
}

} // namespace
