// start and maps of zem-setup-cli.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli_runner.h"
#include "launch/command_line.h"

namespace {

using zemtest::CliInstall;
using zemtest::CliRun;

// What a start runs for a native game without a Wine prefix: the
// installation's quel.exe in the installation folder, with the words of the
// line after it (the temporary folders need no shell quoting).
std::string NativeStart(const std::string& appDir, const std::string& line)
{
    return "cd " + appDir + " && " + appDir + "/quel.exe" + line.substr(appDir.size() + 9);
}

// Runs a printed command with /bin/sh, as a player would paste it.
int RunInShell(const std::string& command)
{
    const CliRun run = zemtest::RunCli({"-c", command}, "/nonexistent", "/bin/sh");
    return run.status;
}

struct DryRunCase {
    std::vector<std::string> set;
    const char* map; // --map argument, or empty
    int driver;
    bool fullscreen;
    int mode;
    const char* mapToken; // the map the window passes
};

class CliDryRun : public testing::TestWithParam<DryRunCase> {};

// The window builds its line with BuildGameCommandLine from its controls;
// after a save those hold exactly the saved settings.
TEST_P(CliDryRun, PrintsTheWindowsCommandLineAndStartsNothing)
{
    const DryRunCase& c = GetParam();
    CliInstall cli(zemtest::TempInstall::Layout::Demo);
    std::vector<std::string> set{"set"};
    set.insert(set.end(), c.set.begin(), c.set.end());
    ASSERT_EQ(cli.run(set).status, 0);
    const std::string before = cli.snapshot();

    std::vector<std::string> args{"start", "--dry-run"};
    if (*c.map) {
        args.push_back("--map");
        args.push_back(c.map);
    }
    const CliRun run = cli.run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string line = modShell::BuildGameCommandLine(cli.appDir(), c.driver, c.fullscreen, c.mode, c.mapToken);
    EXPECT_EQ(run.out, NativeStart(cli.appDir(), line) + "\n");
    EXPECT_EQ(cli.snapshot(), before);
    // What it prints runs the game with the arguments of the line.
    ASSERT_EQ(RunInShell(run.out), 0);
    EXPECT_EQ(cli.gameArguments(), line.substr(cli.appDir().size() + 10) + "\n");
}

const DryRunCase kDryRunCases[] = {
    {{"driver=opengl", "fullscreen=on", "resolution=640x480"}, "", 0, true, 3, ""},
    {{"driver=3dfx", "fullscreen=off", "resolution=320x200"}, "", 1, false, 0, ""},
    {{"driver=opengl", "fullscreen=off", "resolution=1600x1200"}, "harbor-dusk", 0, false, 9, "harbor-dusk"},
    {{"driver=3dfx", "fullscreen=on", "resolution=1024x768"}, "abbey-ruins.bsp", 1, true, 6, "abbey-ruins"},
};
INSTANTIATE_TEST_SUITE_P(Settings, CliDryRun, testing::ValuesIn(kDryRunCases), [](const auto& row) {
    std::string text;
    for (const auto& a : row.param.set)
        text += a + " ";
    return zemtest::CaseName(row.index, text + row.param.map);
});

TEST(CliStart, OutOfRangeSavedValuesGiveTheWindowsClampedLine)
{
    CliInstall cli(zemtest::TempInstall::Layout::Demo);
    cli.inst().write("queldata/Save/Global/Settings.cfg",
                     "set gl_driver \"opengl32\"\r\nset u_vid_fullscreen \"1.0\"\r\nset u_gl_mode \"12\"\r\n");
    const CliRun run = cli.run({"start", "--dry-run"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, NativeStart(cli.appDir(), modShell::BuildGameCommandLine(cli.appDir(), 0, true, 9, "")) + "\n");
}

TEST(CliStart, StartsTheGameWithTheSavedSettingsAndTheMap)
{
    CliInstall cli(zemtest::TempInstall::Layout::Demo);
    ASSERT_EQ(cli.run({"set", "driver=3dfx", "fullscreen=off", "resolution=800x600"}).status, 0);
    const CliRun run = cli.run({"start", "--map", "wolf-den"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(cli.gameArguments(), "+set gl_driver metagl +set vid_fullscreen 0 +set u_vid_fullscreen 0 "
                                   "+set gl_mode 4 +set u_gl_mode 4 +map wolf-den\n");
}

TEST(CliStart, AFailedStartIsReportedWithStatus1)
{
    CliInstall cli;
    ::chmod(cli.inst().path("quel.exe").c_str(), 0644); // present but not a program
    const CliRun run = cli.run({"start"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The game could not be started."), std::string::npos) << run.err;
}

TEST(CliStart, AnUnknownMapIsAUsageErrorAndStartsNothing)
{
    CliInstall cli(zemtest::TempInstall::Layout::Demo);
    // Letter case does not matter (ABBEY-RUINS is abbey-ruins), a wrong ending does.
    for (const char* map : {"no-such-map", "abbey-ruins.bs", ""}) {
        const CliRun run = cli.run({"start", "--map", map});
        EXPECT_EQ(run.status, 2) << map;
        EXPECT_NE(run.err.find("unknown map"), std::string::npos) << run.err;
    }
    EXPECT_EQ(cli.gameArguments(std::chrono::milliseconds(300)), "(not started)");
}

TEST(CliMaps, ListsEveryMapOfTheShippedListByName)
{
    CliInstall cli;
    const CliRun run = cli.run({"maps"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected;
    int count = 0;
    const std::string list = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/maps.txt");
    for (std::size_t at = 0, end; at < list.size(); at = end + 1) {
        end = list.find('\n', at);
        const std::string entry = list.substr(at, end - at);
        ASSERT_EQ(entry.substr(entry.size() - 4), ".bsp");
        expected += entry.substr(0, entry.size() - 4) + "\n";
        ++count;
    }
    EXPECT_EQ(count, 98);
    EXPECT_EQ(run.out, expected);
}

} // namespace
