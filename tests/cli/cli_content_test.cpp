// language and content of zem-setup-cli on the demo installation.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "cli_runner.h"

namespace {

using zemtest::CliInstall;
using zemtest::CliRun;

// The language switch replaces this record with the pack's copy and keeps the original as
// version.quel.zem.
constexpr const char* kVersion = "queldata/version.quel";
// Turning script on puts global77.ape.quel in this file's place and keeps its own bytes as
// global77.ape.fix.
constexpr const char* kScript = "queldata/gameflow/global77.ape";

class CliLanguage : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so each test starts on a fresh demo installation.
    CliInstall cli{zemtest::TempInstall::Layout::Demo};
};

// Every ordinary file below dir with its bytes; folders are left out.
std::map<std::string, std::string> FilesBelow(const std::string& dir)
{
    // A sorted map, so two listings compare equal only with the same relative paths and the same
    // bytes.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).string()] = zemtest::ReadAll(e.path().string());
    return files;
}

TEST_F(CliLanguage, SwitchesToTheGermanPackAndBackToTheBaseInstallation)
{
    auto& inst = cli.inst();
    // Taken before any switch so the round trip can be checked file for file at the end.
    const auto base = FilesBelow(inst.dir());
    EXPECT_EQ(cli.run({"language"}).out, "english\n");

    const CliRun german = cli.run({"language", "german"});
    ASSERT_EQ(german.status, 0) << german.err;
    EXPECT_EQ(german.out, "The game language has been changed.\n");
    EXPECT_EQ(inst.read(kVersion), inst.read("quelger/version.quel"));
    EXPECT_EQ(inst.read("queldata/version.quel.zem"), base.at("queldata/version.quel"));
    EXPECT_EQ(cli.run({"language"}).out, "german\n");
    // The newlines make the match hit a whole "language = german" line of show's output.
    EXPECT_NE(cli.run({"show"}).out.find("\nlanguage = german\n"), std::string::npos);

    const CliRun english = cli.run({"language", "english"});
    ASSERT_EQ(english.status, 0) << english.err;
    EXPECT_EQ(english.out, "The game language has been changed.\n");
    EXPECT_EQ(cli.run({"language"}).out, "english\n");
    // The base files again, beside the emptied listing.
    auto after = FilesBelow(inst.dir());
    // operator[] gives an empty string when filelist.quel is absent, so an absent listing passes
    // too; erasing it leaves only files that must equal the base.
    EXPECT_EQ(after["filelist.quel"], "");
    after.erase("filelist.quel");
    EXPECT_EQ(after, base);
}

