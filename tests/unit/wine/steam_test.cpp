// The game as Steam installs it: Steam's records, written as Steam writes
// them, lead to the game's Proton prefix and build, before an unrelated
// ~/.wine and an unrelated wine on the PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_install.h"
#include "wine/launcher.h"
#include "wine/launcher_start.h"
#include "wine/wine.h"

namespace {

namespace fs = std::filesystem;
namespace w = wine;
using namespace std::string_literals;

constexpr const char* kFlatpak = ".var/app/com.valvesoftware.Steam";

void Write(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    zemtest::WriteAll(path, bytes);
    ::chmod(path.c_str(), mode);
}

void MakePrefix(const std::string& folder)
{
    fs::create_directories(folder + "/drive_c");
    Write(folder + "/system.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n");
}

// A player's home with a Steam layout built by a row, an unrelated ~/.wine
// and an unrelated wine first on the PATH.
class SteamHome {
public:
    SteamHome()
    {
        root_ = fs::canonical(tmp_.dir()).string();
        home_ = root_ + "/home";
        MakePrefix(home_ + "/.wine");
        Write(root_ + "/bin/wine", "#!/bin/sh\nexit 0\n", 0755);
    }

    const std::string& home() const { return home_; }
    const std::string& root() const { return root_; }
    std::string at(const std::string& rel) const { return home_ + "/" + rel; }
    w::Environment env() const { return {"", home_, "", "", "", root_ + "/bin:/usr/bin:/bin"}; }

    // libraryfolders.vdf of the Steam folder `steam` listing these paths as written.
    void Libraries(const std::string& steam, std::initializer_list<std::string> written) const
    {
        std::string text = "\"libraryfolders\"\n{\n";
        int n = 0;
        for (const std::string& p : written)
            text += "\t\"" + std::to_string(n++) + "\"\n\t{\n\t\t\"path\"\t\t\"" + p +
                    "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"4711\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";
        Write(steam + "/steamapps/libraryfolders.vdf", text + "}\n");
    }

    // The app's manifest and its installed folder (with quel.exe) in a library.
    std::string Game(const std::string& lib, const std::string& id, const std::string& dir = "Quellmark") const
    {
        Write(lib + "/steamapps/appmanifest_" + id + ".acf",
              "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"Quellmark\"\n"
              "\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + dir + "\"\n\t\"LastUpdated\"\t\t\"1700000000\"\n}\n");
        return Install(lib + "/steamapps/common/" + dir);
    }

    std::string Install(const std::string& dir) const
    {
        Write(dir + "/quel.exe", "MZ");
        Write(dir + "/ZEM Setup.ini", "[Wine]\r\nPrefix=\r\n");
        return dir;
    }

    // compatdata/<id> with a prefix, and its pfx.lock at the given time (0: none).
    std::string Compat(const std::string& lib, const std::string& id, time_t lock = 0) const
    {
        const std::string dir = lib + "/steamapps/compatdata/" + id;
        MakePrefix(dir + "/pfx");
        if (lock) {
            Write(dir + "/pfx.lock", "");
            const timeval times[2] = {{lock, 0}, {lock, 0}};
            ::utimes((dir + "/pfx.lock").c_str(), times);
        }
        return dir + "/pfx";
    }

    // A Proton folder; its wine.
    std::string Proton(const std::string& dir, const char* sub = "files") const
    {
        const std::string wine = dir + "/" + sub + "/bin/wine";
        Write(wine, "#!/bin/sh\nexit 0\n", 0755);
        Write(dir + "/proton", "#!/usr/bin/env python3\n", 0755);
        return wine;
    }

