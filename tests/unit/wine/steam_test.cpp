// The game as Steam installs it: Steam's records, written as Steam writes
// them, lead to the game's Proton prefix and build, before an unrelated
// ~/.wine and an unrelated wine on the PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "support/fake_prefix.h"
#include "support/steam_layout.h"
#include "support/steam_shortcuts.h"
#include "support/temp_install.h"
#include "wine/launchers/table.h"
#include "wine/start.h"
#include "wine/wine.h"

namespace {

namespace fs = std::filesystem;
namespace w = wine;
using namespace std::string_literals;
using zemtest::Le32;
using zemtest::ShortcutsFile;

constexpr const char* kFlatpak = ".var/app/com.valvesoftware.Steam";
// Steam's own Proton 9.0, below a Steam folder or library.
constexpr const char* kProton9 = "/steamapps/common/Proton 9.0";

void Write(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    zemtest::WriteAll(path, bytes);
    ::chmod(path.c_str(), mode);
}

// A player's home with a Steam layout built by a row, an unrelated ~/.wine
// and an unrelated wine first on the PATH.
class SteamHome : public zemtest::SteamLayout {
public:
    SteamHome()
    {
        zemtest::MakeFakePrefix(at(".wine"));
        OnPath("wine");
    }

    w::Environment env() const { return {"", home(), "", "", "", root() + "/bin:/usr/bin:/bin", ""}; }