TEST_F(CliLanguage, AMissingPackChangesNothingAndFails)
{
    // Without the pack's version record the German pack counts as not installed.
    cli.inst().remove("quelger/version.quel");
    // The snapshot must be unchanged after the failed switch.
    const std::string before = cli.snapshot();
    const CliRun run = cli.run({"language", "german"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("The language pack for this language is not installed."), std::string::npos) << run.err;
    EXPECT_EQ(cli.snapshot(), before);
}

TEST_F(CliLanguage, ALongSwitchPrintsItsProgressNowAndThen)
{
    // 250 extra pack files make the copy long enough to report progress several times.
    for (int i = 0; i < 250; ++i)
        cli.inst().write("quelger/text/many/file" + std::to_string(i) + ".txt", "x");
    const CliRun run = cli.run({"language", "german"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::pair<int, int>> lines;
    // Each match is parsed from where it starts; ++at moves past it so the next search finds the
    // following line.
    for (std::size_t at = 0; (at = run.err.find("Copying language files: ", at)) != std::string::npos; ++at) {
        int done = 0, total = 0;
        ASSERT_EQ(std::sscanf(run.err.c_str() + at, "Copying language files: %d of %d", &done, &total), 2);
        lines.emplace_back(done, total);
    }
    ASSERT_GE(lines.size(), 2u) << run.err;
    // Between 2 and 11 lines for over 250 files: progress comes in steps, and the last line
    // reports the whole count as done.
    EXPECT_LE(lines.size(), 11u) << run.err; // not a line per file
    // The pack holds files besides the 250 added ones, so the total is at least 250.
    EXPECT_GE(lines.back().second, 250);
    EXPECT_EQ(lines.back().first, lines.back().second) << run.err;
}

class CliContent : public testing::Test {
protected:
    CliInstall cli{zemtest::TempInstall::Layout::Demo};
};

TEST_F(CliContent, TheScriptSwapGoesOnAndOffAsOkDoes)
{
    auto& inst = cli.inst();
    const std::string own = inst.read(kScript);
    const std::string alternative = inst.read("queldata/gameflow/global77.ape.quel");

    const CliRun on = cli.run({"content", "script=on"});
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "The settings have been saved.\n");
    EXPECT_EQ(inst.read(kScript), alternative);
    EXPECT_EQ(inst.read("queldata/gameflow/global77.ape.fix"), own);
    // Swearing stays on by default; only the script changed.
    EXPECT_EQ(cli.run({"content"}).out, "script = on\nswearing = on\n");

    const std::string swapped = cli.snapshot();
    // Asking for on again must move no file, so the snapshot stays identical.
    ASSERT_EQ(cli.run({"content", "script=on"}).status, 0); // already on: no file moves
    EXPECT_EQ(cli.snapshot(), swapped);

    ASSERT_EQ(cli.run({"content", "script=off"}).status, 0);
    EXPECT_EQ(inst.read(kScript), own);
    // Turning off moves the saved copy back over the script, so no .fix file is left.
    EXPECT_FALSE(inst.exists("queldata/gameflow/global77.ape.fix"));
}

TEST_F(CliContent, SwearingIsTheRegistryValueAndOtherOptionsKeepTheirState)
{
    // The script goes on first so that the later content output shows swearing leaves it alone.
    ASSERT_EQ(cli.run({"content", "script=on"}).status, 0);
    const CliRun off = cli.run({"content", "swearing=off"});
    ASSERT_EQ(off.status, 0) << off.err;
    // The registry file lies below the config home the runs used, at zem-setup/registry.reg.
    const std::string reg = zemtest::ReadAll(cli.configHome() + "/zem-setup/registry.reg");
    EXPECT_NE(reg.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark]"), std::string::npos) << reg;
    // Swearing off is stored as dword 1 under the game's key, and on is stored as dword 0.
    EXPECT_NE(reg.find("\"Swearing Off\"=dword:00000001"), std::string::npos) << reg;
    EXPECT_EQ(cli.run({"content"}).out, "script = on\nswearing = off\n");

    ASSERT_EQ(cli.run({"content", "swearing=on"}).status, 0);
    EXPECT_NE(zemtest::ReadAll(cli.configHome() + "/zem-setup/registry.reg").find("\"Swearing Off\"=dword:00000000"),
              std::string::npos);
    EXPECT_EQ(cli.run({"content"}).out, "script = on\nswearing = on\n");
}

// A swap cut short (here as an older version left it: the saved copy without
// the game's file) shows as off and is completed by either direction; a step
// that cannot be done fails without "saved".
TEST_F(CliContent, AHalfDoneSwapShowsOffAndIsCompletedEitherWay)
{
    auto& inst = cli.inst();
    const std::string own = inst.read(kScript);
    const std::string fix = "queldata/gameflow/global77.ape.fix";
    for (const char* direction : {"script=on", "script=off"}) {
        // Renaming the script to .fix gives the half-done state: the saved copy exists, the game's
        // file does not.
        std::filesystem::rename(inst.path(kScript), inst.path(fix));
        EXPECT_EQ(cli.run({"content"}).out, "script = off\nswearing = on\n");
        const CliRun run = cli.run({"content", direction});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "The settings have been saved.\n");
        const bool on = std::string(direction) == "script=on";
        EXPECT_EQ(inst.read(kScript), on ? inst.read("queldata/gameflow/global77.ape.quel") : own);
        // On keeps .fix as the saved original; off moves it back, so no .fix remains.
        EXPECT_EQ(inst.exists(fix), on);
        if (on) {
            // Turns the swap back off so the next pass starts from the plain installation.
            ASSERT_EQ(cli.run({"content", "script=off"}).status, 0);
        }
    }

    std::filesystem::rename(inst.path(kScript), inst.path(fix));
    // With the alternative gone as well, on cannot be done: it must fail, name the missing file
    // and leave .fix as it was.
    inst.remove("queldata/gameflow/global77.ape.quel");
    const CliRun failed = cli.run({"content", "script=on"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("global77.ape.quel"), std::string::npos) << failed.err;
    EXPECT_EQ(inst.read(fix), own);
}

TEST_F(CliContent, TheScriptCannotSwitchInAnotherGameLanguage)
{
    // The game language is made German first, which must block the script swap.
    ASSERT_EQ(cli.run({"language", "german"}).status, 0);
    const std::string before = cli.inst().read(kScript);
    const CliRun run = cli.run({"content", "script=on"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("only while the game language is English"), std::string::npos) << run.err;
    EXPECT_EQ(cli.inst().read(kScript), before);
    EXPECT_FALSE(cli.inst().exists("queldata/gameflow/global77.ape.fix"));
}

TEST_F(CliContent, AFailedRegistryWriteIsReported)
{
    // The registry folder would have to lie below an ordinary file.
    const std::string blocked = cli.inst().path("quel.exe") + "/config";
    // The second argument is the config home of the run, as the path expected in the error shows.
    const CliRun run = zemtest::RunCli({"--dir", cli.inst().dir(), "content", "swearing=off"}, blocked);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("could not be stored in the game's registry"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(blocked + "/zem-setup/registry.reg"), std::string::npos) << run.err;
    // A failed write must not print the message that the settings were saved.
    EXPECT_EQ(run.out.find("saved"), std::string::npos) << run.out;
}

} // namespace
