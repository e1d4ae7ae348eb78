#include "support/steam_shortcuts.h"

#include <filesystem>

namespace zemtest {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string Le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string PlayerShortcut(const std::string& key, const std::string& name, const std::string& exe)
{
    return "\x00"s + key + "\x00"s + "\x02" "appid\x00"s + Le32(0x9abc0001) + "\x01" "AppName\x00"s + name +
           "\x00"s + "\x01" "Exe\x00"s + exe + "\x00"s + "\x01" "StartDir\x00\"/opt/\"\x00"s +
           "\x01" "icon\x00\x00"s + "\x01" "LaunchOptions\x00-fast %command%\x00"s + "\x02" "IsHidden\x00"s + Le32(0) +
           "\x02" "LastPlayTime\x00"s + Le32(1700000000) + "\x07" "Big\x00"s + Le32(5) + Le32(7) +
           "\x00tags\x00\x01" "0\x00" "favorite\x00\x08"s + "\x08"s;
}

std::string ShortcutsFile(const std::string& entries)
{
    return "\x00shortcuts\x00"s + entries + "\x08\x08"s;
}

TwoSteamAccounts::TwoSteamAccounts()
    : tmp_(std::in_place), home_(fs::canonical(tmp_->dir()).string() + "/home"), steam_(home_ + "/.local/share/Steam")
{
    Build();
}

TwoSteamAccounts::TwoSteamAccounts(const std::string& home) : home_(home), steam_(home_ + "/.local/share/Steam")
{
    Build();
}

void TwoSteamAccounts::Build() const
{
    fs::create_directories(steam_ + "/config");
    WriteAll(steam_ + "/config/loginusers.vdf",
             "\"users\"\n{\n"
             "\t\"76561198000000001\"\n\t{\n\t\t\"AccountName\"\t\t\"first\"\n"
             "\t\t\"MostRecent\"\t\t\"0\"\n\t\t\"Timestamp\"\t\t\"1700000000\"\n\t}\n"
             "\t\"76561198000000002\"\n\t{\n\t\t\"AccountName\"\t\t\"second\"\n"
             "\t\t\"MostRecent\"\t\t\"1\"\n\t\t\"Timestamp\"\t\t\"1600000000\"\n\t}\n}\n");
    for (const std::string& account : {other(), loggedIn()}) {
        fs::create_directories(steam_ + "/userdata/" + account + "/config");
        WriteAll(file(account), original(account));
    }
}

std::string TwoSteamAccounts::file(const std::string& account) const
{
    return steam_ + "/userdata/" + account + "/config/shortcuts.vdf";
}

std::string TwoSteamAccounts::original(const std::string& account)
{
    return ShortcutsFile(PlayerShortcut("0", "Emulator " + account, "\"/opt/emu/run\"") +
                         PlayerShortcut("1", "Other Game", "/usr/bin/other"));
}

} // namespace zemtest