    // A program that does nothing, on the PATH as `name`; its path.
    std::string OnPath(const std::string& name, mode_t mode = 0755) const
    {
        const std::string program = root() + "/bin/" + name;
        Write(program, "#!/bin/sh\nexit 0\n", mode);
        return program;
    }
    // A Steam folder at `rel` below the home whose one library is itself; the folder.
    std::string SteamAt(const std::string& rel = ".local/share/Steam") const
    {
        const std::string steam = at(rel);
        Libraries(steam, {steam});
        return steam;
    }
    // The Proton build in `dir` as the one that ran the prefix `pfx` last,
    // config_info naming the build as `written` (by default as `dir`); its wine.
    std::string RanBy(const std::string& pfx, const std::string& dir, const std::string& written = "") const
    {
        const std::string wine = Proton(dir);
        ConfigInfo(pfx, (written.empty() ? dir : written) + "/files/share/fonts/");
        return wine;
    }
};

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

// config.vdf mapping app 2400 to the tool `appEntry` and every other game to
// `defaultTool` (each left out when empty).
std::string ToolMapping(const std::string& appEntry, const std::string& defaultTool)
{
    std::string text = "\"InstallConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n\t\t\t{\n"
                       "\t\t\t\t\"CompatToolMapping\"\n\t\t\t\t{\n";
    if (!defaultTool.empty())
        text += "\t\t\t\t\t\"0\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\"\t\t\"" + defaultTool + "\"\n\t\t\t\t\t}\n";
    if (!appEntry.empty())
        text += "\t\t\t\t\t\"2400\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\"\t\t\"" + appEntry +
                "\"\n\t\t\t\t\t\t\"config\"\t\t\"\"\n\t\t\t\t\t\t\"priority\"\t\t\"250\"\n\t\t\t\t\t}\n";
    return text + "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
}

// What must be found; unless a row says otherwise, the game is app 2400 of
// a Steam outside Flatpak, run by Proton 9.0.
struct Found {
    std::string install;    // the game's folder
    std::string prefix;     // expected prefix
    std::string wine;       // expected wine program
    std::string wineName = "Proton 9.0"; // expected build name
    w::Launcher launcher = w::Launcher::Steam;
    std::string id = "2400";
    std::string flatpak = ""; // expected Flatpak app
};

struct SteamCase {
    const char* name;
    std::function<Found(const SteamHome&)> build;
};

const SteamCase kLayouts[] = {
    {"Native",
     [](const SteamHome& h) {
         const std::string steam = h.SteamAt();
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400", 1700000000);
         return Found{game, pfx, h.RanBy(pfx, steam + kProton9)};
     }},
    {"AnotherGameBeforeItInTheSameLibrary",
     [](const SteamHome& h) {
         // Its manifest is read first; only the game's own names the game's folder.
         const std::string steam = h.SteamAt();
         h.Neighbour(steam);
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         return Found{game, pfx, h.RanBy(pfx, steam + kProton9)};
     }},
    {"DebianInstallationThroughSteamRootLink",
     [](const SteamHome& h) {
         const std::string steam = h.at(".steam/debian-installation");
         fs::create_directories(steam);
         fs::create_symlink(steam, h.at(".steam/root"));
         h.Libraries(steam, {h.at(".steam/root")});
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         const std::string wine = h.RanBy(pfx, steam + "/steamapps/common/Proton - Experimental",
                                          h.at(".steam/root/steamapps/common/Proton - Experimental"));
         return Found{game, pfx, wine, "Proton - Experimental"};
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
         const std::string wine = h.RanBy(pfx, steam + "/steamapps/common/Proton 8.0",
                                          h.at(".local/share/Steam/steamapps/common/Proton 8.0"));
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
         const std::string wine = h.RanBy(pfx, steam + kProton9, h.at(".local/share/Steam") + kProton9);
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::Steam, "2400", "com.valvesoftware.Steam"};
     }},
    {"FlatpakOlderDataFolder",
     [](const SteamHome& h) {
         const std::string steam = h.SteamAt(std::string(kFlatpak) + "/data/Steam");
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         const std::string wine = h.RanBy(pfx, steam + "/steamapps/common/Proton 7.0");
         return Found{game, pfx, wine, "Proton 7.0", w::Launcher::Steam, "2400", "com.valvesoftware.Steam"};
     }},
    {"Snap",
     [](const SteamHome& h) {
         const std::string steam = h.SteamAt("snap/steam/common/.local/share/Steam");
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         return Found{game, pfx, h.RanBy(pfx, steam + kProton9)};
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
         return Found{game, pfx, wine, "Proton 3.16"};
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
         return Found{game, pfx, h.RanBy(pfx, steam + kProton9)};
     }},
    {"ToolMappingToCompatibilityTool",
     [](const SteamHome& h) {
         const std::string steam = h.SteamAt();
         const std::string game = h.Game(steam, "2400");
         const std::string pfx = h.Compat(steam, "2400");
         const std::string tool = steam + "/compatibilitytools.d/GE-Proton9-20";
         const std::string wine = h.Proton(tool);
         Write(tool + "/compatibilitytool.vdf",
               "\"compatibilitytools\"\n{\n  \"compat_tools\"\n  {\n    \"GE-Proton9-20\" // Internal name of this tool\n"
               "    {\n      \"install_path\" \".\"\n      \"display_name\" \"GE-Proton 9-20\"\n"
               "      \"from_oslist\"  \"windows\"\n      \"to_oslist\"    \"linux\"\n    }\n  }\n}\n");
         Write(steam + "/config/config.vdf", ToolMapping("GE-Proton9-20", "proton_9"));
         return Found{game, pfx, wine, "GE-Proton 9-20"};
     }},
    {"NonSteamGameWithStoredAppId",
     [](const SteamHome& h) {
         const std::string steam = h.SteamAt();
         const std::string game = h.Install(h.at("Games/Quellmark"));
         Write(steam + "/userdata/12345/config/shortcuts.vdf",
               ShortcutsFile(ShortcutEntry("\"" + game + "/quel.exe\"", "\"" + game + "/\"", 0xC0FFEE01)));
         const std::string pfx = h.Compat(steam, "3237998081");
         const std::string wine = h.RanBy(pfx, steam + kProton9);
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::SteamShortcut, "3237998081"};
     }},
    {"NonSteamGameWithoutAppIdStartedThroughAScript",
     [](const SteamHome& h) {
         const std::string steam = h.SteamAt();
         const std::string game = h.Install(h.at("Games/Quellmark"));
         // Steam's id: crc32 of Exe (as stored, quoted) and AppName, top bit set.
         Write(steam + "/userdata/12345/config/shortcuts.vdf",
               ShortcutsFile(ShortcutEntry("\"/elsewhere/start.sh\"", "\"" + h.at("Games/other") + "\"", 7) +
                             ShortcutEntry("\"/opt/quellmark/start.sh\"", "\"" + game + "\"", 0)));
         const std::string pfx = h.Compat(steam, "4108032510");
         const std::string wine = h.RanBy(pfx, steam + kProton9);
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::SteamShortcut, "4108032510"};
     }},
    {"LibraryCarriedOverFromWindowsSpellsSteamApps",
     [](const SteamHome& h) {
         // A library on a shared NTFS drive, first made by Steam on Windows.
         const std::string steam = h.at(".local/share/Steam");
         const std::string lib = h.root() + "/mnt/windows/SteamLibrary";
         h.Libraries(steam, {steam, lib});
         Write(lib + "/SteamApps/appmanifest_2400.acf",
               "\"AppState\"\n{\n\t\"appid\"\t\t\"2400\"\n\t\"installdir\"\t\t\"Quellmark\"\n}\n");
         const std::string game = h.Install(lib + "/SteamApps/common/Quellmark");
         const std::string pfx = lib + "/SteamApps/compatdata/2400/pfx";
         zemtest::MakeFakePrefix(pfx);
         return Found{game, pfx, h.RanBy(pfx, steam + kProton9)};
     }},
    {"ManifestInstallDirInOtherLetterCase",
     [](const SteamHome& h) {
         const std::string steam = h.SteamAt();
         h.Game(steam, "2400", "Quellmark");
         // The manifest spells the folder in lower case; Steam finds it all the same.
         Write(steam + "/steamapps/appmanifest_2400.acf",
               "\"AppState\"\n{\n\t\"appid\"\t\t\"2400\"\n\t\"installdir\"\t\t\"quellmark\"\n}\n");
         const std::string game = steam + "/steamapps/common/Quellmark";
         const std::string pfx = h.Compat(steam, "2400");
         return Found{game, pfx, h.RanBy(pfx, steam + kProton9)};
     }},
    {"TwoAccountsTheLoggedInOnesShortcutDecides",
     [](const SteamHome& h) {
         // Two people share the PC, each with Quellmark as a non-Steam game
         // in a prefix of their own; the one logged in last is 76561197960267730
         // (userdata 2002), whose folder comes second by name.
         const std::string steam = h.SteamAt();
         const std::string game = h.Install(h.at("Games/Quellmark"));
         Write(steam + "/config/loginusers.vdf",
               "\"users\"\n{\n\t\"76561197960266729\"\n\t{\n\t\t\"AccountName\"\t\t\"ann\"\n"
               "\t\t\"MostRecent\"\t\t\"0\"\n\t\t\"Timestamp\"\t\t\"1700000000\"\n\t}\n"
               "\t\"76561197960267730\"\n\t{\n\t\t\"AccountName\"\t\t\"ben\"\n"
               "\t\t\"MostRecent\"\t\t\"1\"\n\t\t\"Timestamp\"\t\t\"1600000000\"\n\t}\n}\n");
         Write(steam + "/userdata/1001/config/shortcuts.vdf",
               ShortcutsFile(ShortcutEntry("\"" + game + "/quel.exe\"", "\"" + game + "/\"", 0xC0000001)));
         Write(steam + "/userdata/2002/config/shortcuts.vdf",
               ShortcutsFile(ShortcutEntry("\"" + game + "/quel.exe\"", "\"" + game + "/\"", 0xC0000002)));
         h.Compat(steam, "3221225473");
         const std::string pfx = h.Compat(steam, "3221225474");
         const std::string wine = h.RanBy(pfx, steam + kProton9);
         return Found{game, pfx, wine, "Proton 9.0", w::Launcher::SteamShortcut, "3221225474"};
     }},
};

