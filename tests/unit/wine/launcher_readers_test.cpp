/*
 * Builds a fake home below a temporary root and checks how the launcher readers find the Wine
 * prefix and build for a game's folder. World writes records where Heroic, Lutris and Bottles keep
 * them, turning every '~' into that home, and always plants a prefix at ~/.wine and a wine on the
 * PATH that no reader may take. Table-driven cases call FindGameIn through Find, or the whole
 * choice through ForInstallation, and compare the resulting fields. Broken or blocked records must
 * yield no prefix or build, plus an Ignored entry naming the file and reason. Further tests cover
 * Lutris's SQLite list under locks, umu and Proton choice, recency between two launchers, Steam's
 * last-play records, and refusals that leave ~/.wine untouched.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_prefix.h"
#include "support/temp_install.h"
#include "wine/launchers/keyvalues.h"
#include "wine/launchers/steam.h"
#include "wine/launchers/table.h"
#include "wine/start.h"
#include "wine/wine.h"

// Heroic, Lutris and Bottles as they lay out their own records, each beside
// an unrelated ~/.wine and an unrelated wine on the PATH.
namespace {

namespace fs = std::filesystem;
namespace w = wine;

// One launcher's reader, through the launcher table.
template <w::Launcher L>
std::optional<w::LauncherGame> Find(const std::string& installDir, const w::Environment& env,
                                    std::vector<w::Ignored>& ignored)
{
    // Each instantiation is a plain function with the launcher fixed, so its address fits Finder.
    // The layout test compares these addresses to skip the reader it is checking.
    return w::FindGameIn(L, installDir, env, ignored);
}

using Finder = std::optional<w::LauncherGame> (*)(const std::string&, const w::Environment&,
                                                  std::vector<w::Ignored>&);

// The game's folder in most tests.
const char* const kInstall = "~/Games/Quellmark";

// A home folder below a temporary root; '~' in paths and texts is that home.
class World {
public:
    // The home folder below the temporary root is made first, since the decoys and every layout
    // write below it.
    World()
    {
        fs::create_directories(home());
        // The decoys: a prefix at ~/.wine and a wine on the PATH.
        prefix("~/.wine");
        program("~/bin/wine");
    }
    std::string home() const { return tmp_.dir() + "/home"; }
    // Replaces every '~' anywhere in the text, not only at the start, so JSON and YAML bodies name
    // the test home too. A text without '~', such as /usr/bin/wine or an empty string, comes back
    // unchanged.
    std::string at(const std::string& text) const
    {
        std::string out;
        for (char c : text)
            out += c == '~' ? home() : std::string(1, c);
        return out;
    }
    // Missing parent folders are created, and '~' is expanded in both the path and the contents
    // before writing.
    void file(const std::string& path, const std::string& text) const
    {
        const std::string p = at(path);
        fs::create_directories(fs::path(p).parent_path());
        zemtest::WriteAll(p, at(text));
    }
    void program(const std::string& path) const
    {
        // The program is a shell script that exits 0, with mode 0755: executable, and writable
        // only by its owner.
        file(path, "#!/bin/sh\nexit 0\n");
        ::chmod(at(path).c_str(), 0755);
    }
    void prefix(const std::string& folder) const { zemtest::MakeFakePrefix(at(folder)); }
    // The game installed in `dir`: its quel.exe.
    void install(const std::string& dir = kInstall) const { file(dir + "/quel.exe", "MZ"); }
    // Makes path a symlink to the folder target, both expanded. Only the link's parent folders are
    // created; the target is not.
    void link(const std::string& target, const std::string& path) const
    {
        fs::create_directories(fs::path(at(path)).parent_path());
        fs::create_directory_symlink(at(target), at(path));
    }
    // A Lutris game list with the columns Lutris creates; rows are
    // (slug, runner, directory, configpath, installed).
    struct LutrisRow {
        const char* slug;
        const char* runner;
        const char* directory;
        const char* configpath;
        int installed;
    };
    // Creates the list with the full games table and one INSERT per row. The slug also serves as
    // name, platform is always Windows, and every column not bound stays NULL.
    void lutrisDb(const std::string& path, const std::vector<LutrisRow>& rows) const
    {
        fs::create_directories(fs::path(at(path)).parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(at(path).c_str(), &db), SQLITE_OK);
        Exec(db, "PRAGMA synchronous = OFF"); // a fixture, not data to keep
        // The column set is the one Lutris creates, so a reader's query sees the real layout. Only
        // name, slug, platform, runner, directory, installed and configpath are filled.
        Exec(db, "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, slug TEXT, "
                 "installer_slug TEXT, parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, "
                 "directory TEXT, updated DATETIME, lastplayed INTEGER, installed INTEGER, installed_at INTEGER, "
                 "year INTEGER, configpath TEXT, has_custom_banner INTEGER, has_custom_icon INTEGER, "
                 "has_custom_coverart_big INTEGER, playtime REAL, service TEXT, service_id TEXT, "
                 "discord_id TEXT, modified_at INTEGER)");
        for (const LutrisRow& r : rows) {
            sqlite3_stmt* st = nullptr;
            // ?1 to ?6 are name, slug, runner, directory, installed and configpath; the slug is
            // bound twice, as name and slug.
            ASSERT_EQ(sqlite3_prepare_v2(db,
                                         "INSERT INTO games (name, slug, platform, runner, directory, installed, "
                                         "configpath) VALUES (?1, ?2, 'Windows', ?3, ?4, ?5, ?6)",
                                         -1, &st, nullptr),
                      SQLITE_OK);
            // A null directory is stored as SQL NULL, not an empty string. SQLITE_TRANSIENT makes
            // SQLite copy each bound text at once, so the temporary strings may go after binding.
            const std::string dir = r.directory ? at(r.directory) : std::string();
            sqlite3_bind_text(st, 1, r.slug, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, r.slug, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, r.runner, -1, SQLITE_TRANSIENT);
            if (r.directory)
                sqlite3_bind_text(st, 4, dir.c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, 4);
            sqlite3_bind_int(st, 5, r.installed);
            sqlite3_bind_text(st, 6, r.configpath, -1, SQLITE_TRANSIENT);
            // Each row's statement runs once and is finalized before the next, so none is left
            // open when the database closes.
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
    }
    // Lutris' record of the last play of a game of its list.
    void lutrisPlayed(const std::string& path, const char* slug, long long when) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(at(path).c_str(), &db), SQLITE_OK);
        const std::string sql =
            "UPDATE games SET lastplayed = " + std::to_string(when) + " WHERE slug = '" + slug + "'";
        Exec(db, sql.c_str());
        sqlite3_close(db);
    }
    // Runs SQL without a callback and reports a failure with SQLite's message. sqlite3_free
    // accepts the null err left on success.
    static void Exec(sqlite3* db, const char* sql)
    {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
    }
    // PATH holds only ~/bin, where the decoy wine sits, and winePrefix is empty. The XDG folders
    // stay unset unless a test sets them.
    w::Environment env() const
    {
        w::Environment e;
        e.home = home();
        e.path = home() + "/bin";
        e.winePrefix = "";
        return e;
    }

private:
    zemtest::TempDir tmp_;
};

// ---- layouts as each launcher writes them ----

void HeroicGogProton(const World& w)
{
    // Two gog_store entries, and only the second is at the game's folder. Its install_path ends in
    // a slash yet must still match kInstall, giving id 1207658924.
    w.file("~/.config/heroic/gog_store/installed.json", R"({
  "installed": [
    {"platform": "windows", "executable": "", "install_path": "~/Games/Other", "appName": "1111",
     "is_dlc": false},
    {"platform": "windows", "executable": "", "install_path": "~/Games/Quellmark/", "appName": "1207658924",
     "install_size": "1.2 GiB", "is_dlc": false, "version": "1.0.6", "language": "en-US"}
  ]
})");
    // The per-game settings are keyed by appName. A proton-type wineVersion leads to the expected
    // wine at files/bin/wine beside the proton script, and to the prefix pfx below winePrefix.
    w.file("~/.config/heroic/GamesConfig/1207658924.json", R"({
  "1207658924": {
    "autoInstallDxvk": true,
    "winePrefix": "~/Games/Heroic/Prefixes/default/Quellmark",
    "wineVersion": {"bin": "~/.config/heroic/tools/proton/GE-Proton9-1/proton",
                    "name": "Proton - GE-Proton9-1", "type": "proton"}
  },
  "version": "v0",
  "explicit": true
})");
    w.program("~/.config/heroic/tools/proton/GE-Proton9-1/proton");
    w.program("~/.config/heroic/tools/proton/GE-Proton9-1/files/bin/wine");
    // Only pfx is made a prefix here; HeroicUmu adds the outer folder to show which one each start
    // uses.
    w.prefix("~/Games/Heroic/Prefixes/default/Quellmark/pfx");
}

void HeroicLegendaryDefaults(const World& w)
{
    // legendary's installed.json is an object keyed by app name. The entry at the game's folder
    // gives id Quellmark and runner legendary, while Other points elsewhere.
    w.file("~/.config/heroic/legendaryConfig/legendary/installed.json", R"({
  "Quellmark": {"app_name": "Quellmark", "install_path": "~/Games/Quellmark", "platform": "Windows",
                "version": "1.0.6", "executable": "quel.exe", "is_dlc": false},
  "Other": {"app_name": "Other", "install_path": "~/Games/Other", "platform": "Windows"}
})");
    // No GamesConfig file: the defaults hold; "~" is how older settings wrote home.
    w.file("~/.config/heroic/config.json", R"({
  "defaultSettings": {
    "defaultInstallPath": "~/Games/Heroic",
    "winePrefix": "~/Games/Heroic/Prefixes/default",
    "wineVersion": {"bin": "~/.config/heroic/tools/wine/Wine-GE-8-26/bin/wine", "name": "Wine - Wine-GE-8-26",
                    "type": "wine"}
  },
  "version": "v0"
})");
}

// The bin of the per-store settings is wrapped in single quotes, and the expected build
// /opt/wine-staging/bin/wine shows them removed. The older per-game file names ~/Prefixes/Old, so
// taking it would show in the prefix.
void HeroicPerStoreFile(const World& w)
{
    w.file("~/.config/heroic/gog_store/installed.json",
           R"({"installed": [{"appName": "1207658924", "install_path": "~/Games/Quellmark"}]})");
    // The per-store file wins over the older per-game file.
    w.file("~/.config/heroic/GamesConfig/1207658924_gog.json", R"({
  "version": "v1",
  "settings": {"winePrefix": "~/Prefixes/Quellmark",
               "wineVersion": {"bin": "'/opt/wine-staging/bin/wine'", "name": "Wine Staging", "type": "wine"}}
})");
    w.file("~/.config/heroic/GamesConfig/1207658924.json",
           R"({"1207658924": {"winePrefix": "~/Prefixes/Old"}, "version": "v0", "explicit": true})");
}

// Hand-added games sit in sideload_apps/library.json and match by folder_name; the id is app_name
// and the runner is sideload. /usr/bin/wine lies outside the test root, so at() leaves it as
// written.
void HeroicAddedByHand(const World& w)
{
    w.file("~/.config/heroic/sideload_apps/library.json", R"({"games": [
  {"runner": "sideload", "app_name": "aB3dE5fG7hJ9", "title": "Other", "is_installed": true,
   "install": {"executable": "~/Games/Other/other.exe", "platform": "Windows"}, "folder_name": "~/Games/Other"},
  {"runner": "sideload", "app_name": "kL2mN4pQ6rS8", "title": "Quellmark", "is_installed": true,
   "install": {"executable": "~/Games/Quellmark/quel.exe", "platform": "Windows"},
   "folder_name": "~/Games/Quellmark", "canRunOffline": true}
]})");
    w.file("~/.config/heroic/GamesConfig/kL2mN4pQ6rS8.json", R"({"kL2mN4pQ6rS8": {
  "winePrefix": "~/Games/Heroic/Prefixes/default/Quellmark",
  "wineVersion": {"bin": "/usr/bin/wine", "name": "Wine Default - wine-8.0", "type": "wine"}},
  "version": "v0", "explicit": true})");
}

void HeroicFlatpak(const World& w)
{
    // Every record of this layout sits under the app's own config folder, not under ~/.config.
    const std::string root = "~/.var/app/com.heroicgameslauncher.hgl/config/heroic";
    w.file(root + "/gog_store/installed.json",
           R"({"installed": [{"appName": "1207658924", "install_path": "~/Games/Heroic/Quellmark"}]})");
    w.file(root + "/GamesConfig/1207658924.json", R"({"1207658924": {
  "winePrefix": "~/Games/Heroic/Prefixes/default/Quellmark",
  "wineVersion": {"bin": "~/.var/app/com.heroicgameslauncher.hgl/config/heroic/tools/proton/GE-Proton8-25/proton",
                  "name": "Proton - GE-Proton8-25", "type": "proton"}}, "version": "v0", "explicit": true})");
    // Written with the sandbox's home: on the host both live in the app's folder.
    w.install("~/.var/app/com.heroicgameslauncher.hgl/Games/Heroic/Quellmark");
    w.prefix("~/.var/app/com.heroicgameslauncher.hgl/Games/Heroic/Prefixes/default/Quellmark/pfx");
    w.program(root + "/tools/proton/GE-Proton8-25/proton");
    // Only dist/bin/wine exists in this build, so the expected wine is there rather than at
    // files/bin/wine. flatpakApp is the app id.
    w.program(root + "/tools/proton/GE-Proton8-25/dist/bin/wine");
}

// A Lutris game file: exe names the installation, prefix the prefix, and wine.version the build's
// folder under runners/wine.
const char* const kLutrisGame = R"(game:
  exe: ~/Games/Quellmark/quel.exe
  prefix: ~/Games/quellmark-prefix
  working_dir: ~/Games/Quellmark
system:
  disable_runtime: false
wine:
  version: lutris-GE-Proton8-26-x86_64
)";

void LutrisNative(const World& w)
{
    w.file("~/.config/lutris/games/quellmark-1700000000.yml", kLutrisGame);
    // The runner-level file names lutris-7.2-2, and the game's own version must win over it.
    w.file("~/.config/lutris/runners/wine.yml", "wine:\n  version: lutris-7.2-2-x86_64\n");
    w.file("~/.config/lutris/system.yml", "system:\n  gamemode: true\n");
    // Three rows share the folder: other uses the linux runner and quellmark-old is not installed,
    // so only quellmark, tied by configpath to quellmark-1700000000.yml, is the game.
    w.lutrisDb("~/.local/share/lutris/pga.db",
               {{"other", "linux", "~/Games/Quellmark", "other-1600000000", 1},
                {"quellmark-old", "wine", "~/Games/Quellmark", "quellmark-1500000000", 0},
                {"quellmark", "wine", "~/Games/Quellmark", "quellmark-1700000000", 1}});
    w.program("~/.local/share/lutris/runners/wine/lutris-GE-Proton8-26-x86_64/bin/wine");
}

void LutrisSharedFolderSystemWine(const World& w)
{
    // No ~/.config/lutris: settings live beside the data. The game's folder in
    // the list is its prefix; the exe names the installation.
    w.file("~/.local/share/lutris/games/quellmark-1700000001.yml",
           "game:\n  exe: ~/Games/Quellmark/quel.exe\n  prefix: ~/Games/quellmark-prefix\n");
    // version system with no build of its own: the expected wineProgram is empty and wineName
    // stays system, so the decoy on the PATH is not taken.
    w.file("~/.local/share/lutris/runners/wine.yml", "wine:\n  version: system\n");
    w.lutrisDb("~/.local/share/lutris/pga.db",
               {{"quellmark", "wine", "~/Games/quellmark-prefix", "quellmark-1700000001", 1}});
    w.prefix("~/Games/quellmark-prefix");
}

void LutrisFlatpak(const World& w)
{
    const std::string app = "~/.var/app/net.lutris.Lutris";
    // exe is a bare file name, so the game's folder comes from the list's directory column.
    // Settings and data live under the app's config and data folders.
    w.file(app + "/config/lutris/games/quellmark-1700000002.yml",
           "game:\n  exe: quel.exe\n  prefix: ~/Games/quellmark-prefix\nwine:\n  version: wine-ge-8-26-x86_64\n");
    w.lutrisDb(app + "/data/lutris/pga.db", {{"quellmark", "wine", "~/Games/Quellmark", "quellmark-1700000002", 1}});
    w.program(app + "/data/lutris/runners/wine/wine-ge-8-26-x86_64/bin/wine");
}

void LutrisMovedDatabaseAndBuilds(const World& w)
{
    // lutris.conf moves the list to pga_path and the builds to runner_dir, so the expected build
    // lies under ~/Lutris/runners, and the list read is ~/Lutris/pga.db.
    w.file("~/.config/lutris/lutris.conf",
           "[lutris]\nwidth = 800\npga_path = ~/Lutris/pga.db\nrunner_dir = ~/Lutris/runners\n");
    w.file("~/.config/lutris/games/quellmark-1700000003.yml", kLutrisGame);
    w.lutrisDb("~/Lutris/pga.db", {{"quellmark", "wine", "~/Games/Quellmark", "quellmark-1700000003", 1}});
    w.program("~/Lutris/runners/wine/lutris-GE-Proton8-26-x86_64/bin/wine");
    // Left behind in the default place: not Lutris's list any more.
    w.lutrisDb("~/.local/share/lutris/pga.db", {{"stale", "wine", "~/Games/Quellmark", "quellmark-1700000003", 1}});
}

void BottlesInsideBottle(const World& w)
{
    // Path is relative, so the bottle is its folder under bottles/. The game sits in that bottle's
    // drive_c, and the id is the Name, Quell Games.
    w.file("~/.local/share/bottles/bottles/Quell/bottle.yml", R"(Arch: win64
Creation_Date: '2025-01-02 10:00:00.000000'
Custom_Path: false
DLL_Overrides: {}
Environment: Gaming
External_Programs: {}
Name: Quell Games
Parameters:
  dxvk: true
Path: Quell
Runner: soda-7.0-9
Windows: win10
)");
    w.program("~/.local/share/bottles/runners/soda-7.0-9/bin/wine");
    // The runner has both wine and wine64 and the bottle is win64; the expected program is wine64.
    w.program("~/.local/share/bottles/runners/soda-7.0-9/bin/wine64");
    w.install("~/.local/share/bottles/bottles/Quell/drive_c/Games/Quellmark");
    w.file("~/.local/share/bottles/bottles/Quell/system.reg", "WINE REGISTRY Version 2\n");
}

void BottlesExternalProgram(const World& w)
{
    // The Apps bottle's external program lives elsewhere and must not match the game's folder.
    w.file("~/.local/share/bottles/bottles/Apps/bottle.yml",
           "Name: Apps\nPath: Apps\nRunner: caffe-9.7\nArch: win64\nExternal_Programs:\n"
           "  4f1c:\n    executable: editor.exe\n    name: editor\n    path: ~/Apps/editor.exe\n");
    // Custom_Path true makes Path the bottle's folder. The game is found through
    // External_Programs, and its upper-case path QUEL.EXE is reported as written. sys-wine-9.0
    // gives wineName system and no program.
    w.file("~/.local/share/bottles/bottles/Quellmark/bottle.yml",
           "Name: Quellmark\nPath: ~/Bottles/Quellmark\nCustom_Path: true\nRunner: sys-wine-9.0\nArch: win32\n"
           "External_Programs:\n  9b2e5d2c-1f7e-4c55-9d1e-2f1e1c0b7a11:\n    executable: QUEL.EXE\n"
           "    folder: ~/Games/Quellmark\n    id: 9b2e5d2c-1f7e-4c55-9d1e-2f1e1c0b7a11\n    name: QUEL\n"
           "    path: ~/Games/Quellmark/QUEL.EXE\n");
    w.prefix("~/Bottles/Quellmark");
}

void BottlesFlatpakWindowsPath(const World& w)
{
    const std::string root = "~/.var/app/com.usebottles.bottles/data/bottles";
    w.file(root + "/bottles/Games/bottle.yml",
           "Name: Games\nPath: Games\nCustom_Path: false\nRunner: caffe-9.7\nArch: win32\nExternal_Programs:\n"
           "  a1:\n    executable: quel.exe\n    name: quel\n    path: 'D:\\Quellmark\\Quel.exe'\n");
    w.link("~/Games", root + "/bottles/Games/dosdevices/d:");
    w.program(root + "/runners/caffe-9.7/bin/wine");
    w.program(root + "/runners/caffe-9.7/bin/wine64");
}

struct LayoutCase {
    const char* name;
    void (*layout)(const World&);
    Finder find;
    const char* installDir; // '~' is the home
    w::Launcher launcher;
    const char* id;
    const char* prefix;
    const char* wineProgram;
    const char* wineName;
    const char* flatpakApp;
    // The store name Heroic files the game under; empty for the other launchers.
    const char* heroicRunner;
    // The game's program as the reader reports it, or empty where the case expects none.
    const char* program;
};

// Paths use '~' and are expanded by World::at before comparing. An empty expected path stays
// empty, since at() only replaces '~'.
const LayoutCase kLayouts[] = {
    {"HeroicGogProton", HeroicGogProton, Find<w::Launcher::Heroic>, kInstall, w::Launcher::Heroic, "1207658924",
     "~/Games/Heroic/Prefixes/default/Quellmark/pfx", "~/.config/heroic/tools/proton/GE-Proton9-1/files/bin/wine",
     "Proton - GE-Proton9-1", "", "gog", ""},
    {"HeroicLegendaryDefaults", HeroicLegendaryDefaults, Find<w::Launcher::Heroic>, kInstall, w::Launcher::Heroic,
     "Quellmark", "~/Games/Heroic/Prefixes/default", "~/.config/heroic/tools/wine/Wine-GE-8-26/bin/wine",
     "Wine - Wine-GE-8-26", "", "legendary", ""},
    {"HeroicPerStoreFileWins", HeroicPerStoreFile, Find<w::Launcher::Heroic>, kInstall, w::Launcher::Heroic, "1207658924",
     "~/Prefixes/Quellmark", "/opt/wine-staging/bin/wine", "Wine Staging", "", "gog", ""},
    {"HeroicAddedByHand", HeroicAddedByHand, Find<w::Launcher::Heroic>, kInstall, w::Launcher::Heroic, "kL2mN4pQ6rS8",
     "~/Games/Heroic/Prefixes/default/Quellmark", "/usr/bin/wine", "Wine Default - wine-8.0", "", "sideload", ""},
    {"HeroicFlatpak", HeroicFlatpak, Find<w::Launcher::Heroic>, "~/.var/app/com.heroicgameslauncher.hgl/Games/Heroic/Quellmark",
     w::Launcher::Heroic, "1207658924",
     "~/.var/app/com.heroicgameslauncher.hgl/Games/Heroic/Prefixes/default/Quellmark/pfx",
     "~/.var/app/com.heroicgameslauncher.hgl/config/heroic/tools/proton/GE-Proton8-25/dist/bin/wine",
     "Proton - GE-Proton8-25", "com.heroicgameslauncher.hgl", "gog", ""},
    {"LutrisNative", LutrisNative, Find<w::Launcher::Lutris>, kInstall, w::Launcher::Lutris, "quellmark",
     "~/Games/quellmark-prefix", "~/.local/share/lutris/runners/wine/lutris-GE-Proton8-26-x86_64/bin/wine",
     "lutris-GE-Proton8-26-x86_64", "", "", ""},
    {"LutrisSettingsBesideDataSystemWine", LutrisSharedFolderSystemWine, Find<w::Launcher::Lutris>, kInstall,
     w::Launcher::Lutris, "quellmark", "~/Games/quellmark-prefix", "", "system", "", "", ""},
    {"LutrisFlatpak", LutrisFlatpak, Find<w::Launcher::Lutris>, kInstall, w::Launcher::Lutris, "quellmark",
     "~/Games/quellmark-prefix",
     "~/.var/app/net.lutris.Lutris/data/lutris/runners/wine/wine-ge-8-26-x86_64/bin/wine", "wine-ge-8-26-x86_64",
     "net.lutris.Lutris", "", ""},
    {"LutrisSettingsMoveDatabaseAndBuilds", LutrisMovedDatabaseAndBuilds, Find<w::Launcher::Lutris>, kInstall,
     w::Launcher::Lutris, "quellmark", "~/Games/quellmark-prefix",
     "~/Lutris/runners/wine/lutris-GE-Proton8-26-x86_64/bin/wine", "lutris-GE-Proton8-26-x86_64", "", "", ""},
    {"BottlesInsideBottle", BottlesInsideBottle, Find<w::Launcher::Bottles>,
     "~/.local/share/bottles/bottles/Quell/drive_c/Games/Quellmark", w::Launcher::Bottles, "Quell Games",
     "~/.local/share/bottles/bottles/Quell", "~/.local/share/bottles/runners/soda-7.0-9/bin/wine64", "soda-7.0-9",
     "", "", "~/.local/share/bottles/bottles/Quell/drive_c/Games/Quellmark/quel.exe"},
    {"BottlesExternalProgramCustomPath", BottlesExternalProgram, Find<w::Launcher::Bottles>, kInstall, w::Launcher::Bottles,
     "Quellmark", "~/Bottles/Quellmark", "", "system", "", "", "~/Games/Quellmark/QUEL.EXE"},
    {"BottlesFlatpakWindowsPath", BottlesFlatpakWindowsPath, Find<w::Launcher::Bottles>, kInstall, w::Launcher::Bottles,
     "Games", "~/.var/app/com.usebottles.bottles/data/bottles/bottles/Games",
     "~/.var/app/com.usebottles.bottles/data/bottles/runners/caffe-9.7/bin/wine", "caffe-9.7",
     "com.usebottles.bottles", "", "D:\\Quellmark\\Quel.exe"},
};

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param)
{
    // The row's name is used unchanged, so every name in these tables must already be a valid test
    // name.
    return param.param.name;
}

std::string IgnoredText(const std::vector<w::Ignored>& ignored)
{
    // One line per record passed over, printed with failing expectations.
    std::string out;
    for (const w::Ignored& i : ignored)
        out += i.what + ": " + i.why + "\n";
    return out;
}

class LauncherLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LauncherLayout, FindsTheLaunchersPrefixAndBuildNotTheDecoys)
{
    const LayoutCase& c = GetParam();
    World world;
    // The game's folder exists before the layout runs, so layouts can add files and prefixes
    // around it.
    world.install(c.installDir);
    c.layout(world);

    std::vector<w::Ignored> ignored;
    const std::optional<w::LauncherGame> game = c.find(world.at(c.installDir), world.env(), ignored);
    ASSERT_TRUE(game) << IgnoredText(ignored);
    EXPECT_EQ(game->launcher, c.launcher);
    EXPECT_EQ(game->id, c.id);
    EXPECT_EQ(game->prefix, world.at(c.prefix));
    EXPECT_EQ(game->wineProgram, world.at(c.wineProgram));
    EXPECT_EQ(game->wineName, c.wineName);
    EXPECT_EQ(game->flatpakApp, c.flatpakApp);
    EXPECT_EQ(game->heroicRunner, c.heroicRunner);
    EXPECT_EQ(game->program, world.at(c.program));
    // A sound layout must pass over nothing, decoys included.
    EXPECT_TRUE(ignored.empty()) << IgnoredText(ignored);

    // The other launchers' readers do not claim it, and nothing they pass
    // over is invented.
    for (Finder other : {Find<w::Launcher::Heroic>, Find<w::Launcher::Lutris>, Find<w::Launcher::Bottles>}) {
        // Only the reader under test is skipped; every other reader must neither claim the folder
        // nor name any record.
        if (other == c.find)
            continue;
        std::vector<w::Ignored> none;
        EXPECT_FALSE(other(world.at(c.installDir), world.env(), none));
        EXPECT_TRUE(none.empty()) << IgnoredText(none);
    }
}

INSTANTIATE_TEST_SUITE_P(Launchers, LauncherLayout, ::testing::ValuesIn(kLayouts),
                         CaseName<LayoutCase>);

TEST(LauncherReaders, NothingInstalledFindsNothingAndCreatesNothing)
{
    World world;
    world.install();
    // Launchers that are installed but hold no records yet.
    fs::create_directories(world.at("~/.config/heroic"));
    fs::create_directories(world.at("~/.local/share/lutris"));
    fs::create_directories(world.at("~/.local/share/bottles/bottles"));
    // A snapshot of the whole home is taken before reading; the readers must not create folders,
    // lists or settings while they look.
    const std::string before = zemtest::SnapshotTree(world.home());
    for (Finder find : {Find<w::Launcher::Heroic>, Find<w::Launcher::Lutris>, Find<w::Launcher::Bottles>}) {
        std::vector<w::Ignored> ignored;
        EXPECT_FALSE(find(world.at(kInstall), world.env(), ignored));
        EXPECT_TRUE(ignored.empty()) << IgnoredText(ignored);
    }
    EXPECT_EQ(zemtest::SnapshotTree(world.home()), before);
}

TEST(LauncherReaders, OtherGamesOfTheLaunchersAreNotOurs)
{
    World world;
    // The game sits at ~/Games/Elsewhere, which no layout names, while their records keep pointing
    // at kInstall, where nothing is installed in this test.
    world.install("~/Games/Elsewhere");
    HeroicGogProton(world);
    LutrisNative(world);
    BottlesExternalProgram(world);
    for (Finder find : {Find<w::Launcher::Heroic>, Find<w::Launcher::Lutris>, Find<w::Launcher::Bottles>}) {
        std::vector<w::Ignored> ignored;
        EXPECT_FALSE(find(world.at("~/Games/Elsewhere"), world.env(), ignored));
        EXPECT_TRUE(ignored.empty()) << IgnoredText(ignored);
    }
}

// With XDG_CONFIG_HOME and XDG_DATA_HOME set, the launchers keep their
// records there, and the default folders are no longer theirs.
TEST(LauncherReaders, XdgBaseFoldersAreWhereTheLaunchersLook)
{
    struct Case {
        void (*layout)(const World&);
        Finder find;
        const char* id;
        const char* prefix;
    };
    const Case cases[] = {
        {HeroicLegendaryDefaults, Find<w::Launcher::Heroic>, "Quellmark", "~/Games/Heroic/Prefixes/default"},
        {LutrisNative, Find<w::Launcher::Lutris>, "quellmark", "~/Games/quellmark-prefix"},
        {BottlesExternalProgram, Find<w::Launcher::Bottles>, "Quellmark", "~/Bottles/Quellmark"},
    };
    for (const Case& c : cases) {
        World world;
        world.install();
        c.layout(world);
        w::Environment env = world.env();
        env.xdgConfigHome = world.at("~/xdg/config");
        env.xdgDataHome = world.at("~/xdg/data");

        std::vector<w::Ignored> ignored;
        // Before the move, records sit only in the default folders, which set XDG folders replace,
        // so nothing is found. ignored is shared with the search below, so this search must name
        // nothing either.
        EXPECT_FALSE(c.find(world.at(kInstall), env, ignored)) << c.id;

        // All three folders are created first, so both renames have a source and the XDG parent
        // exists, even for layouts that write nothing under one of them.
        for (const char* folder : {"~/xdg", "~/.config", "~/.local/share"})
            fs::create_directories(world.at(folder));
        // The whole trees move, so records written for ~/.config now sit under the XDG config
        // home, and the same holds for data. Paths inside the records still name the home.
        fs::rename(world.at("~/.config"), env.xdgConfigHome);
        fs::rename(world.at("~/.local/share"), env.xdgDataHome);
        const std::optional<w::LauncherGame> game = c.find(world.at(kInstall), env, ignored);
        ASSERT_TRUE(game) << c.id << "\n" << IgnoredText(ignored);
        EXPECT_EQ(game->id, c.id);
        EXPECT_EQ(game->prefix, world.at(c.prefix));
        EXPECT_TRUE(ignored.empty()) << IgnoredText(ignored);
    }
}

// ---- records that cannot be used: skipped, named, never guessed from ----

struct BrokenCase {
    const char* name;
    void (*layout)(const World&);
    Finder find;
    const char* file; // overwritten with text; "" leaves the layout as is
    const char* text;
    const char* named; // the file ignored names
    const char* why;   // part of the reason
};

// installed.json becomes a folder of that name, which the reader must name as not a regular file.
void HeroicGogMadeFolder(const World& w)
{
    HeroicGogProton(w);
    fs::remove(w.at("~/.config/heroic/gog_store/installed.json"));
    fs::create_directories(w.at("~/.config/heroic/gog_store/installed.json"));
}

// A valid SQLite file whose only table is service_games, so reading games fails with no such
// table.
void LutrisNoGamesTable(const World& w)
{
    LutrisNative(w);
    fs::remove(w.at("~/.local/share/lutris/pga.db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(w.at("~/.local/share/lutris/pga.db").c_str(), &db), SQLITE_OK);
    World::Exec(db, "CREATE TABLE service_games (id INTEGER PRIMARY KEY, slug TEXT)");
    sqlite3_close(db);
}

// The game file loses its wine section, so the reader goes on to the runner-level wine.yml, which
// one case then breaks.
void LutrisGameWithoutVersion(const World& w)
{
    LutrisNative(w);
    w.file("~/.config/lutris/games/quellmark-1700000000.yml",
           "game:\n  exe: ~/Games/Quellmark/quel.exe\n  prefix: ~/Games/quellmark-prefix\n");
}

// The list's row still names configpath quellmark-1700000000, but the file is gone.
void LutrisGameFileMissing(const World& w)
{
    LutrisNative(w);
    fs::remove(w.at("~/.config/lutris/games/quellmark-1700000000.yml"));
}

// Each row breaks one record, and one Ignored entry must name the file and hold the reason words.
// A winePrefix of 42 must not let config.json's defaults fill in, and an empty bottle.yml is not a
// mapping.
const BrokenCase kBroken[] = {
    {"HeroicInstalledNotJson", HeroicGogProton, Find<w::Launcher::Heroic>, "~/.config/heroic/gog_store/installed.json",
     "{\"installed\": [", "~/.config/heroic/gog_store/installed.json", "malformed JSON"},
    {"HeroicInstalledNoList", HeroicGogProton, Find<w::Launcher::Heroic>, "~/.config/heroic/gog_store/installed.json",
     "{\"installed\": {\"appName\": \"1207658924\"}}", "~/.config/heroic/gog_store/installed.json",
     "no \"installed\" list"},
    {"HeroicInstalledIsAFolder", HeroicGogMadeFolder, Find<w::Launcher::Heroic>, "", "",
     "~/.config/heroic/gog_store/installed.json", "not a regular file"},
    {"HeroicPrefixOfWrongTypeIsNotReplacedByDefaults", HeroicLegendaryDefaults, Find<w::Launcher::Heroic>,
     "~/.config/heroic/GamesConfig/Quellmark.json", "{\"Quellmark\": {\"winePrefix\": 42}}",
     "~/.config/heroic/GamesConfig/Quellmark.json", "winePrefix is not text"},
    {"HeroicGameConfigCutShort", HeroicGogProton, Find<w::Launcher::Heroic>, "~/.config/heroic/GamesConfig/1207658924.json",
     "{\"1207658924\": {\"winePrefix\": \"/x\"", "~/.config/heroic/GamesConfig/1207658924.json", "malformed JSON"},
    {"HeroicWineVersionBinNotText", HeroicGogProton, Find<w::Launcher::Heroic>,
     "~/.config/heroic/GamesConfig/1207658924.json",
     "{\"1207658924\": {\"winePrefix\": \"/x\", \"wineVersion\": {\"bin\": [1], \"type\": \"wine\"}}}",
     "~/.config/heroic/GamesConfig/1207658924.json", "bin, name or type is not text"},
    {"LutrisDatabaseNotSqlite", LutrisNative, Find<w::Launcher::Lutris>, "~/.local/share/lutris/pga.db",
     "this is not a database, just text that is long enough to be read as one\n", "~/.local/share/lutris/pga.db",
     "unreadable database"},
    {"LutrisDatabaseWithoutGames", LutrisNoGamesTable, Find<w::Launcher::Lutris>, "", "", "~/.local/share/lutris/pga.db",
     "no such table"},
    {"LutrisGameFileNotYaml", LutrisNative, Find<w::Launcher::Lutris>, "~/.config/lutris/games/quellmark-1700000000.yml",
     "game: [exe\n", "~/.config/lutris/games/quellmark-1700000000.yml", "malformed YAML"},
    {"LutrisGameSectionIsAList", LutrisNative, Find<w::Launcher::Lutris>, "~/.config/lutris/games/quellmark-1700000000.yml",
     "game:\n  - exe\n  - prefix\n", "~/.config/lutris/games/quellmark-1700000000.yml", "not text"},
    {"LutrisRunnerLevelMalformed", LutrisGameWithoutVersion, Find<w::Launcher::Lutris>, "~/.config/lutris/runners/wine.yml",
     "wine: {version: [\n", "~/.config/lutris/runners/wine.yml", "malformed YAML"},
    {"LutrisGameFileMissingIsSaid", LutrisGameFileMissing, Find<w::Launcher::Lutris>, "", "",
     "~/.config/lutris/games/quellmark-1700000000.yml", "missing"},
    {"BottlesFileNotYaml", BottlesExternalProgram, Find<w::Launcher::Bottles>,
     "~/.local/share/bottles/bottles/Quellmark/bottle.yml", "Name: [Quellmark\n",
     "~/.local/share/bottles/bottles/Quellmark/bottle.yml", "malformed YAML"},
    {"BottlesNameIsAList", BottlesExternalProgram, Find<w::Launcher::Bottles>,
     "~/.local/share/bottles/bottles/Quellmark/bottle.yml",
     "Name: [a, b]\nPath: ~/Bottles/Quellmark\nCustom_Path: true\nRunner: sys-wine-9.0\n",
     "~/.local/share/bottles/bottles/Quellmark/bottle.yml", "wrong type"},
    {"BottlesEmptyFile", BottlesInsideBottle, Find<w::Launcher::Bottles>, "~/.local/share/bottles/bottles/Quell/bottle.yml",
     "", "~/.local/share/bottles/bottles/Quell/bottle.yml", "not a mapping"},
};

class BrokenRecords : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenRecords, AreSkippedAndNamed)
{
    const BrokenCase& c = GetParam();
    World world;
    world.install();
    // A second installation inside the Quell bottle, so a case that breaks that bottle has a game
    // there to pass over.
    world.install("~/.local/share/bottles/bottles/Quell/drive_c/Games/Quellmark");
    c.layout(world);
    if (*c.file)
        world.file(c.file, c.text);

    // Both folders are searched in every case. The naming check covers kInstall always, and the
    // bottle folder only when the named file belongs to the Quell bottle.
    for (const char* install : {kInstall, "~/.local/share/bottles/bottles/Quell/drive_c/Games/Quellmark"}) {
        std::vector<w::Ignored> ignored;
        std::optional<w::LauncherGame> game;
        ASSERT_NO_THROW(game = c.find(world.at(install), world.env(), ignored));
        // Passed over, or the launcher's game with nothing taken from it.
        EXPECT_TRUE(!game || (game->prefix.empty() && game->wineProgram.empty() && game->id.empty()))
            << install << ": found " << game->prefix;
        if (std::string(install) == kInstall ||
            std::string(c.named).find("/Quell/") != std::string::npos) {
            bool named = false;
            for (const w::Ignored& i : ignored)
                named = named || (i.what == world.at(c.named) && i.why.find(c.why) != std::string::npos);
            EXPECT_TRUE(named) << IgnoredText(ignored);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Launchers, BrokenRecords, ::testing::ValuesIn(kBroken),
                         CaseName<BrokenCase>);

// Whatever shape a deciding file takes, the reader neither throws nor uses
// it, and says which file it passed over.
TEST(LauncherReaders, DecidingFilesOfAnyBadShapeAreNeverUsed)
{
    using Texts = std::vector<const char*>;
    // JSON texts that fail to parse, or parse with the wrong shape where the reader looks: empty,
    // cut short, a wrong top type, a list where an object belongs, trailing data, or an appName
    // that is a number.
    const Texts json = {"", "{", "[1, 2", "null", "\"text\"", "[]", "{\"installed\": null}", "{\"1207658924\": []}",
                        "\xff\xfe{", "{\"a\": 1}{", "{\"installed\": [{\"appName\": 7, \"install_path\": \"~\"}]}"};
    const Texts notYaml = {"game: [exe", "- a\n- b\n", "plain text", "{{", "'unterminated", "key: \"\\q\"\n"};
    Texts lutris = notYaml;
    // Lutris and Bottles each get the YAML failures, plus texts that parse but put a list or a
    // mapping where text or a mapping is expected.
    lutris.insert(lutris.end(), {"game: {exe: [1]}\n", "game: {prefix: {a: b}}\n", "wine: [1]\n"});
    Texts bottles = notYaml;
    bottles.insert(bottles.end(), {"Name: Quellmark\nExternal_Programs: [quel.exe]\n",
                                   "Name: Q\nPath: ~/Bottles/Quellmark\nCustom_Path: true\nRunner: {a: 1}\n"});
    struct Target {
        void (*layout)(const World&);
        Finder find;
        const char* file;
        // A reference to the lists above, which outlive targets.
        const Texts& texts;
    };
    const Target targets[] = {
        {HeroicGogProton, Find<w::Launcher::Heroic>, "~/.config/heroic/gog_store/installed.json", json},
        {HeroicGogProton, Find<w::Launcher::Heroic>, "~/.config/heroic/GamesConfig/1207658924.json", json},
        {LutrisNative, Find<w::Launcher::Lutris>, "~/.config/lutris/games/quellmark-1700000000.yml", lutris},
        {BottlesExternalProgram, Find<w::Launcher::Bottles>, "~/.local/share/bottles/bottles/Quellmark/bottle.yml", bottles},
    };
    for (const Target& t : targets) {
        World world;
        world.install();
        t.layout(world);
        // One World per target, with the file overwritten for each text, so every text is read
        // against an otherwise intact layout.
        for (const char* text : t.texts) {
            SCOPED_TRACE(std::string(t.file) + " = " + text);
            world.file(t.file, text);
            std::vector<w::Ignored> ignored;
            std::optional<w::LauncherGame> game;
            ASSERT_NO_THROW(game = t.find(world.at(kInstall), world.env(), ignored));
            EXPECT_TRUE(!game || (game->prefix.empty() && game->wineProgram.empty())) << game->prefix;
            bool named = false;
            for (const w::Ignored& i : ignored)
                named = named || i.what == world.at(t.file);
            EXPECT_TRUE(named) << IgnoredText(ignored);
        }
    }
}

// ---- Lutris's database while Lutris writes it ----

// Lutris's game in its list, and a second connection to the list, as Lutris
// holds it while it writes.
class LutrisDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.install();
        LutrisNative(world);
        // A second connection to the same list, kept open for the tests to take locks through.
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &writer), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(writer); }

    World world;
    // Members initialise in declaration order, so world already exists when dbPath is built from
    // it.
    const std::string dbPath = world.at("~/.local/share/lutris/pga.db");
    sqlite3* writer = nullptr;
};

TEST_F(LutrisDatabase, ReadWhileAnotherConnectionHoldsAWriteTransaction)
{
    // In SQLite's default rollback journal, which these lists keep, BEGIN IMMEDIATE takes a write
    // lock yet still lets readers see the last committed state. The uncommitted move to /elsewhere
    // must not be seen.
    World::Exec(writer, "BEGIN IMMEDIATE");
    World::Exec(writer, "UPDATE games SET directory = '/elsewhere' WHERE slug = 'quellmark'");

    std::vector<w::Ignored> ignored;
    const std::optional<w::LauncherGame> game = w::FindGameIn(w::Launcher::Lutris, world.at(kInstall), world.env(), ignored);
    ASSERT_TRUE(game) << IgnoredText(ignored);
    EXPECT_EQ(game->id, "quellmark"); // the committed state
    EXPECT_TRUE(ignored.empty()) << IgnoredText(ignored);
    World::Exec(writer, "ROLLBACK");
}

TEST_F(LutrisDatabase, ExclusiveLockIsWaitedForBrieflyThenNamed)
{
    // BEGIN EXCLUSIVE shuts readers out until the transaction ends, so the reader can only wait or
    // give up.
    World::Exec(writer, "BEGIN EXCLUSIVE");

    std::vector<w::Ignored> ignored;
    const auto start = std::chrono::steady_clock::now();
    const std::optional<w::LauncherGame> game = w::FindGameIn(w::Launcher::Lutris, world.at(kInstall), world.env(), ignored);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The game's settings name the installation: Lutris's game, unusable now.
    ASSERT_TRUE(game);
    EXPECT_EQ(game->launcher, w::Launcher::Lutris);
    EXPECT_EQ(game->prefix, "");
    ASSERT_EQ(ignored.size(), 1u) << IgnoredText(ignored);
    // The single entry names the list, not the game file or the prefix.
    EXPECT_EQ(ignored[0].what, dbPath);
    EXPECT_NE(ignored[0].why.find("locked"), std::string::npos) << ignored[0].why;
    EXPECT_NE(ignored[0].why.find("close Lutris"), std::string::npos) << ignored[0].why;
    EXPECT_LT(waited, std::chrono::seconds(10)); // a bounded wait, not a freeze

    // ROLLBACK releases the lock; the same call below must then succeed.
    World::Exec(writer, "ROLLBACK");

    // Once Lutris is done the game is found again.
    ignored.clear();
    EXPECT_TRUE(w::FindGameIn(w::Launcher::Lutris, world.at(kInstall), world.env(), ignored)) << IgnoredText(ignored);
}


// ---- Lutris as it is set up today: GE-Proton through umu by default ----

// The prefix Lutris itself recognises: drive_c and user.reg (and the
// system.reg the tool writes to).
void LutrisPrefix(const World& w, const std::string& folder)
{
    w.prefix(folder);
    // A prefix as Lutris recognises it: whatever MakeFakePrefix writes, plus a user.reg.
    w.file(folder + "/user.reg", "WINE REGISTRY Version 2\n");
}

// Writes the game file and a fresh list with one installed wine row pointing at directory;
// configpath ties the row to the file's name.
void LutrisGame(const World& w, const std::string& yml, const char* directory = kInstall)
{
    w.file("~/.config/lutris/games/quellmark-1700000000.yml", yml);
    w.lutrisDb("~/.local/share/lutris/pga.db", {{"quellmark", "wine", directory, "quellmark-1700000000", 1}});
}

// A Proton build: the proton script at its top and its wine under wineFolder/bin, files by default
// and dist for older builds.
void ProtonBuild(const World& w, const std::string& folder, const char* wineFolder = "files")
{
    w.program(folder + "/proton");
    w.program(folder + "/" + wineFolder + "/bin/wine");
}

// A game file without a wine section; cases append one, or leave the build to runner settings and
// defaults.
const char* const kLutrisExe = "game:\n  exe: ~/Games/Quellmark/quel.exe\n  prefix: ~/Games/quellmark-prefix\n";

void LutrisGeProtonSetInGame(const World& w)
{
    // ge-proton names no folder, so the newest installed GE-Proton build is expected, and
    // PROTONPATH is the literal GE-Proton.
    LutrisGame(w, std::string(kLutrisExe) + "wine:\n  version: ge-proton\n");
    w.file("~/.config/lutris/runners/wine.yml", "wine:\n  dxvk: true\n");
    LutrisPrefix(w, "~/Games/quellmark-prefix");
    // umu's newest: 9-20 over 9-9, numbers compared as numbers.
    ProtonBuild(w, "~/.local/share/Steam/compatibilitytools.d/GE-Proton9-9");
    ProtonBuild(w, "~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20");
    // umu-run in ~/umu, which the test puts on the PATH, makes the expected start go through umu.
    w.program("~/umu/umu-run");
}

void LutrisNewInstallNoVersion(const World& w)
{
    // No version in the game file or at runner level, so a GE-Proton build through umu is the
    // default.
    LutrisGame(w, kLutrisExe);
    LutrisPrefix(w, "~/Games/quellmark-prefix");
    // umu looks in its own folder before Steam's.
    ProtonBuild(w, "~/.local/share/umu/compatibilitytools/GE-Proton9-20");
    ProtonBuild(w, "~/.local/share/Steam/compatibilitytools.d/GE-Proton10-1");
    w.program("~/umu/umu-run");
}

// ge-proton is asked for, but neither a build nor umu-run exists. The prefix is still found; no
// wine is given, and the reason says why.
void LutrisGeProtonNothingInstalled(const World& w)
{
    LutrisGame(w, std::string(kLutrisExe) + "wine:\n  version: ge-proton\n");
    LutrisPrefix(w, "~/Games/quellmark-prefix");
}

void LutrisProtonInRunners(const World& w)
{
    // A named GE-Proton build in Lutris's runners: PROTONPATH becomes that build's folder rather
    // than the literal GE-Proton.
    LutrisGame(w, std::string(kLutrisExe) + "wine:\n  version: GE-Proton9-20\n");
    LutrisPrefix(w, "~/Games/quellmark-prefix");
    ProtonBuild(w, "~/.local/share/lutris/runners/wine/GE-Proton9-20");
    w.program("~/umu/umu-run");
}

// No umu-run anywhere on the PATH: the older build runs with its own wine from dist/bin, and
// PROTONPATH stays empty.
void LutrisOlderProtonWithoutUmu(const World& w)
{
    LutrisGame(w, kLutrisExe);
    w.file("~/.config/lutris/runners/wine.yml", "wine:\n  version: GE-Proton8-26\n");
    LutrisPrefix(w, "~/Games/quellmark-prefix");
    ProtonBuild(w, "~/.local/share/lutris/runners/wine/GE-Proton8-26", "dist");
}

// The game names a build that is not installed. The expected result falls back to the newest
// GE-Proton through umu and says the named build is not installed.
void LutrisBuildNotInstalled(const World& w)
{
    LutrisGame(w, std::string(kLutrisExe) + "wine:\n  version: lutris-7.2-2-x86_64\n");
    LutrisPrefix(w, "~/Games/quellmark-prefix");
    ProtonBuild(w, "~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20");
    w.program("~/umu/umu-run");
}

// No prefix line, but the exe lies inside a drive_c, so the folder holding drive_c is the expected
// prefix.
void LutrisNoPrefixLineExeInPrefix(const World& w)
{
    LutrisGame(w, "game:\n  exe: ~/Prefixes/Quell/drive_c/Games/Quellmark/quel.exe\n"
                  "wine:\n  version: lutris-GE-Proton8-26-x86_64\n",
               "~/Prefixes/Quell/drive_c/Games/Quellmark");
    LutrisPrefix(w, "~/Prefixes/Quell");
    w.program("~/.local/share/lutris/runners/wine/lutris-GE-Proton8-26-x86_64/bin/wine");
}

// No prefix line and a bare exe: the pfx folder beside the game's folder is the expected prefix.
void LutrisNoPrefixLinePfxBeside(const World& w)
{
    LutrisGame(w, "game:\n  exe: quel.exe\nwine:\n  version: GE-Proton9-20\n", "~/Games/Quell/game");
    LutrisPrefix(w, "~/Games/Quell/pfx");
    ProtonBuild(w, "~/.local/share/lutris/runners/wine/GE-Proton9-20");
    w.program("~/umu/umu-run");
}

struct LutrisCase {
    const char* name;
    void (*layout)(const World&);
    const char* installDir;
    const char* prefix;
    const char* wine;       // the Wine build's program; "" for none
    const char* protonPath; // PROTONPATH of the umu start; "" for a start with wine
    const char* ignored;    // part of a reason given, or ""
};

// Each row gives the prefix, build, PROTONPATH and reason expected from one way Lutris is set up.
const LutrisCase kLutrisToday[] = {
    {"GeProtonSetInGame", LutrisGeProtonSetInGame, kInstall, "~/Games/quellmark-prefix",
     "~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20/files/bin/wine", "GE-Proton", ""},
    {"NewInstallNoVersion", LutrisNewInstallNoVersion, kInstall, "~/Games/quellmark-prefix",
     "~/.local/share/umu/compatibilitytools/GE-Proton9-20/files/bin/wine", "GE-Proton", ""},
    {"GeProtonNothingInstalled", LutrisGeProtonNothingInstalled, kInstall, "~/Games/quellmark-prefix", "", "",
     "neither umu-run nor a GE-Proton build"},
    {"ProtonBuildInRunners", LutrisProtonInRunners, kInstall, "~/Games/quellmark-prefix",
     "~/.local/share/lutris/runners/wine/GE-Proton9-20/files/bin/wine",
     "~/.local/share/lutris/runners/wine/GE-Proton9-20", ""},
    {"OlderProtonBuildWithoutUmu", LutrisOlderProtonWithoutUmu, kInstall, "~/Games/quellmark-prefix",
     "~/.local/share/lutris/runners/wine/GE-Proton8-26/dist/bin/wine", "", ""},
    {"BuildNotInstalledFallsBackToGeProton", LutrisBuildNotInstalled, kInstall, "~/Games/quellmark-prefix",
     "~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20/files/bin/wine", "GE-Proton",
     "lutris-7.2-2-x86_64\" is not installed"},
    {"NoPrefixLineExeInsideAPrefix", LutrisNoPrefixLineExeInPrefix, "~/Prefixes/Quell/drive_c/Games/Quellmark",
     "~/Prefixes/Quell", "~/.local/share/lutris/runners/wine/lutris-GE-Proton8-26-x86_64/bin/wine", "", ""},
    {"NoPrefixLinePfxBesideTheGame", LutrisNoPrefixLinePfxBeside, "~/Games/Quell/game", "~/Games/Quell/pfx",
     "~/.local/share/lutris/runners/wine/GE-Proton9-20/files/bin/wine",
     "~/.local/share/lutris/runners/wine/GE-Proton9-20", ""},
};

class LutrisToday : public ::testing::TestWithParam<LutrisCase> {};

// The set-up and the direct start never name a program that is not there,
// and never put the PATH's wine on a prefix Lutris runs with another build.
TEST_P(LutrisToday, TheBuildLutrisRunsNeverAMissingProgramNorThePathsWine)
{
    const LutrisCase& c = GetParam();
    World world;
    world.install(c.installDir);
    c.layout(world);
    w::Environment env = world.env();
    // The PATH holds ~/bin with the decoy and ~/umu, so umu-run is found where a layout puts it,
    // while the decoy wine is still on offer.
    env.path = world.at("~/bin:~/umu");
    const std::string install = world.at(c.installDir);

    // ~/no-choice.ini is never written, so no saved choice of the player overrides the launcher's
    // records.
    const w::GameWine g = w::ForInstallation(install, world.at("~/no-choice.ini"), env);
    ASSERT_TRUE(g.launcher) << IgnoredText(g.ignored);
    EXPECT_EQ(g.launcher->launcher, w::Launcher::Lutris);
    EXPECT_EQ(g.prefix.folder, world.at(c.prefix)) << IgnoredText(g.ignored);
    EXPECT_EQ(g.wineProgram, world.at(c.wine)) << IgnoredText(g.ignored);
    // Even a case with no build must not fall back to the decoy on the PATH.
    EXPECT_NE(g.wineProgram, world.at("~/bin/wine"));
    if (!g.wineProgram.empty()) {
        // Any program named must exist and be executable by this process.
        EXPECT_EQ(::access(g.wineProgram.c_str(), X_OK), 0) << g.wineProgram;
    }
    // A row whose ignored text is empty passes at once; otherwise some reason must contain that
    // text.
    bool said = !*c.ignored;
    for (const w::Ignored& i : g.ignored)
        said = said || i.why.find(c.ignored) != std::string::npos;
    EXPECT_TRUE(said) << IgnoredText(g.ignored);

    // The direct start (a test map): umu with the build where Lutris uses
    // umu, else the build's wine; always in the game's prefix.
    const w::GameStartPlan plan =
        w::PlanWindowsStart(g, install + "/quel.exe", {"+map", "harbor-dusk"}, install, env);
    // None means the game starts directly, not through a launcher.
    EXPECT_EQ(plan.through, w::Launcher::None);
    // With umu, the environment is exactly WINEPREFIX, PROTONPATH and GAMEID, in that order, and
    // umu-run is the program. Without umu, only WINEPREFIX is set and the build's wine is the
    // program.
    if (*c.protonPath) {
        EXPECT_EQ(plan.program.program, world.at("~/umu/umu-run"));
        const std::vector<std::pair<std::string, std::string>> expected = {{"WINEPREFIX", world.at(c.prefix)},
                                                                           {"PROTONPATH", world.at(c.protonPath)},
                                                                           {"GAMEID", "umu-default"}};
        EXPECT_EQ(plan.program.environment, expected);
    } else {
        EXPECT_EQ(plan.program.program, world.at(c.wine));
        const std::vector<std::pair<std::string, std::string>> expected = {{"WINEPREFIX", world.at(c.prefix)}};
        EXPECT_EQ(plan.program.environment, expected);
    }
    // The arguments are the game's program followed by the given ones, unchanged, in both forms.
    EXPECT_EQ(plan.program.args, (std::vector<std::string>{install + "/quel.exe", "+map", "harbor-dusk"}));
}

INSTANTIATE_TEST_SUITE_P(Lutris, LutrisToday, ::testing::ValuesIn(kLutrisToday), CaseName<LutrisCase>);

// A build in the launcher's records that someone else may change is not
// run, and no other build takes its place.
TEST(LauncherPrograms, ABuildWritableByOthersIsNotRun)
{
    World world;
    world.install();
    LutrisProtonInRunners(world);
    const std::string build = world.at("~/.local/share/lutris/runners/wine/GE-Proton9-20");
    ::chmod((build + "/files/bin").c_str(), 0777);
    w::Environment env = world.env();
    env.path = world.at("~/bin:~/umu");

    const w::GameWine g = w::ForInstallation(world.at(kInstall), world.at("~/no-choice.ini"), env);
    ASSERT_TRUE(g.launcher);
    EXPECT_EQ(g.wineProgram, "");
    bool named = false;
    for (const w::Ignored& i : g.ignored)
        named = named || (i.what == build + "/files/bin/wine" && i.why == "writable by others");
    EXPECT_TRUE(named) << IgnoredText(g.ignored);

    ::chmod((build + "/files/bin").c_str(), 0755);
    ::chmod(build.c_str(), 0777);
    const w::GameWine h = w::ForInstallation(world.at(kInstall), world.at("~/no-choice.ini"), env);
    ASSERT_TRUE(h.launcher);
    EXPECT_EQ(h.launcher->protonPath, "") << "umu would run the build's proton script";
    EXPECT_EQ(h.launcher->umu, "");
}

// ---- Bottles' runners from Steam's compatibility tools, Heroic and umu ----

void BottlesSteamProtonRunner(const World& w)
{
    // Runner GE-Proton9-20 is not among Bottles' runners but in Steam's compatibility tools, which
    // hold a toolmanifest.vdf.
    w.file("~/.local/share/bottles/bottles/Quellmark/bottle.yml",
           "Name: Quellmark\nPath: Quellmark\nRunner: GE-Proton9-20\nArch: win64\nExternal_Programs:\n"
           "  a1:\n    executable: quel.exe\n    name: quel\n    path: ~/Games/Quellmark/quel.exe\n");
    w.file("~/.local/share/bottles/bottles/Quellmark/system.reg", "WINE REGISTRY Version 2\n");
    const std::string tool = "~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20";
    w.file(tool + "/toolmanifest.vdf", "\"manifest\"\n{\n  \"version\" \"2\"\n  \"commandline\" \"/proton %verb%\"\n}\n");
    w.program(tool + "/proton");
    w.program(tool + "/files/bin/wine");
    // The bottle is win64, so the build's wine64 is expected.
    w.program(tool + "/files/bin/wine64");
}

void BottlesSystemWine64(const World& w)
{
    // sys-wine-9.0 in a win64 bottle takes wine64 from the PATH, here ~/bin, and not the decoy
    // wine beside it.
    w.file("~/.local/share/bottles/bottles/Quellmark/bottle.yml",
           "Name: Quellmark\nPath: Quellmark\nRunner: sys-wine-9.0\nArch: win64\nExternal_Programs:\n"
           "  a1:\n    executable: quel.exe\n    name: quel\n    path: ~/Games/Quellmark/quel.exe\n");
    w.program("~/bin/wine64");
}

TEST(BottlesRunners, FromSteamsToolsAndThePath)
{
    struct Case {
        void (*layout)(const World&);
        const char* wine;
    };
    const Case cases[] = {
        {BottlesSteamProtonRunner, "~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20/files/bin/wine64"},
        {BottlesSystemWine64, "~/bin/wine64"},
    };
    // A fresh World per case, so neither layout sees the other's files.
    for (const Case& c : cases) {
        World world;
        world.install();
        c.layout(world);
        std::vector<w::Ignored> ignored;
        const std::optional<w::LauncherGame> game = w::FindGameIn(w::Launcher::Bottles, world.at(kInstall), world.env(), ignored);
        ASSERT_TRUE(game) << IgnoredText(ignored);
        EXPECT_EQ(game->wineProgram, world.at(c.wine));
        EXPECT_TRUE(ignored.empty()) << IgnoredText(ignored);
    }
}

// Heroic runs a Proton build through umu unless the player turned umu off:
// then through the proton script, which keeps the prefix in pfx/.
TEST(HeroicUmu, ProtonBuildRunsThroughUmuUnlessTurnedOff)
{
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disableUMU" : "umu");
        World world;
        world.install();
        HeroicGogProton(world);
        // umu_run.py under Heroic's tools makes umu available, and disableUMU in config.json turns
        // it off.
        world.program("~/.config/heroic/tools/runtimes/umu/umu_run.py");
        // Both winePrefix and its pfx are prefixes, so the expectations show which one each start
        // takes: umu uses winePrefix itself, and the proton script uses pfx.
        world.prefix("~/Games/Heroic/Prefixes/default/Quellmark");
        world.file("~/.config/heroic/config.json", std::string(R"({"defaultSettings": {"disableUMU": )") +
                                                      (disabled ? "true" : "false") + "}}");
        std::vector<w::Ignored> ignored;
        const std::optional<w::LauncherGame> game = w::FindGameIn(w::Launcher::Heroic, world.at(kInstall), world.env(), ignored);
        ASSERT_TRUE(game) << IgnoredText(ignored);
        const std::string folder = world.at("~/.config/heroic/tools/proton/GE-Proton9-1");
        // Either way, the wine program is the build's files/bin/wine.
        EXPECT_EQ(game->wineProgram, folder + "/files/bin/wine");
        EXPECT_EQ(game->umu, disabled ? "" : world.at("~/.config/heroic/tools/runtimes/umu/umu_run.py"));
        EXPECT_EQ(game->protonPath, disabled ? "" : folder);
        EXPECT_EQ(game->prefix, world.at(disabled ? "~/Games/Heroic/Prefixes/default/Quellmark/pfx"
                                                  : "~/Games/Heroic/Prefixes/default/Quellmark"));
    }
}

// ---- two launchers naming the same folder ----

// Played through Heroic once, through Lutris since (or the other way): the
// most recent play decides, and the other launcher is kept for the player
// to choose.
TEST(TwoLaunchers, TheMostRecentlyPlayedWinsAndTheOtherIsNamed)
{
    struct Case {
        long long heroic, lutris;
        w::Launcher winner, other;
    };
    // 2025-03-01T18:04:05Z is 1740852245.
    const Case cases[] = {
        {1740852245, 1740852245 + 60, w::Launcher::Lutris, w::Launcher::Heroic},
        {1740852245, 1740852245 - 60, w::Launcher::Heroic, w::Launcher::Lutris},
        {1740852245, 0, w::Launcher::Heroic, w::Launcher::Lutris},
    };
    // Lutris's last play is one minute after Heroic's, one minute before, or 0 for never played.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lutris));
        World world;
        world.install();
        HeroicGogProton(world);
        // timestamp.json is keyed by appName, and another game's later lastPlayed must not count.
        // The game's lastPlayed, with its milliseconds dropped, must equal c.heroic.
        world.file("~/.config/heroic/store/timestamp.json",
                   R"({"1111": {"lastPlayed": "2026-01-01T00:00:00.000Z"},
                       "1207658924": {"firstPlayed": "2024-12-24T10:00:00.000Z",
                                      "lastPlayed": "2025-03-01T18:04:05.123Z", "totalPlayed": 95}})");
        LutrisNative(world);
        world.lutrisPlayed("~/.local/share/lutris/pga.db", "quellmark", c.lutris);
        // Lutris's prefix is made so that a Lutris win has a real prefix to report.
        world.prefix("~/Games/quellmark-prefix");

        const w::GameWine g = w::ForInstallation(world.at(kInstall), world.at("~/no-choice.ini"), world.env());
        ASSERT_TRUE(g.launcher) << IgnoredText(g.ignored);
        EXPECT_EQ(g.launcher->launcher, c.winner);
        // The losing launcher is kept, and it is the only one in otherLaunchers.
        ASSERT_EQ(g.otherLaunchers.size(), 1u);
        EXPECT_EQ(g.otherLaunchers[0].launcher, c.other);
        EXPECT_EQ(g.prefix.folder, c.winner == w::Launcher::Lutris
                                       ? world.at("~/Games/quellmark-prefix")
                                       : world.at("~/Games/Heroic/Prefixes/default/Quellmark/pfx"));
        // Whichever launcher won, Heroic's entry must carry the time read from timestamp.json.
        const long long heroicSeen =
            (g.launcher->launcher == w::Launcher::Heroic ? *g.launcher : g.otherLaunchers[0]).lastPlayed;
        EXPECT_EQ(heroicSeen, c.heroic);
    }
}


// Steam's records of the last play: the app manifest, else the logged-in
// account's localconfig.vdf; for a non-Steam game its shortcuts.vdf entry.
TEST(TwoLaunchers, SteamsLastPlayFromItsOwnRecords)
{
    World world;
    const std::string steam = "~/.local/share/Steam";
    world.install(steam + "/steamapps/common/Quellmark");
    // Two accounts, and MostRecent 1 marks the second. localconfig.vdf is placed under
    // userdata/39734273, where the reader must find it for that account.
    world.file(steam + "/config/loginusers.vdf",
               "\"users\"\n{\n  \"76561198000000002\"\n  {\n    \"MostRecent\" \"0\"\n  }\n"
               "  \"76561198000000001\"\n  {\n    \"MostRecent\" \"1\"\n  }\n}\n");
    const std::string config = steam + "/userdata/39734273/config";
    world.file(config + "/localconfig.vdf",
               "\"UserLocalConfigStore\"\n{\n  \"Software\"\n  {\n    \"Valve\"\n    {\n      \"Steam\"\n      {\n"
               "        \"apps\"\n        {\n          \"2400\"\n          {\n            \"LastPlayed\" \"1700000500\"\n"
               "          }\n        }\n      }\n    }\n  }\n}\n");
    // shortcuts.vdf is built in memory and written with WriteBinary: an unnamed top block holding
    // shortcuts, whose entry 0 has appid, AppName and LastPlayTime.
    w::kv::Node entry{"0", w::kv::Type::Block, "", {}};
    entry.children.push_back({"appid", w::kv::Type::Int32, "3123456789", {}});
    entry.children.push_back({"AppName", w::kv::Type::Text, "Quellmark", {}});
    entry.children.push_back({"LastPlayTime", w::kv::Type::Int32, "1700000900", {}});
    w::kv::Node shortcuts{"shortcuts", w::kv::Type::Block, "", {entry}};
    w::kv::Node file{"", w::kv::Type::Block, "", {shortcuts}};
    world.file(config + "/shortcuts.vdf", w::kv::WriteBinary(file));

    w::LauncherGame app;
    app.launcher = w::Launcher::Steam;
    app.id = "2400";
    app.root = world.at(steam);
    const std::string install = world.at(steam + "/steamapps/common/Quellmark");
    std::vector<w::Ignored> ignored;
    EXPECT_EQ(w::SteamLastPlayed(app, install, world.env(), ignored), 1700000500); // no manifest entry
    // Once the app manifest exists, its LastPlayed wins over localconfig.vdf.
    world.file(steam + "/steamapps/appmanifest_2400.acf",
               "\"AppState\"\n{\n  \"appid\" \"2400\"\n  \"installdir\" \"Quellmark\"\n  \"LastPlayed\" \"1700000700\"\n}\n");
    EXPECT_EQ(w::SteamLastPlayed(app, install, world.env(), ignored), 1700000700);

    w::LauncherGame shortcut = app;
    shortcut.launcher = w::Launcher::SteamShortcut;
    // A game added to Steam is matched by the appid stored in shortcuts.vdf, and its LastPlayTime
    // is the answer.
    shortcut.id = "3123456789";
    EXPECT_EQ(w::SteamLastPlayed(shortcut, install, world.env(), ignored), 1700000900);
    EXPECT_TRUE(ignored.empty()) << IgnoredText(ignored);
}

// ---- a pipe, or a name that is no file name, in a launcher's records ----

TEST(LauncherReaders, PipeAsLutrisGameListIsNamedNotWaitedOn)
{
    World world;
    world.install();
    world.install("~/Games/Elsewhere");
    LutrisNative(world);
    const std::string db = world.at("~/.local/share/lutris/pga.db");
    fs::remove(db);
    // A FIFO stands in place of the list. Opening a FIFO to read blocks until a writer appears, so
    // the reader must refuse it by type before opening.
    ASSERT_EQ(::mkfifo(db.c_str(), 0666), 0);
    for (const char* install : {kInstall, "~/Games/Elsewhere"}) {
        std::vector<w::Ignored> ignored;
        const std::optional<w::LauncherGame> game = w::FindGameIn(w::Launcher::Lutris, world.at(install), world.env(), ignored);
        // Each search names the pipe exactly once, whether or not the game is Lutris's.
        ASSERT_EQ(ignored.size(), 1u) << IgnoredText(ignored);
        EXPECT_EQ(ignored[0].what, db);
        EXPECT_NE(ignored[0].why.find("not a regular file"), std::string::npos) << ignored[0].why;
        // Lutris's settings name the one installation, not the other.
        EXPECT_EQ(bool(game), std::string(install) == kInstall);
        if (game) {
            EXPECT_EQ(game->prefix, "");
        }
    }
}

TEST(LauncherReaders, HeroicAppNameThatIsNoFileNameIsRefusedAndNamed)
{
    World world;
    world.install();
    // The appName ../../x would lead out of GamesConfig if it were joined into a file name.
    world.file("~/.config/heroic/gog_store/installed.json",
               R"({"installed": [{"appName": "../../x", "install_path": "~/Games/Quellmark"}]})");
    // What the name would reach outside GamesConfig: settings of someone else's choosing.
    world.prefix("~/planted");
    // x.json and x_gog.json sit where ../../x would land from GamesConfig, and both point at
    // ~/planted.
    world.file("~/.config/x.json", R"({"../../x": {"winePrefix": "~/planted"}})");
    world.file("~/.config/x_gog.json", R"({"version": "v1", "settings": {"winePrefix": "~/planted"}})");

    std::vector<w::Ignored> ignored;
    const std::optional<w::LauncherGame> game = w::FindGameIn(w::Launcher::Heroic, world.at(kInstall), world.env(), ignored);
    // The game is still Heroic's, but no id is given and no prefix is taken from any settings.
    ASSERT_TRUE(game);
    EXPECT_EQ(game->launcher, w::Launcher::Heroic);
    EXPECT_EQ(game->prefix, "");
    EXPECT_EQ(game->id, "");
    ASSERT_EQ(ignored.size(), 1u) << IgnoredText(ignored);
    EXPECT_EQ(ignored[0].what, world.at("~/.config/heroic/gog_store/installed.json"));
    EXPECT_NE(ignored[0].why.find("\"../../x\"" " naming this installation is not a plain file name"),
              std::string::npos)
        << ignored[0].why;
}

// ---- the launcher's records name the game, its entry is unusable ----

// Nothing is saved in ~/.wine (or anywhere) and nothing started there: the
// refusal names the file and what to do.
struct UnusableCase {
    const char* name;
    void (*layout)(const World&);
    const char* file; // written with text; "" leaves the layout
    const char* text;
    const char* named;  // the file the refusal names
    const char* advice; // what it tells the player
    w::Launcher launcher;
    bool lockDb = false;  // Lutris's list held by a writer meanwhile
    bool pipeDb = false;  // Lutris's list is a pipe
};

// Each row leaves the game claimed by its launcher with a prefix that cannot be read, and gives
// the file and advice the refusal must hold.
const UnusableCase kUnusable[] = {
    {"LutrisGameFileWithATab", LutrisNative, "~/.config/lutris/games/quellmark-1700000000.yml",
     "game:\n\texe: ~/Games/Quellmark/quel.exe\n  prefix: ~/Games/quellmark-prefix\n",
     "~/.config/lutris/games/quellmark-1700000000.yml", "repair the file", w::Launcher::Lutris},
    {"LutrisListHeldByAWriter", LutrisNative, "", "", "~/.local/share/lutris/pga.db", "close Lutris and try again",
     w::Launcher::Lutris, true},
    {"LutrisListIsAPipe", LutrisNative, "", "", "~/.local/share/lutris/pga.db", "repair it in Lutris",
     w::Launcher::Lutris, false, true},
    {"HeroicGamesConfigCut", HeroicGogProton, "~/.config/heroic/GamesConfig/1207658924.json",
     "{\"1207658924\": {\"winePrefix\": \"~/Games/Heroic/Pref", "~/.config/heroic/GamesConfig/1207658924.json",
     "repair the file", w::Launcher::Heroic},
};

class UnusableEntry : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableEntry, IsRefusedAndHomeWineStaysUnchanged)
{
    const UnusableCase& c = GetParam();
    World world;
    world.install();
    c.layout(world);
    if (*c.file)
        world.file(c.file, c.text);
    const std::string db = world.at("~/.local/share/lutris/pga.db");
    // The pipe replaces the list before reading. The exclusive lock is held only around
    // ForInstallation and released right after.
    if (c.pipeDb) {
        fs::remove(db);
        ASSERT_EQ(::mkfifo(db.c_str(), 0666), 0);
    }
    sqlite3* writer = nullptr;
    if (c.lockDb) {
        ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
        World::Exec(writer, "BEGIN EXCLUSIVE");
    }
    // The settings file sits in the game's folder and is never written in this test, so no saved
    // choice exists.
    const w::GameWine g = w::ForInstallation(world.at(kInstall), world.at(kInstall) + "/ZEM Setup.ini", world.env());
    if (writer) {
        World::Exec(writer, "ROLLBACK");
        sqlite3_close(writer);
    }

    ASSERT_TRUE(g.launcher) << IgnoredText(g.ignored);
    EXPECT_EQ(g.launcher->launcher, c.launcher);
    // hasPrefix is false: no prefix stands in, ~/.wine included.
    EXPECT_FALSE(g.hasPrefix()) << g.prefix.folder;
    // ~/.wine's system.reg is read before the write attempt, to show it stays byte for byte the
    // same.
    const std::string homeWine = zemtest::ReadAll(world.at("~/.wine/system.reg"));
    // A machine-wide four-byte DWORD whose write must be refused with a reason naming the
    // launcher, the file, the advice and the way out of choosing by hand.
    const auto error = w::WriteMachineValue(g, "Software\\Palimor Interactive\\Quellmark", "Swearing Off",
                                            {platform::RegDword, std::string("\1\0\0\0", 4)});
    ASSERT_TRUE(error);
    const std::string reason = error->reason();
    EXPECT_NE(reason.find(w::LauncherText(c.launcher) + " runs this game, but its Wine prefix cannot be used (" +
                          world.at(c.named) + ": "),
              std::string::npos)
        << reason;
    EXPECT_NE(reason.find(c.advice), std::string::npos) << reason;
    EXPECT_NE(reason.find("choose it by hand"), std::string::npos) << reason;
    EXPECT_EQ(zemtest::ReadAll(world.at("~/.wine/system.reg")), homeWine);

    // Nor does the game start in ~/.wine.
    const w::GameStartPlan plan =
        w::PlanWindowsStart(g, world.at(kInstall) + "/quel.exe", {}, world.at(kInstall), world.env());
    // The start plan refuses too: no program, and the refusal names the same file.
    EXPECT_TRUE(plan.program.program.empty()) << plan.program.program;
    EXPECT_NE(plan.refused.find(world.at(c.named)), std::string::npos) << plan.refused;
}

INSTANTIATE_TEST_SUITE_P(Launchers, UnusableEntry, ::testing::ValuesIn(kUnusable), CaseName<UnusableCase>);

} // namespace