    // config_info as Proton writes it: the build's version, then its fonts folder.
    void ConfigInfo(const std::string& compat, const std::string& fontsWritten) const
    {
        Write(compat + "/../config_info", "9.0-203\n" + fontsWritten + "\n" + fontsWritten.substr(0, fontsWritten.size() - 12) +
                                              "lib/wine/fakedlls/\n");
    }

private:
    zemtest::TempDir tmp_;
    std::string root_;
    std::string home_;
};

std::string Le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// One shortcuts.vdf entry as Steam writes it; appid left out when 0.
std::string ShortcutEntry(const std::string& exe, const std::string& startDir, uint32_t appid)
{
    std::string e = "\x00"s + "0\x00"s;
    if (appid)
        e += "\x02" "appid\x00"s + Le32(appid);
    e += "\x01" "AppName\x00Quellmark\x00"s + "\x01" "Exe\x00"s + exe + "\x00"s + "\x01" "StartDir\x00"s + startDir +
         "\x00"s + "\x01" "icon\x00\x00"s + "\x01" "LaunchOptions\x00\x00"s + "\x02" "IsHidden\x00"s + Le32(0) +
         "\x02" "AllowOverlay\x00"s + Le32(1) + "\x00tags\x00\x08"s + "\x08"s;
    return e;
}

std::string ShortcutsFile(const std::string& entries)
{
    return "\x00shortcuts\x00"s + entries + "\x08\x08"s;
}

struct Found {
    std::string install;    // the game's folder
    std::string prefix;     // expected prefix
    std::string wine;       // expected wine program
    std::string wineName;   // expected build name
    w::Launcher launcher = w::Launcher::Steam;
    std::string id;
    std::string flatpak;    // expected Flatpak app
};

struct SteamCase {
    const char* name;
    std::function<Found(const SteamHome&)> build;
};

const SteamCase kLayouts[] = {
    {"Native",
     [](const SteamHome& h) {
         const std::string steam = h.at(".local/share/Steam");
         h.Libraries(steam, {steam});
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400", 1700000000);
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton 9.0");
         h.ConfigInfo(pfx, steam + "/steamapps/common/Proton 9.0/files/share/fonts/");
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::Steam, "2400", ""};
     }},
    {"DebianInstallationThroughSteamRootLink",
     [](const SteamHome& h) {
         const std::string steam = h.at(".steam/debian-installation");
         fs::create_directories(steam);
         fs::create_symlink(steam, h.at(".steam/root"));
         h.Libraries(steam, {h.at(".steam/root")});
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton - Experimental");
         h.ConfigInfo(pfx, h.at(".steam/root/steamapps/common/Proton - Experimental/files/share/fonts/"));
         return Found{game, pfx, wine, "Proton - Experimental", w::Launcher::Steam, "2400", ""};
     }},
    {"FlatpakWithSandboxPaths",
     [](const SteamHome& h) {
         // Inside the sandbox the app's folder is the home folder.
         const std::string steam = h.at(std::string(kFlatpak) + "/.local/share/Steam");
         const std::string lib = h.at(std::string(kFlatpak) + "/Games/SteamLibrary");
         fs::create_directories(lib + "/steamapps");
         h.Libraries(steam, {h.at(".local/share/Steam"), h.at("Games/SteamLibrary")});
         const std::string game = h.Game(lib, "2400");
         const std::string pfx = h.Compat(lib, "2400", 1700000000);
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton 8.0");
         h.ConfigInfo(pfx, h.at(".local/share/Steam/steamapps/common/Proton 8.0/files/share/fonts/"));
         return Found{game, pfx, wine, "Proton 8.0", w::Launcher::Steam, "2400", "com.valvesoftware.Steam"};
     }},
    {"FlatpakBesideANativeSteamWithTheSameFolderNames",
     [](const SteamHome& h) {
         // The native Steam's folders carry the names the sandbox writes.
         const std::string native = h.at(".local/share/Steam");
         h.Libraries(native, {native, h.at("Games/SteamLibrary")});
         fs::create_directories(h.at("Games/SteamLibrary/steamapps/common/Quellmark"));
         h.Compat(h.at("Games/SteamLibrary"), "2400", 1800000000);
         const std::string steam = h.at(std::string(kFlatpak) + "/.local/share/Steam");
         const std::string lib = h.at(std::string(kFlatpak) + "/Games/SteamLibrary");
         fs::create_directories(lib + "/steamapps");
         h.Libraries(steam, {h.at(".local/share/Steam"), h.at("Games/SteamLibrary")});
         const std::string game = h.Game(lib, "2400");
         const std::string pfx = h.Compat(lib, "2400", 1700000000);
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton 9.0");
         h.ConfigInfo(pfx, h.at(".local/share/Steam/steamapps/common/Proton 9.0/files/share/fonts/"));
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::Steam, "2400", "com.valvesoftware.Steam"};
     }},
    {"FlatpakOlderDataFolder",
     [](const SteamHome& h) {
         const std::string steam = h.at(std::string(kFlatpak) + "/data/Steam");
         h.Libraries(steam, {steam});
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton 7.0");
         h.ConfigInfo(pfx, steam + "/steamapps/common/Proton 7.0/files/share/fonts/");
         return Found{game, pfx, wine, "Proton 7.0", w::Launcher::Steam, "2400", "com.valvesoftware.Steam"};
     }},
    {"Snap",
     [](const SteamHome& h) {
         const std::string steam = h.at("snap/steam/common/.local/share/Steam");
         h.Libraries(steam, {steam});
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton 9.0");
         h.ConfigInfo(pfx, steam + "/steamapps/common/Proton 9.0/files/share/fonts/");
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::Steam, "2400", ""};
     }},
    {"SecondLibraryOlderProtonDist",
     [](const SteamHome& h) {
         const std::string steam = h.at(".local/share/Steam");
         const std::string lib = h.root() + "/mnt/games/SteamLibrary";
         fs::create_directories(lib + "/steamapps");
         h.Libraries(steam, {steam, lib});
         h.Game(steam, "10", "Other Game"); // another app, in the first library
         const std::string game = h.Game(lib, "2400");
         const std::string pfx = h.Compat(lib, "2400");
         const std::string wine = h.Proton(lib + "/steamapps/common/Proton 3.16", "dist");
         h.ConfigInfo(pfx, lib + "/steamapps/common/Proton 3.16/dist/share/fonts/");
         return Found{game, pfx, wine, "Proton 3.16", w::Launcher::Steam, "2400", ""};
     }},
    {"CompatdataInAnotherLibraryUsedLast",
     [](const SteamHome& h) {
         const std::string steam = h.at(".local/share/Steam");
         const std::string lib = h.root() + "/mnt/games/SteamLibrary";
         const std::string third = h.root() + "/mnt/fast/SteamLibrary";
         fs::create_directories(lib + "/steamapps");
         fs::create_directories(third + "/steamapps");
         h.Libraries(steam, {steam, lib, third});
         const std::string game = h.Game(lib, "2400");
         h.Compat(steam, "2400", 1600000000); // used before
         const std::string pfx = h.Compat(third, "2400", 1700000000);
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton 9.0");
         h.ConfigInfo(pfx, steam + "/steamapps/common/Proton 9.0/files/share/fonts/");
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::Steam, "2400", ""};
     }},
    {"ToolMappingToCompatibilityTool",
     [](const SteamHome& h) {
         const std::string steam = h.at(".local/share/Steam");
         h.Libraries(steam, {steam});
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         const std::string tool = steam + "/compatibilitytools.d/GE-Proton9-20";
         const std::string wine = h.Proton(tool);
         Write(tool + "/compatibilitytool.vdf",
               "\"compatibilitytools\"\n{\n  \"compat_tools\"\n  {\n    \"GE-Proton9-20\" // Internal name of this tool\n"
               "    {\n      \"install_path\" \".\"\n      \"display_name\" \"GE-Proton 9-20\"\n"
               "      \"from_oslist\"  \"windows\"\n      \"to_oslist\"    \"linux\"\n    }\n  }\n}\n");
         Write(steam + "/config/config.vdf",
               "\"InstallConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n\t\t\t{\n"
               "\t\t\t\t\"CompatToolMapping\"\n\t\t\t\t{\n\t\t\t\t\t\"0\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\"\t\t\"proton_9\"\n"
               "\t\t\t\t\t}\n\t\t\t\t\t\"2400\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\"\t\t\"GE-Proton9-20\"\n"
               "\t\t\t\t\t\t\"config\"\t\t\"\"\n\t\t\t\t\t\t\"priority\"\t\t\"250\"\n\t\t\t\t\t}\n\t\t\t\t}\n"
               "\t\t\t}\n\t\t}\n\t}\n}\n");
         return Found{game, pfx, wine, "GE-Proton 9-20", w::Launcher::Steam, "2400", ""};
     }},
    {"NonSteamGameWithStoredAppId",
     [](const SteamHome& h) {
         const std::string steam = h.at(".local/share/Steam");
         h.Libraries(steam, {steam});
         const std::string game = h.Install(h.at("Games/Quellmark"));
         Write(steam + "/userdata/12345/config/shortcuts.vdf",
               ShortcutsFile(ShortcutEntry("\"" + game + "/quel.exe\"", "\"" + game + "/\"", 0xC0FFEE01)));
         const std::string pfx = h.Compat(steam, "3237998081");
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton 9.0");
         h.ConfigInfo(pfx, steam + "/steamapps/common/Proton 9.0/files/share/fonts/");
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::SteamShortcut, "3237998081", ""};
     }},
    {"NonSteamGameWithoutAppIdStartedThroughAScript",
     [](const SteamHome& h) {
         const std::string steam = h.at(".local/share/Steam");
         h.Libraries(steam, {steam});
         const std::string game = h.Install(h.at("Games/Quellmark"));
         // Steam's id: crc32 of Exe (as stored, quoted) and AppName, top bit set.
         Write(steam + "/userdata/12345/config/shortcuts.vdf",
               ShortcutsFile(ShortcutEntry("\"/elsewhere/start.sh\"", "\"" + h.at("Games/other") + "\"", 7) +
                             ShortcutEntry("\"/opt/quellmark/start.sh\"", "\"" + game + "\"", 0)));
         const std::string pfx = h.Compat(steam, "4108032510");
         const std::string wine = h.Proton(steam + "/steamapps/common/Proton 9.0");
         h.ConfigInfo(pfx, steam + "/steamapps/common/Proton 9.0/files/share/fonts/");
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::SteamShortcut, "4108032510", ""};
     }},
};

