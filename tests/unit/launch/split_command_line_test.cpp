#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support/temp_install.h"

namespace {

// '@' stands for the temporary folder in lines and expected programs.
struct SplitCase {
    const char* name;
    const char* line;
    bool found;
    const char* program;
    std::vector<std::string> args;
};

const SplitCase kSplits[] = {
    {"GamePathWithBlanksBackslashAndOtherCase", "@/my dir\\quel.exe +set gl_mode 3", true, "@/my dir/QUEL.EXE",
     {"+set", "gl_mode", "3"}},
    {"ShortestExistingPrefixWins", "@/run me now", true, "@/run", {"me", "now"}},
    {"FolderPrefixDoesNotCount", "@/sub game -x", true, "@/sub game", {"-x"}},
    {"RunsOfBlanksAndTabsSeparateOnce", "  @/run \t a   b  ", true, "@/run", {"a", "b"}},
    {"QuotesHaveNoMeaning", "@/run \"a b\"", true, "@/run", {"\"a", "b\""}},
    {"NothingFoundNamesFirstWord", "@/nothing here", false, "@/nothing", {"here"}},
    {"EmptyLine", "", false, "", {}},
};

std::string Fill(const std::string& text, const std::string& dir)
{
    std::string out;
    for (char c : text) {
        if (c == '@')
            out += dir;
        else
            out += c;
    }
    return out;
}

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::create_directories(tmp.path("my dir"));
        zemtest::WriteAll(tmp.path("my dir/QUEL.EXE"), "MZ");
        zemtest::WriteAll(tmp.path("run"), "#!/bin/sh\n");
        zemtest::WriteAll(tmp.path("run me"), "#!/bin/sh\n");
        fs::create_directories(tmp.path("sub"));
        zemtest::WriteAll(tmp.path("sub game"), "#!/bin/sh\n");
    }
    zemtest::TempDir tmp;
};

TEST_P(SplitCommandLine, FindsProgramAndArguments)
{
    const SplitCase& c = GetParam();
    platform::CommandLine cl = platform::SplitCommandLine(Fill(c.line, tmp.dir()));
    EXPECT_EQ(cl.found, c.found);
    EXPECT_EQ(cl.program, Fill(c.program, tmp.dir()));
    EXPECT_EQ(cl.args, c.args);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitCommandLine, ::testing::ValuesIn(kSplits),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WindowsProgram, IsKnownByItsFirstTwoBytes)
{
    zemtest::TempDir tmp;
    zemtest::WriteAll(tmp.path("game.exe"), std::string("MZ\x90\0\x03", 5));
    zemtest::WriteAll(tmp.path("script"), "#!/bin/sh\n");
    zemtest::WriteAll(tmp.path("short"), "M");
    EXPECT_TRUE(platform::IsWindowsProgram(tmp.path("game.exe")));
    EXPECT_FALSE(platform::IsWindowsProgram(tmp.path("script")));
    EXPECT_FALSE(platform::IsWindowsProgram(tmp.path("short")));
    EXPECT_FALSE(platform::IsWindowsProgram(tmp.path("missing")));
}

} // namespace
