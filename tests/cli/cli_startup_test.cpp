// Start-up checks, usage errors, the installation lock and the program's own
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cli_runner.h"
#include "core/version.h"
#include "platform/app.h"

namespace {

using zemtest::CliInstall;
using zemtest::CliRun;

struct StartupCase {
    const char* name;
    const char* removeFile;
    bool germanInterface;
    const char* message;
};

class CliStartupChecks : public testing::TestWithParam<StartupCase> {};

TEST_P(CliStartupChecks, EndWithStatus1AndOneMessageForEveryCommand)
{
    const StartupCase& c = GetParam();
    CliInstall cli;
    auto& inst = cli.inst();
    if (c.germanInterface) {
        std::string ini = inst.read("ZEM Setup.ini");
        ini.replace(ini.find("Language=English"), 16, "Language=German");
        inst.write("ZEM Setup.ini", ini);
    }
    inst.remove(c.removeFile);
    const std::string before = cli.snapshot();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"show"}, {"set", "gamma=2.0"}, {"start", "--dry-run"}, {"language", "german"}}) {
        const CliRun run = cli.run(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(cli.snapshot(), before);
}

// The command line names the missing file and the folder in English, also
// when the interface language is German.
const StartupCase kStartupCases[] = {
    {"IniMissing", "ZEM Setup.ini", false, "zem-setup-cli: no ZEM Setup.ini in /"},
    {"GameMissing", "quel.exe", false, "zem-setup-cli: no quel.exe in /"},
    {"GameMissingGerman", "quel.exe", true, "zem-setup-cli: no quel.exe in /"},
};
INSTANTIATE_TEST_SUITE_P(Checks, CliStartupChecks, testing::ValuesIn(kStartupCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct UsageCase {
    std::vector<std::string> args;
    int status;
    const char* out; // part of stdout
    const char* err; // part of stderr
};

class CliUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitStatusAndMessageWithoutTouchingTheInstallation)
{
    const UsageCase& c = GetParam();
    CliInstall cli;
    const std::string before = cli.snapshot();
    const CliRun run = cli.run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(cli.snapshot(), before);
}

const UsageCase kUsageCases[] = {
    {{}, 2, "", "no command given"},
    {{"frobnicate"}, 2, "", "unknown command \"frobnicate\""},
    {{"--bogus", "show"}, 2, "", "unknown option --bogus"},
    {{"show", "extra"}, 2, "", "show takes no argument"},
    {{"maps", "--json"}, 2, "", "--json belongs to show"},
    {{"show", "--dry-run"}, 2, "", "--dry-run belongs to start"},
    {{"set"}, 2, "", "NAME=VALUE"},
    {{"defaults"}, 2, "", "video or audio"},
    {{"defaults", "both"}, 2, "", "video or audio"},
    {{"language", "klingon"}, 2, "", "english or german"},
    {{"language", "english", "german"}, 2, "", "english or german"},
    {{"content", "script=maybe"}, 2, "", "script=on or script=off"},
    {{"content", "violence=off"}, 2, "", "unknown content option"},
    {{"content", "script=on", "script=off"}, 2, "", "more than once"},
    {{"start", "--map"}, 2, "", "--map needs a value"},
    {{"start", "now"}, 2, "", "start takes no argument"},
    {{"--help"}, 0, "Usage: zem-setup-cli", ""},
    {{"set", "gamma=99", "--help"}, 0, "Exit status: 0 success, 1 an operation failed, 2 a usage error", ""},
    {{"--version"}, 0, "zem-setup-cli ", ""},
};
INSTANTIATE_TEST_SUITE_P(Arguments, CliUsage, testing::ValuesIn(kUsageCases), [](const auto& row) {
    std::string text;
    for (const auto& a : row.param.args)
        text += a + " ";
    return zemtest::CaseName(row.index, text);
});

TEST(CliVersion, IsTheBuildsVersion)
{
    CliInstall cli;
    EXPECT_EQ(cli.run({"--version"}).out, "zem-setup-cli " + zem::VersionText() + "\n");
}

// While the window (here: this test process) holds the installation,
// commands that write refuse and readers still work.
TEST(CliLock, WritersRefuseWhileTheInstallationIsHeldReadersRun)
{
    CliInstall cli(zemtest::TempInstall::Layout::Demo);
    ASSERT_TRUE(platform::AcquireInstanceLock(cli.appDir()));
    const std::string before = cli.snapshot();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set", "gamma=2.0"}, {"defaults", "audio"}, {"language", "german"}, {"content", "swearing=off"}}) {
        const CliRun run = cli.run(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_NE(run.err.find("already working on " + cli.appDir()), std::string::npos) << run.err;
    }
    EXPECT_EQ(cli.snapshot(), before);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"show"}, {"maps"}, {"language"}, {"content"}, {"start", "--dry-run"}})
        EXPECT_EQ(cli.run(args).status, 0) << args[0];
}

// A folder with files in it under the lock file's name is neither taken
// for a running tool nor passed over: a writer is refused with its name.
TEST(CliLock, AFolderInTheLocksPlaceIsNamedAndNothingChanges)
{
    CliInstall cli;
    cli.inst().write(std::string(platform::kInstanceLockFileName) + "/notes.txt", "mine");
    const std::string before = cli.snapshot();
    const CliRun run = cli.run({"set", "gamma=2.0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(cli.appDir() + "/" + platform::kInstanceLockFileName + " is a folder"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("already working"), std::string::npos) << run.err;
    EXPECT_EQ(cli.snapshot(), before);
}

TEST(CliFolder, WorksOnTheInstallationThatHoldsTheProgram)
{
    CliInstall cli;
    const std::string program = cli.inst().path("zem-setup-cli");
    std::filesystem::copy_file(ZEM_CLI_BIN, program);
    const CliRun show = zemtest::RunCli({"show"}, cli.configHome(), program);
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out.substr(0, show.out.find("language =")), zemtest::kMinimalShow);
    const CliRun start = zemtest::RunCli({"start", "--dry-run"}, cli.configHome(), program);
    EXPECT_EQ(start.out.rfind("cd " + cli.appDir() + " && " + cli.appDir() + "/quel.exe +set gl_driver opengl32", 0), 0u)
        << start.out;
    // The start-up checks look beside the program too.
    cli.inst().remove("quel.exe");
    EXPECT_EQ(zemtest::RunCli({"show"}, cli.configHome(), program).status, 1);
}

TEST(CliFolder, ADirWithATrailingSeparatorNamesTheSameInstallation)
{
    CliInstall cli;
    const CliRun run = zemtest::RunCli({"--dir", cli.inst().dir() + "/", "start", "--dry-run"}, cli.configHome());
    EXPECT_EQ(run.out.rfind("cd " + cli.appDir() + " && " + cli.appDir() + "/quel.exe +set", 0), 0u) << run.out;
}

} // namespace
