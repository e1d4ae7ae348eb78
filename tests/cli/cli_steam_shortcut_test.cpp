// steam-shortcut: the tool as a non-Steam game of the Steam account logged
// in, in a home with two accounts that have non-Steam games of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/steam_process_lock.h"
#include "cli_runner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zemtest::CliInstall;
using zemtest::CliRun;
using namespace std::string_literals;

std::string Le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Entry(const std::string& key, const std::string& name, const std::string& exe)
{
    return "\x00"s + key + "\x00"s + "\x02" "appid\x00"s + Le32(0x80001234) + "\x01" "AppName\x00"s + name +
           "\x00\x01" "Exe\x00"s + exe + "\x00\x01" "StartDir\x00\"/opt/\"\x00"s + "\x02" "LastPlayTime\x00"s +
           Le32(1700000000) + "\x00tags\x00\x01" "0\x00" "favorite\x00\x08\x08"s;
}

std::string File(const std::string& entries)
{
    return "\x00shortcuts\x00"s + entries + "\x08\x08"s;
}

// Steam in the player's home: two accounts (the second logged in last),
// each with non-Steam games of its own.
class SteamHome {
public:
    explicit SteamHome(const std::string& home) : steam_(home + "/.local/share/Steam")
    {
        fs::create_directories(steam_ + "/config");
        zemtest::WriteAll(steam_ + "/config/loginusers.vdf",
                          "\"users\"\n{\n"
                          "\t\"76561198000000001\"\n\t{\n\t\t\"AccountName\"\t\t\"first\"\n"
                          "\t\t\"MostRecent\"\t\t\"0\"\n\t\t\"Timestamp\"\t\t\"1700000000\"\n\t}\n"
                          "\t\"76561198000000002\"\n\t{\n\t\t\"AccountName\"\t\t\"second\"\n"
                          "\t\t\"MostRecent\"\t\t\"1\"\n\t\t\"Timestamp\"\t\t\"1600000000\"\n\t}\n}\n");
        for (const std::string& account : {other(), loggedIn()}) {
            fs::create_directories(steam_ + "/userdata/" + account + "/config");
            zemtest::WriteAll(file(account), original(account));
        }
    }
    // The userdata folders: the low 32 bits of each account's Steam id.
    static std::string other() { return "39734273"; }
    static std::string loggedIn() { return "39734274"; }
    std::string file(const std::string& account) const
    {
        return steam_ + "/userdata/" + account + "/config/shortcuts.vdf";
    }
    static std::string original(const std::string& account)
    {
        return File(Entry("0", "Emulator " + account, "\"/opt/emu/run\"") +
                    Entry("1", "Other Game", "/usr/bin/other"));
    }

private:
    std::string steam_;
};

class CliSteamShortcut : public ::testing::Test {
protected:
    CliSteamShortcut() : steam_(cli_.configHome())
    {
        cli_.inst().write("zem-setup", "#!/bin/sh\n");
        ::chmod(cli_.inst().path("zem-setup").c_str(), 0755);
    }
    zemtest::SteamProcessLock steamProcesses_;
    CliInstall cli_;
    SteamHome steam_;
};

TEST_F(CliSteamShortcut, AddWritesOnlyTheLoggedInAccountsFileOnceAndRemoveTakesOnlyOurs)
{
    const std::string mine = steam_.file(SteamHome::loggedIn());
    const std::string theirs = steam_.file(SteamHome::other());
    const std::string before = zemtest::ReadAll(mine);

    const CliRun add = cli_.run({"steam-shortcut", "add"});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_NE(add.out.find("Start Steam again"), std::string::npos) << add.out;
    EXPECT_EQ(zemtest::ReadAll(theirs), SteamHome::original(SteamHome::other()));
    const std::string added = zemtest::ReadAll(mine);
    // Every earlier entry stays byte for byte in front of ours.
    ASSERT_GT(added.size(), before.size());
    EXPECT_EQ(added.substr(0, before.size() - 2), before.substr(0, before.size() - 2));
    EXPECT_NE(added.find("\x01" "Exe\x00\""s + cli_.appDir() + "/zem-setup\"\x00"s), std::string::npos);
    EXPECT_NE(added.find("\x01" "AppName\x00Quellmark Setup\x00"s), std::string::npos);

    const CliRun again = cli_.run({"steam-shortcut", "add"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("nothing was changed"), std::string::npos) << again.out;
    EXPECT_EQ(zemtest::ReadAll(mine), added);

    const CliRun show = cli_.run({"show"});
    EXPECT_NE(show.out.find("steam-shortcut = added (Steam account " + SteamHome::loggedIn()), std::string::npos)
        << show.out;

    const CliRun remove = cli_.run({"steam-shortcut", "remove"});
    ASSERT_EQ(remove.status, 0) << remove.err;
    EXPECT_EQ(zemtest::ReadAll(mine), before);
    EXPECT_EQ(zemtest::ReadAll(theirs), SteamHome::original(SteamHome::other()));
}

// A harmless program that calls itself steam: a copy of sleep.
class FakeSteam {
public:
    FakeSteam()
    {
        const std::string program = dir_.path("steam");
        fs::copy_file("/bin/sleep", program);
        ::chmod(program.c_str(), 0755);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("60"), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = 0;
    }
    ~FakeSteam()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    zemtest::TempDir dir_;
    pid_t pid_ = 0;
};

TEST_F(CliSteamShortcut, IsRefusedWhileSteamRunsAndSaysHowToCloseIt)
{
    const std::string mine = steam_.file(SteamHome::loggedIn());
    const std::string before = zemtest::ReadAll(mine);
    FakeSteam steam;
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
    const std::string mine = steam_.file(SteamHome::loggedIn());
    const std::string broken = SteamHome::original(SteamHome::loggedIn()) + "extra";
    zemtest::WriteAll(mine, broken);
    const CliRun add = cli_.run({"steam-shortcut", "add"});
    EXPECT_EQ(add.status, 1);
    EXPECT_NE(add.err.find(mine), std::string::npos) << add.err;
    EXPECT_NE(add.err.find("left unchanged"), std::string::npos) << add.err;
    EXPECT_EQ(zemtest::ReadAll(mine), broken);
}

} // namespace