std::string IgnoredText(const w::GameWine& g)
{
    std::string out;
    for (const auto& i : g.ignored)
        out += i.what + ": " + i.why + "\n";
    return out;
}

class SteamLayouts : public ::testing::TestWithParam<SteamCase> {};

TEST_P(SteamLayouts, FindTheGamesPrefixAndBuildNotTheDecoys)
{
    SteamHome h;
    const Found f = GetParam().build(h);
    const w::GameWine g = w::ForInstallation(f.install, f.install + "/ZEM Setup.ini", h.env());
    const std::string ignored = IgnoredText(g);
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

// A named pipe in the place of the record `file`; the file.
std::string PipeAt(const std::string& file)
{
    fs::remove(file);
    EXPECT_EQ(::mkfifo(file.c_str(), 0666), 0);
    return file;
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
     [](const SteamHome&, const std::string& steam) { return PipeAt(steam + "/steamapps/appmanifest_10.acf"); },
     "not a regular file", true, "pfx"},
    {"PipeAsLibraryFolders",
     [](const SteamHome&, const std::string& steam) { return PipeAt(steam + "/steamapps/libraryfolders.vdf"); },
     "not a regular file", true, "pfx"},
    {"PipeAsConfigInfo",
     [](const SteamHome&, const std::string& steam) {
         return PipeAt(steam + "/steamapps/compatdata/2400/config_info");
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

// The game as app 2400 of a Steam outside Flatpak, in a prefix of its own;
// which build ran it is each test's to say.
template <class Case>
class SteamGame : public ::testing::TestWithParam<Case> {
protected:
    SteamHome h;
    const std::string steam = h.SteamAt();
    const std::string game = h.Game(steam, "2400");
    const std::string pfx = h.Compat(steam, "2400");
};

class SteamBroken : public SteamGame<BrokenCase> {};

TEST_P(SteamBroken, IsSkippedAndNamedNeverGuessed)
{
    const BrokenCase& c = GetParam();
    h.RanBy(pfx, steam + kProton9);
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
        h.OnPath("steam");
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
        zemtest::MakeFakePrefix(planted);
        game = h.Install(planted + "/drive_c/Games/Quellmark");
    } else if (where == "WINEPREFIX") {
        zemtest::MakeFakePrefix(planted);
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

// ---- the build that runs the prefix now, and the one the next start uses ----

std::string Le64(uint64_t v)
{
    return Le32(static_cast<uint32_t>(v)) + Le32(static_cast<uint32_t>(v >> 32));
}

// Binary KeyValues as appinfo.vdf holds them: in version 29 each key is a
// 32-bit index into the file's key table, before that a NUL-ended text.
struct AppInfoTree {
    bool indexed = false;
    std::vector<std::string> keys;
    std::string Key(const std::string& k)
    {
        if (!indexed)
            return k + "\x00"s;
        auto at = std::find(keys.begin(), keys.end(), k);
        if (at == keys.end())
            at = keys.insert(keys.end(), k);
        return Le32(static_cast<uint32_t>(at - keys.begin()));
    }
    std::string Text(const std::string& k, const std::string& v) { return "\x01"s + Key(k) + v + "\x00"s; }
    std::string Int(const std::string& k, uint32_t v) { return "\x02"s + Key(k) + Le32(v); }
    std::string Block(const std::string& k, const std::string& body) { return "\x00"s + Key(k) + body + "\x08"s; }
};

// appinfo.vdf of the given version (28 or 29) with an unrelated app first
// and then Steam's table of its own tools, which maps toolName (and its
// alias) to app toolApp.
std::string AppInfoFile(int version, const std::string& toolName, const std::string& alias, uint32_t toolApp)
{
    AppInfoTree t;
    t.indexed = version == 29;
    const std::string other =
        t.Block("appinfo", t.Int("appid", 10) + t.Block("common", t.Text("name", "Counter-Strike") +
                                                                      t.Text("type", "Game"))) + "\x08"s;
    const std::string tools =
        t.Block("appinfo",
                t.Int("appid", 891390) + t.Block("common", t.Text("name", "SteamPlay 2.0 Manifests")) +
                    t.Block("extended",
                            t.Block("compat_tools",
                                    t.Block("proton_8", t.Text("appid", "2348590") + t.Text("display_name", "Proton 8.0")) +
                                        t.Block(toolName, t.Text("appid", std::to_string(toolApp)) +
                                                              t.Text("aliases", alias) +
                                                              t.Text("display_name", "Proton 9.0") +
                                                              t.Text("from_oslist", "windows") +
                                                              t.Text("to_oslist", "linux"))))) +
        "\x08"s;
    const auto entry = [](uint32_t id, const std::string& tree) {
        return Le32(id) + Le32(static_cast<uint32_t>(60 + tree.size())) + Le32(2) + Le32(1700000000) + Le64(0) +
               std::string(20, '\x11') + Le32(24000000) + std::string(20, '\x22') + tree;
    };
    std::string body = entry(10, other) + entry(891390, tools) + Le32(0);
    if (version == 28)
        return Le32(0x07564428) + Le32(1) + body;
    std::string table = Le32(static_cast<uint32_t>(t.keys.size()));
    for (const std::string& k : t.keys)
        table += k + "\x00"s;
    return Le32(0x07564429) + Le32(1) + Le64(16 + body.size()) + body + table;
}

struct NextBuildCase {
    const char* name;
    // Builds the tools around app 2400, whose prefix Proton 9.0 ran last;
    // returns the wine the next start uses and its name. May set the
    // extra tools folders.
    std::function<std::pair<std::string, std::string>(const SteamHome&, const std::string& steam, w::Environment&)>
        build;
};

// An official Proton installed as Steam installs it: its manifest and folder
// in a second library.
std::string OfficialProton(const SteamHome& h, const std::string& steam, const std::string& id)
{
    const std::string lib = h.root() + "/mnt/games/SteamLibrary";
    h.Libraries(steam, {steam, lib});
    Write(lib + "/steamapps/appmanifest_" + id + ".acf",
          "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"name\"\t\t\"Proton 9.0\"\n\t\"installdir\"\t\t\"Proton 9.0\"\n}\n");
    return h.Proton(lib + kProton9);
}

const NextBuildCase kNextBuilds[] = {
    {"SwitchedToAToolInAnExtraToolsFolder",
     [](const SteamHome& h, const std::string& steam, w::Environment& env) {
         const std::string tools = h.root() + "/opt/steam-tools";
         const std::string tool = tools + "/GE-Proton9-20";
         const std::string wine = h.Proton(tool);
         Write(tool + "/compatibilitytool.vdf",
               "\"compatibilitytools\"\n{\n  \"compat_tools\"\n  {\n    \"GE-Proton9-20\"\n    {\n"
               "      \"install_path\" \".\"\n      \"display_name\" \"GE-Proton 9-20\"\n    }\n  }\n}\n");
         env.steamExtraCompatToolsPaths = "relative/tools:" + tools;
         Write(steam + "/config/config.vdf", ToolMapping("GE-Proton9-20", "proton_9"));
         return std::make_pair(wine, std::string("GE-Proton 9-20"));
     }},
    {"OfficialNameThroughAppInfo29",
     [](const SteamHome& h, const std::string& steam, w::Environment&) {
         const std::string wine = OfficialProton(h, steam, "2805730");
         Write(steam + "/appcache/appinfo.vdf", AppInfoFile(29, "proton_9", "proton_9_beta", 2805730));
         Write(steam + "/config/config.vdf", ToolMapping("", "proton_9"));
         return std::make_pair(wine, std::string("Proton 9.0"));
     }},
    {"OfficialAliasThroughAppInfo28",
     [](const SteamHome& h, const std::string& steam, w::Environment&) {
         const std::string wine = OfficialProton(h, steam, "2805730");
         Write(steam + "/appcache/appinfo.vdf", AppInfoFile(28, "proton_9", "proton_9_beta", 2805730));
         Write(steam + "/config/config.vdf", ToolMapping("proton_9_beta", "proton_8"));
         return std::make_pair(wine, std::string("Proton 9.0"));
     }},
};

class NextStartBuild : public SteamGame<NextBuildCase> {};

// The player switched the game to another tool after its last run: a start
// uses the mapped build, a registry write next to a running server the one
// that runs it.
TEST_P(NextStartBuild, IsTheMappedOneWhileTheRunningOneStaysForItsServer)
{
    const std::string running = h.RanBy(pfx, h.root() + "/old/Proton 8.0");
    w::Environment env = h.env();
    const auto [next, nextName] = GetParam().build(h, steam, env);

    const w::GameWine g = w::ForInstallation(game, game + "/ZEM Setup.ini", env);
    ASSERT_TRUE(g.launcher);
    EXPECT_EQ(IgnoredText(g), "");
    EXPECT_EQ(g.prefix.folder, pfx);
    EXPECT_EQ(g.wineProgram, next);
    EXPECT_EQ(g.launcher->wineName, nextName);
    EXPECT_EQ(g.launcher->runningWineProgram, running);
    EXPECT_EQ(g.launcher->runningWineName, "Proton 8.0");
    EXPECT_EQ(g.serverWineProgram, running);

    // Once the old build is gone the next one is still found.
    fs::remove_all(h.root() + "/old");
    const w::GameWine after = w::ForInstallation(game, game + "/ZEM Setup.ini", env);
    EXPECT_EQ(after.wineProgram, next) << IgnoredText(after);
}

INSTANTIATE_TEST_SUITE_P(Table, NextStartBuild, ::testing::ValuesIn(kNextBuilds),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- builds named in records that another user can change ----

struct UntrustedBuildCase {
    const char* name;
    // Spoils the layout; returns the path that must be named.
    std::function<std::string(const std::string& compat, const std::string& proton)> spoil;
    const char* why;
};

const UntrustedBuildCase kUntrusted[] = {
    {"ConfigInfoFolderWritableByOthers",
     [](const std::string& compat, const std::string&) {
         ::chmod(compat.c_str(), 0777);
         return compat;
     },
     "writable by others"},
    {"ConfigInfoOfAnotherUser",
     [](const std::string& compat, const std::string&) {
         EXPECT_EQ(::chown((compat + "/config_info").c_str(), 65534, 65534), 0);
         return compat + "/config_info";
     },
     "owned by another user"},
    {"BuildOfAnotherUser",
     [](const std::string&, const std::string& proton) {
         for (const auto& e : fs::recursive_directory_iterator(proton))
             EXPECT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
         EXPECT_EQ(::chown(proton.c_str(), 65534, 65534), 0);
         return proton + "/files/bin/wine";
     },
     "owned by another user"},
    {"WineWritableByOthers",
     [](const std::string&, const std::string& proton) {
         ::chmod((proton + "/files/bin/wine").c_str(), 0777);
         return proton + "/files/bin/wine";
     },
     "writable by others"},
};

class UntrustedBuild : public SteamGame<UntrustedBuildCase> {};

TEST_P(UntrustedBuild, IsNeitherShownNorRun)
{
    const UntrustedBuildCase& c = GetParam();
    if (::geteuid() != 0 && std::string(c.why) == "owned by another user")
        GTEST_SKIP() << "giving a file to another user needs root";
    // Proton in a shared folder, as config_info names it.
    const std::string proton = h.root() + "/srv/shared/Proton 9.0";
    h.RanBy(pfx, proton);
    const std::string named = c.spoil(steam + "/steamapps/compatdata/2400", proton);

    const w::GameWine g = w::ForInstallation(game, game + "/ZEM Setup.ini", h.env());
    const std::string ignored = IgnoredText(g);
    EXPECT_NE(ignored.find(proton + ": this Proton build is not used: " + named + " is " + c.why), std::string::npos)
        << ignored;
    ASSERT_TRUE(g.launcher);
    EXPECT_EQ(g.prefix.folder, pfx);
    EXPECT_EQ(g.launcher->wineName, "");
    EXPECT_EQ(g.launcher->runningWineProgram, "");
    EXPECT_EQ(g.wineProgram, "");
    EXPECT_EQ(g.serverWineProgram, "");
}

INSTANTIATE_TEST_SUITE_P(Table, UntrustedBuild, ::testing::ValuesIn(kUntrusted),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- a direct start on a Proton build ----

struct UmuStartCase {
    const char* name;
    bool shortcut;       // a non-Steam game (its test map starts directly), else a Steam game started directly
    const char* umu;     // umu-run on the PATH: "" none, else its mode ("0755", "0757")
    bool protonScript;   // the build has its proton script
    bool throughUmu;     // expected: umu-run, else the build's wine
    const char* gameId;  // expected GAMEID through umu
};

const UmuStartCase kUmuStarts[] = {
    {"SteamGameThroughUmu", false, "0755", true, true, "umu-2400"},
    {"NonSteamGameTestMapThroughUmu", true, "0755", true, true, "umu-default"},
    {"WithoutUmuTheBuildsWine", false, "", true, false, ""},
    {"UmuWritableByOthersIsNotRun", false, "0757", true, false, ""},
    {"BuildWithoutProtonScriptRunsItsWine", false, "0755", false, false, ""},
};

class UmuStart : public ::testing::TestWithParam<UmuStartCase> {};

// Proton started outside Steam goes through umu, which hands it the prefix's
// data folder (compatdata/<id>, whose pfx it runs) as Steam does; without a
// umu the player may trust, the build's own wine runs the prefix.
TEST_P(UmuStart, RunsTheNextStartBuildInTheGamesPrefix)
{
    const UmuStartCase& c = GetParam();
    SteamHome h;
    const std::string steam = h.SteamAt();
    const std::string id = c.shortcut ? "3237998081" : "2400";
    std::string game;
    if (c.shortcut) {
        game = h.Install(h.at("Games/Quellmark"));
        Write(steam + "/userdata/12345/config/shortcuts.vdf",
              ShortcutsFile(ShortcutEntry("\"" + game + "/quel.exe\"", "\"" + game + "/\"", 0xC0FFEE01)));
    } else {
        game = h.Game(steam, id);
        Write(game + "/ZEM Setup.ini", "[Wine]\r\nStart=direct\r\n");
    }
    const std::string pfx = h.Compat(steam, id);
    const std::string build = steam + kProton9;
    const std::string wine = h.RanBy(pfx, build);
    if (!c.protonScript)
        fs::remove(build + "/proton");
    h.OnPath("steam");
    const std::string umu = h.root() + "/bin/umu-run";
    if (*c.umu)
        h.OnPath("umu-run", static_cast<mode_t>(std::stoul(c.umu, nullptr, 8)));

    const w::GameWine g = w::ForInstallation(game, game + "/ZEM Setup.ini", h.env());
    const std::string ignored = IgnoredText(g);
    ASSERT_TRUE(g.launcher) << ignored;
    ASSERT_EQ(g.prefix.folder, pfx) << ignored;
    const w::GameStartPlan plan = w::PlanWindowsStart(g, game + "/quel.exe", {"+map", "harbor"}, game, h.env());
    EXPECT_EQ(plan.refused, "");
    EXPECT_EQ(plan.through, w::Launcher::None);
    EXPECT_EQ(plan.program.args, (std::vector<std::string>{game + "/quel.exe", "+map", "harbor"}));
    EXPECT_EQ(plan.program.workingDir, game);
    using Env = std::vector<std::pair<std::string, std::string>>;
    if (c.throughUmu) {
        EXPECT_EQ(plan.program.program, umu);
        EXPECT_EQ(plan.program.environment, (Env{{"WINEPREFIX", steam + "/steamapps/compatdata/" + id},
                                                 {"PROTONPATH", build},
                                                 {"GAMEID", c.gameId}}));
    } else {
        EXPECT_EQ(plan.program.program, wine);
        EXPECT_EQ(plan.program.environment, (Env{{"WINEPREFIX", pfx}}));
    }
    // A umu others may change is named, never run.
    EXPECT_EQ(ignored.find(umu + ": writable by others") != std::string::npos, std::string(c.umu) == "0757")
        << ignored;
}

INSTANTIATE_TEST_SUITE_P(Table, UmuStart, ::testing::ValuesIn(kUmuStarts),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
