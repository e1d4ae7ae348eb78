// steam-shortcut: the tool as a non-Steam game of the Steam account logged
// in, in a home with two accounts that have non-Steam games of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/fake_steam.h"
#include "support/steam_process_lock.h"
#include "support/steam_shortcuts.h"
#include "cli_runner.h"

namespace {

using zemtest::CliInstall;
using zemtest::CliRun;
using zemtest::TwoSteamAccounts;
using namespace std::string_literals;

// Members are built in declaration order. steamProcesses_ comes first and is destroyed last, so it
// spans the whole test. cli_ comes before steam_, because steam_ is built from cli_.configHome().
class CliSteamShortcut : public ::testing::Test {
protected:
    CliSteamShortcut() : steam_(cli_.configHome())
    {
        // The add test expects the shortcut's Exe to be appDir()/zem-setup in quotes, so an
        // executable script is placed at that path before any run.
        cli_.inst().write("zem-setup", "#!/bin/sh\n");
        ::chmod(cli_.inst().path("zem-setup").c_str(), 0755);
    }
    zemtest::SteamProcessLock steamProcesses_;
    CliInstall cli_;
    TwoSteamAccounts steam_;
};

TEST_F(CliSteamShortcut, AddWritesOnlyTheLoggedInAccountsFileOnceAndRemoveTakesOnlyOurs)
{
    const std::string mine = steam_.file(TwoSteamAccounts::loggedIn());
    const std::string theirs = steam_.file(TwoSteamAccounts::other());
    const std::string before = zemtest::ReadAll(mine);

    const CliRun add = cli_.run({"steam-shortcut", "add"});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_NE(add.out.find("Start Steam again"), std::string::npos) << add.out;
    EXPECT_EQ(zemtest::ReadAll(theirs), TwoSteamAccounts::original(TwoSteamAccounts::other()));
    const std::string added = zemtest::ReadAll(mine);
    // Every earlier entry stays byte for byte in front of ours.
    ASSERT_GT(added.size(), before.size());
    // The old file's last two bytes are left out of the comparison because the new entry is
    // inserted before them; everything up to there must match.
    EXPECT_EQ(added.substr(0, before.size() - 2), before.substr(0, before.size() - 2));
    // The ""s suffix keeps the embedded NUL bytes; without it the literal would end at the first
    // \x00 and the search would look for far less.
    EXPECT_NE(added.find("\x01" "Exe\x00\""s + cli_.appDir() + "/zem-setup\"\x00"s), std::string::npos);
    EXPECT_NE(added.find("\x01" "AppName\x00Quellmark Setup\x00"s), std::string::npos);

    // A second add must report no change and leave the file byte-identical, so no duplicate entry
    // is appended.
    const CliRun again = cli_.run({"steam-shortcut", "add"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("nothing was changed"), std::string::npos) << again.out;
    EXPECT_EQ(zemtest::ReadAll(mine), added);

    const CliRun show = cli_.run({"show"});
    EXPECT_NE(show.out.find("steam-shortcut = added (Steam account " + TwoSteamAccounts::loggedIn()), std::string::npos)
        << show.out;

    const CliRun remove = cli_.run({"steam-shortcut", "remove"});
    ASSERT_EQ(remove.status, 0) << remove.err;
    // Byte equality with the file from before add shows that remove took out exactly the entry add
    // wrote and nothing else.
    EXPECT_EQ(zemtest::ReadAll(mine), before);
    EXPECT_EQ(zemtest::ReadAll(theirs), TwoSteamAccounts::original(TwoSteamAccounts::other()));
}

TEST_F(CliSteamShortcut, IsRefusedWhileSteamRunsAndSaysHowToCloseIt)
{
    const std::string mine = steam_.file(TwoSteamAccounts::loggedIn());
    const std::string before = zemtest::ReadAll(mine);
    zemtest::FakeSteam steam;
    // A live process id is needed, since the error must quote it in "Steam is running (process N".
    ASSERT_GT(steam.pid(), 0);
    for (const char* action : {"add", "remove"}) {
        const CliRun run = cli_.run({"steam-shortcut", action});
        EXPECT_EQ(run.status, 1) << action;
        EXPECT_NE(run.err.find("Steam is running (process " + std::to_string(steam.pid())), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("steam -shutdown"), std::string::npos) << run.err;
        EXPECT_EQ(zemtest::ReadAll(mine), before) << action;
    }
}

TEST_F(CliSteamShortcut, AMalformedListIsLeftAsItIs)
{
    const std::string mine = steam_.file(TwoSteamAccounts::loggedIn());
    // Text appended after a valid list makes it malformed; the tool must fail with status 1, name
    // the file and leave its bytes as they are.
    const std::string broken = TwoSteamAccounts::original(TwoSteamAccounts::loggedIn()) + "extra";
    zemtest::WriteAll(mine, broken);
    const CliRun add = cli_.run({"steam-shortcut", "add"});
    EXPECT_EQ(add.status, 1);
    EXPECT_NE(add.err.find(mine), std::string::npos) << add.err;
    EXPECT_NE(add.err.find("left unchanged"), std::string::npos) << add.err;
    EXPECT_EQ(zemtest::ReadAll(mine), broken);
}

} // namespace
