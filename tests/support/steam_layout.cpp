#include "support/steam_layout.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include "support/fake_prefix.h"

namespace fs = std::filesystem;

namespace zemtest {

SteamLayout::SteamLayout() : tmp_(std::in_place), root_(fs::canonical(tmp_->dir()).string()), home_(root_ + "/home")
{
    fs::create_directories(home_);
}

SteamLayout::SteamLayout(const std::string& home) : root_(fs::canonical(home).string()), home_(root_) {}

void SteamLayout::Write(const std::string& path, const std::string& bytes, unsigned mode) const
{
    fs::create_directories(fs::path(path).parent_path());
    WriteAll(path, bytes);
    ::chmod(path.c_str(), mode);
}

void SteamLayout::Libraries(const std::string& steam, std::initializer_list<std::string> written) const
{
    std::string text = "\"libraryfolders\"\n{\n";
    int n = 0;
    for (const std::string& p : written)
        text += "\t\"" + std::to_string(n++) + "\"\n\t{\n\t\t\"path\"\t\t\"" + p +
                "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"4711\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";
    Write(steam + "/steamapps/libraryfolders.vdf", text + "}\n");
}

void SteamLayout::Manifest(const std::string& lib, const std::string& id, const std::string& dir) const
{
    Write(lib + "/steamapps/appmanifest_" + id + ".acf",
          "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"" + dir +
              "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + dir +
              "\"\n\t\"LastUpdated\"\t\t\"1700000000\"\n}\n");
}

std::string SteamLayout::Game(const std::string& lib, const std::string& id, const std::string& dir) const
{
    Manifest(lib, id, dir);
    return Install(lib + "/steamapps/common/" + dir);
}

std::string SteamLayout::Neighbour(const std::string& lib, const std::string& id) const
{
    Manifest(lib, id, "Neighbour Game");
    Write(lib + "/steamapps/common/Neighbour Game/neighbour.exe", "MZ");
    return Compat(lib, id);
}

std::string SteamLayout::Install(const std::string& dir) const
{
    Write(dir + "/quel.exe", "MZ");
    Write(dir + "/ZEM Setup.ini", "[Wine]\r\nPrefix=\r\n");
    return dir;
}

std::string SteamLayout::Compat(const std::string& lib, const std::string& id, std::time_t lock,
                                std::string_view keys) const
{
    const std::string dir = lib + "/steamapps/compatdata/" + id;
    MakeFakePrefix(dir + "/pfx", {.keys = keys});
    if (lock) {
        Write(dir + "/pfx.lock", "");
        const timeval times[2] = {{lock, 0}, {lock, 0}};
        ::utimes((dir + "/pfx.lock").c_str(), times);
    }
    return dir + "/pfx";
}

std::string SteamLayout::Proton(const std::string& dir, const char* sub, const std::string& wineScript) const
{
    const std::string wine = dir + "/" + sub + "/bin/wine";
    Write(wine, wineScript, 0755);
    Write(dir + "/proton", "#!/usr/bin/env python3\n", 0755);
    return wine;
}

void SteamLayout::ConfigInfo(const std::string& pfx, const std::string& fontsWritten) const
{
    // The third line is the build's fakedlls folder: the fonts folder's
    // "share/fonts/" replaced by "lib/wine/fakedlls/".
    const std::string dist = fontsWritten.substr(0, fontsWritten.size() - std::string("share/fonts/").size());
    Write(pfx + "/../config_info", "9.0-203\n" + fontsWritten + "\n" + dist + "lib/wine/fakedlls/\n");
}

} // namespace zemtest