class SteamLayouts : public ::testing::TestWithParam<SteamCase> {};

TEST_P(SteamLayouts, FindTheGamesPrefixAndBuildNotTheDecoys)
{
    SteamHome h;
    const Found f = GetParam().build(h);
    const w::GameWine g = w::ForInstallation(f.install, f.install + "/ZEM Setup.ini", h.env());
    std::string ignored;
    for (const auto& i : g.ignored)
        ignored += i.what + ": " + i.why + "\n";
    ASSERT_TRUE(g.launcher) << ignored;
    EXPECT_EQ(g.launcher->launcher, f.launcher);
    EXPECT_EQ(g.launcher->id, f.id);
    EXPECT_EQ(g.launcher->flatpakApp, f.flatpak);
    EXPECT_EQ(g.launcher->wineName, f.wineName);
    EXPECT_EQ(g.prefix.folder, f.prefix) << ignored;
    EXPECT_EQ(g.prefix.source, w::Source::Launcher);
    EXPECT_EQ(g.wineProgram, f.wine);
    EXPECT_EQ(ignored, "");
}

INSTANTIATE_TEST_SUITE_P(Table, SteamLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- files and prefixes that cannot be used ----

std::string IgnoredText(const w::GameWine& g)
{
    std::string out;
    for (const auto& i : g.ignored)
        out += i.what + ": " + i.why + "\n";
    return out;
}

struct BrokenCase {
    const char* name;
    // Builds the layout around a native Steam with the game as app 2400;
    // returns the file or folder that must be named.
    std::function<std::string(const SteamHome&, const std::string& steam)> spoil;
    const char* why;       // part of the reason given
    bool steamFindsGame;   // the launcher is still known
    const char* prefix;    // expected prefix: "pfx" Steam's, "none", "home" ~/.wine
    const char* who = "Steam (id 2400)"; // as a refused write names the launcher
};

const BrokenCase kBroken[] = {
    {"TruncatedManifestOfAnotherApp",
     [](const SteamHome&, const std::string& steam) {
         Write(steam + "/steamapps/appmanifest_10.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"10\"\n\t\"instal");
         return steam + "/steamapps/appmanifest_10.acf";
     },
     "malformed", true, "pfx"},
    {"TruncatedManifestOfTheGameItself",
     [](const SteamHome&, const std::string& steam) {
         Write(steam + "/steamapps/appmanifest_2400.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"2400\"\n\t\"instal");
         return steam + "/steamapps/appmanifest_2400.acf";
     },
     "malformed", true, "none", "Steam"},
    {"GarbageLibraryFolders",
     [](const SteamHome&, const std::string& steam) {
         Write(steam + "/steamapps/libraryfolders.vdf", "\x7f" "ELF\x02\x01\x01}}}{\"");
         return steam + "/steamapps/libraryfolders.vdf";
     },
     "malformed", true, "pfx"},
    {"GarbageConfigInfo",
     [](const SteamHome&, const std::string& steam) {
         Write(steam + "/steamapps/compatdata/2400/config_info", "\x01\x02 not a path\n/nowhere/files/share/fonts/\n");
         return steam + "/steamapps/compatdata/2400/config_info";
     },
     "names no Proton build", true, "pfx"},
    {"ShortcutsCutMidEntry",
     [](const SteamHome& h, const std::string& steam) {
         fs::remove(steam + "/steamapps/appmanifest_2400.acf");
         const std::string file = ShortcutsFile(ShortcutEntry("\"" + h.at("x") + "\"", "\"\"", 5));
         Write(steam + "/userdata/1/config/shortcuts.vdf", file.substr(0, file.size() / 2));
         return steam + "/userdata/1/config/shortcuts.vdf";
     },
     "malformed", false, "home"},
    {"NoPrefixYet",
     [](const SteamHome&, const std::string& steam) {
         fs::remove_all(steam + "/steamapps/compatdata");
         return steam + "/steamapps/compatdata/2400/pfx";
     },
     "missing", true, "none"},
    {"PrefixWithoutSystemReg",
     [](const SteamHome&, const std::string& steam) {
         fs::remove(steam + "/steamapps/compatdata/2400/pfx/system.reg");
         return steam + "/steamapps/compatdata/2400/pfx";
     },
     "no system.reg", true, "none"},
    // A pipe in a record's place is named, never waited on: another user may
    // put one in a shared library (read before the game's own manifest).
    {"PipeAsAnotherAppsManifest",
     [](const SteamHome&, const std::string& steam) {
         const std::string file = steam + "/steamapps/appmanifest_10.acf";
         EXPECT_EQ(::mkfifo(file.c_str(), 0666), 0);
         return file;
     },
     "not a regular file", true, "pfx"},
    {"PipeAsLibraryFolders",
     [](const SteamHome&, const std::string& steam) {
         const std::string file = steam + "/steamapps/libraryfolders.vdf";
         fs::remove(file);
         EXPECT_EQ(::mkfifo(file.c_str(), 0666), 0);
         return file;
     },
     "not a regular file", true, "pfx"},
    {"PipeAsConfigInfo",
     [](const SteamHome&, const std::string& steam) {
         const std::string file = steam + "/steamapps/compatdata/2400/config_info";
         fs::remove(file);
         EXPECT_EQ(::mkfifo(file.c_str(), 0666), 0);
         return file;
     },
     "not a regular file", true, "pfx"},
    // The game's own manifest unusable: Steam runs the game, by an id not known.
    {"NulInTheGamesInstallDir",
     [](const SteamHome&, const std::string& steam) {
         Write(steam + "/steamapps/appmanifest_2400.acf",
               "\"AppState\"\n{\n\t\"appid\"\t\t\"2400\"\n\t\"installdir\"\t\t\"Quellmark\0x\"\n}\n"s);
         return steam + "/steamapps/appmanifest_2400.acf";
     },
     "malformed", true, "none", "Steam"},
    {"HugeSparseManifestOfTheGame",
     [](const SteamHome&, const std::string& steam) {
         const std::string file = steam + "/steamapps/appmanifest_2400.acf";
         EXPECT_EQ(::truncate(file.c_str(), off_t{3} << 30), 0);
         return file;
     },
     "too large", true, "none", "Steam"},
    {"PrefixWritableByOthers",
     [](const SteamHome&, const std::string& steam) {
         ::chmod((steam + "/steamapps/compatdata/2400/pfx").c_str(), 0777);
         return steam + "/steamapps/compatdata/2400/pfx";
     },
     "writable by others", true, "none"},
};

class SteamBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(SteamBroken, IsSkippedAndNamedNeverGuessed)
{
    const BrokenCase& c = GetParam();
    SteamHome h;
    const std::string steam = h.at(".local/share/Steam");
    h.Libraries(steam, {steam});
    const std::string game = h.Game(steam, "2400");
    const std::string pfx = h.Compat(steam, "2400");
    h.Proton(steam + "/steamapps/common/Proton 9.0");
    h.ConfigInfo(pfx, steam + "/steamapps/common/Proton 9.0/files/share/fonts/");
    const std::string named = c.spoil(h, steam);

    const w::GameWine g = w::ForInstallation(game, game + "/ZEM Setup.ini", h.env());
    const std::string ignored = IgnoredText(g);
    EXPECT_NE(ignored.find(named + ": "), std::string::npos) << ignored;
    EXPECT_NE(ignored.find(c.why), std::string::npos) << ignored;
    EXPECT_EQ(bool(g.launcher), c.steamFindsGame);
    const std::string expected = std::string(c.prefix) == "pfx" ? pfx : std::string(c.prefix) == "home" ? h.at(".wine") : "";
    EXPECT_EQ(g.prefix.folder, expected) << ignored;
    if (g.launcher) {
        // The build is Proton's or none, never the PATH's.
        EXPECT_NE(g.wineProgram, h.root() + "/bin/wine");
    }
    if (g.launcher && !g.hasPrefix()) {
        // Nothing goes to ~/.wine or anywhere else: the write says why.
        const std::string before = zemtest::ReadAll(h.at(".wine/system.reg"));
        const auto error = w::WriteMachineValue(g, "Software\\Palimor Interactive\\Quellmark", "Swearing Off",
                                                {platform::RegDword, std::string("\1\0\0\0", 4)});
        ASSERT_TRUE(error);
        EXPECT_NE(error->reason().find(std::string(c.who) + " runs this game, but its Wine prefix cannot be used"),
                  std::string::npos)
            << error->reason();
        EXPECT_NE(error->reason().find(c.why), std::string::npos) << error->reason();
        EXPECT_EQ(zemtest::ReadAll(h.at(".wine/system.reg")), before);
        EXPECT_FALSE(w::ReadMachineValue(g, "Software\\Palimor Interactive\\Quellmark", "Swearing Off"));
    }
    if (g.launcher && g.launcher->id.empty()) {
        // No app id: no "steam -applaunch ''", and no start elsewhere.
        Write(h.root() + "/bin/steam", "#!/bin/sh\nexit 0\n", 0755);
        const w::GameStartPlan plan = w::PlanWindowsStart(g, game + "/quel.exe", {"+map", "x"}, game, h.env());
        EXPECT_TRUE(plan.program.program.empty()) << plan.program.program;
        EXPECT_NE(plan.refused.find("Steam runs this game, but its Wine prefix cannot be used ("), std::string::npos)
            << plan.refused;
        EXPECT_NE(plan.refused.find("app manifests cannot all be read (" + named + ": "), std::string::npos)
            << plan.refused;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SteamBroken, ::testing::ValuesIn(kBroken),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- prefixes of others planted above the installation ----

struct PlantedCase {
    const char* name;
    const char* where; // "above" the installation, "WINEPREFIX", "~/.wine"
    int owner;  // given to this user (-1: the player's); needs root
    int group;  // given to this group (-1: unchanged); needs root
    mode_t mode;
    const char* why;
};

const PlantedCase kPlanted[] = {
    {"WritableByEveryone", "above", -1, -1, 0777, "writable by others"},
    {"GroupWritableForAGroupOfOthers", "above", -1, 100, 0775, "writable by others"},
    {"AnotherUsersPrefix", "above", 65534, 65534, 0755, "owned by another user"},
    {"WinePrefixWritableByEveryone", "WINEPREFIX", -1, -1, 0777, "writable by others"},
    {"AnotherUsersWinePrefix", "WINEPREFIX", 65534, 65534, 0755, "owned by another user"},
    {"HomeWineOfAnotherUser", "~/.wine", 65534, 65534, 0755, "owned by another user"},
};

class PlantedPrefix : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedPrefix, IsSkippedAndNamed)
{
    const PlantedCase& c = GetParam();
    if ((c.owner >= 0 || c.group >= 0) && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user or group needs root";
    SteamHome h;
    const std::string where = c.where;
    w::Environment env = h.env();
    std::string planted = h.root() + "/shared";
    std::string game = h.Install(h.root() + "/games/Quellmark");
    if (where == "above") {
        MakePrefix(planted);
        game = h.Install(planted + "/drive_c/Games/Quellmark");
    } else if (where == "WINEPREFIX") {
        MakePrefix(planted);
        env.winePrefix = planted;
    } else {
        planted = h.at(".wine");
    }
    if (c.owner >= 0 || c.group >= 0) {
        for (const std::string& p : {planted, planted + "/system.reg"}) {
            ASSERT_EQ(::chown(p.c_str(), c.owner >= 0 ? static_cast<uid_t>(c.owner) : ::geteuid(),
                              c.group >= 0 ? static_cast<gid_t>(c.group) : ::getegid()),
                      0);
        }
    }
    ::chmod(planted.c_str(), c.mode);

    const w::GameWine g = w::ForInstallation(game, game + "/ZEM Setup.ini", env);
    EXPECT_EQ(IgnoredText(g), planted + ": " + c.why + "\n");
    // The player's own ~/.wine is next; none when that is the planted one.
    EXPECT_EQ(g.prefix.folder, where == "~/.wine" ? "" : h.at(".wine"));
    EXPECT_EQ(g.prefix.source, where == "~/.wine" ? w::Source::None : w::Source::HomeWine);
    EXPECT_FALSE(g.launcher);
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedPrefix, ::testing::ValuesIn(kPlanted),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
