#include <dirent.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>

#include "platform/ini.h"
#include "wine/launchers/common.h"
#include "wine/launchers/steam.h"
#include "wine/launchers/table.h"
#include "wine/launchers/umu.h"

// Lutris lists its games in an SQLite database (pga.db, table "games") in its
// data folder, and keeps each game's settings in YAML: games/<configpath>.yml
// over runners/wine.yml in its configuration folder. Its own Wine builds live
// in runners/wine/<version>/ of the data folder. lutris.conf ([lutris]
// pga_path, runner_dir, runtime_dir, umu_path) may move the database, the
// builds and umu elsewhere. Its default Wine version, "ge-proton", and every
// Proton build run through umu.
namespace wine {
namespace {

constexpr const char* kFlatpakApp = "net.lutris.Lutris";

// Lutris may be writing its database while we read: wait this long for a
// lock, then pass the database over rather than freeze the window.
constexpr int kBusyTimeoutMs = 1000;

// The version Lutris uses when none is set, and the one a game set to it
// leaves to the runner's setting: the newest GE-Proton, through umu.
constexpr const char* kGeProton = "ge-proton";

// Version names Lutris maps to a Wine installed outside its own folder.
struct NamedWine {
    const char* version;
    const char* program;
};
constexpr NamedWine kNamedWines[] = {
    {"winehq-devel", "/opt/wine-devel/bin/wine"},
    {"winehq-staging", "/opt/wine-staging/bin/wine"},
    {"wine-development", "/usr/lib/wine-development/wine"},
};

struct Folders {
    std::string config;  // games/, runners/*.yml, lutris.conf
    std::string data;    // pga.db, runners/
    std::string flatpakApp;
    std::string db;      // the game list
    std::string runners; // the runners' builds
    std::string runtime; // Lutris' runtime (umu/ in it)
    std::string umuPath; // lutris.conf's folder of umu, if set
};

struct Row {
    std::string id, slug, runner, directory, configpath;
    bool hasDirectory = false;
    long long installed = 0;
    long long lastplayed = 0;
};

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

std::string ColumnText(sqlite3_stmt* st, int col)
{
    const unsigned char* text = sqlite3_column_text(st, col);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// The games table, read only: never created, never written, never locked
// for longer than a read.
std::optional<std::vector<Row>> ReadGames(const std::string& dbPath, std::vector<Ignored>& ignored)
{
    sqlite3* raw = nullptr;
    const int openRc = sqlite3_open_v2(dbPath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    auto fail = [&](const char* what) {
        ignored.push_back({dbPath, std::string(what) + ": " + (db ? sqlite3_errmsg(db.get()) : "out of memory")});
        return std::nullopt;
    };
    if (openRc != SQLITE_OK)
        return fail("unreadable database");
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    sqlite3_stmt* rawSt = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT slug, runner, directory, configpath, installed, lastplayed, id FROM games "
                           "ORDER BY rowid DESC",
                           -1, &rawSt, nullptr) != SQLITE_OK)
        return fail("unreadable database");
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> st(rawSt);
    std::vector<Row> rows;
    for (;;) {
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return fail("unreadable database");
        Row row;
        row.slug = ColumnText(st.get(), 0);
        row.runner = ColumnText(st.get(), 1);
        row.hasDirectory = sqlite3_column_type(st.get(), 2) != SQLITE_NULL;
        row.directory = ColumnText(st.get(), 2);
        row.configpath = ColumnText(st.get(), 3);
        row.installed = sqlite3_column_int64(st.get(), 4);
        row.lastplayed = sqlite3_column_int64(st.get(), 5);
        row.id = ColumnText(st.get(), 6);
        rows.push_back(std::move(row));
    }
    return rows;
}

// One setting of the wine runner section ("wine:") of a level; false when the
// level's file is malformed.
bool RunnerSetting(const std::optional<YAML::Node>& level, const std::string& file, const char* key,
                   std::optional<std::string>& into, std::vector<Ignored>& ignored)
{
    if (!level || into)
        return true;
    bool wrong = false;
    const YAML::Node& root = *level;
    if (!root.IsNull() && !root.IsMap())
        wrong = true;
    const YAML::Node section = YamlChild(root, "wine");
    if (!section.IsNull() && !section.IsMap())
        wrong = true;
    if (!wrong)
        into = YamlText(section, key, wrong);
    if (wrong) {
        ignored.push_back({file, std::string("malformed: wine ") + key + " is not text"});
        return false;
    }
    return true;
}

std::string HostPath(const std::string& path, const Folders& f, const Environment& env)
{
    return wine::HostPath(path, f.flatpakApp, env);
}

// The game's own settings file, read once per row.
struct GameFile {
    std::string path;
    std::optional<YAML::Node> yaml;
    bool malformed = false;
};

GameFile ReadGameFile(const Folders& f, const Row& row, std::vector<Ignored>& ignored)
{
    GameFile g;
    g.path = f.config + "/games/" + row.configpath + ".yml";
    const size_t before = ignored.size();
    g.yaml = ReadYaml(g.path, ignored);
    g.malformed = ignored.size() != before;
    if (g.yaml && !g.yaml->IsNull() && !g.yaml->IsMap()) {
        ignored.push_back({g.path, "malformed: not a mapping of settings"});
        g.malformed = true;
        g.yaml.reset();
    }
    return g;
}

// Lutris' test for a prefix: a drive_c folder and a user.reg.
bool LutrisPrefix(const std::string& folder)
{
    return IsFolder(folder + "/drive_c") && IsFile(folder + "/user.reg");
}

// The prefix Lutris finds for an exe without a prefix setting: the first
// folder above it that is one, or that folder's prefix/ or pfx/.
std::string PrefixHoldingExe(const std::string& exePath)
{
    for (std::string dir = ParentOf(exePath); !dir.empty(); dir = ParentOf(dir)) {
        if (LutrisPrefix(dir))
            return dir;
        for (const char* sub : {"/prefix", "/pfx"})
            if (LutrisPrefix((dir == "/" ? "" : dir) + sub))
                return (dir == "/" ? "" : dir) + sub;
        if (dir == "/")
            break;
    }
    return {};
}

// A Proton build Lutris lists under this version name: a folder holding a
// proton script in its own Wine folder, else in Steam's.
std::string ProtonBuildFolder(const Folders& f, const std::string& version, const Environment& env)
{
    std::vector<std::string> places = {f.runners + "/wine"};
    for (const LauncherRoot& root : SteamRoots(env))
        places.insert(places.end(), {root.folder + "/steamapps/common", root.folder + "/compatibilitytools.d"});
    for (const std::string& place : places)
        if (IsFile(place + "/" + version + "/proton"))
            return place + "/" + version;
    return {};
}

// The Wine build of a version, as Lutris starts it: "ge-proton" (its
// default) is umu with PROTONPATH=GE-Proton, which offline runs the newest
// GE-Proton it has; a Proton build is umu with that build; the names of
// system Wines their programs; anything else runners/wine/<version>. A
// build that is not there makes Lutris fall back to "ge-proton".
void ResolveVersion(const Folders& f, const Environment& env, const std::string& version,
                    const std::string& customWine, const std::string& file, LauncherGame& found,
                    std::vector<Ignored>& ignored)
{
    const std::string umu =
        FindUmuRun({f.umuPath}, env, {"/usr/local/share/umu", "/usr/share/umu", "/opt/umu", f.runtime + "/umu"});
    auto geProton = [&] {
        // Inside its Flatpak, umu's data folder is the app's.
        const std::string data = f.flatpakApp.empty() ? env.dataHome() : FlatpakAppFolder(f.flatpakApp, env) + "/data";
        const std::string build = UmuOfflineGeProton(data);
        found.umu = umu;
        found.protonPath = "GE-Proton";
        found.wineProgram = build.empty() ? std::string() : ProtonBuildWine(build);
        found.wineName = (build.empty() ? std::string("GE-Proton") : build.substr(build.rfind('/') + 1)) + " (umu)";
        if (umu.empty() && found.wineProgram.empty())
            ignored.push_back({file, "Lutris runs this game with GE-Proton through umu, and neither umu-run nor a "
                                     "GE-Proton build was found: no wine is used with its prefix"});
    };
    if (version == kGeProton)
        return geProton();

    std::string program;
    if (version == "system") {
        if (!FindProgramIn("wine", env.path).empty()) {
            found.wineName = "system";
            found.pathWine = true;
            return;
        }
        program = "wine";
    } else if (version == "custom") {
        program = customWine;
    } else if (const std::string proton = ProtonBuildFolder(f, version, env); !proton.empty()) {
        found.wineName = version;
        found.wineProgram = ProtonBuildWine(proton);
        found.protonPath = proton;
        found.umu = umu;
        if (found.wineProgram.empty()) {
            ignored.push_back({proton, "a Proton build without files/bin/wine or dist/bin/wine"});
            found.umu.clear();
        }
        return;
    } else {
        program = f.runners + "/wine/" + version + "/bin/wine";
        for (const NamedWine& named : kNamedWines)
            if (version == named.version)
                program = named.program;
    }
    if (!program.empty() && IsFile(program)) {
        found.wineName = version;
        found.wineProgram = program;
        return;
    }
    ignored.push_back({program.empty() ? file : program, "missing: Lutris' Wine \"" + version +
                                                             "\" is not installed, so it runs GE-Proton through umu"});
    geProton();
}

// Whether a game settings file in games/ runs a program inside the
// installation: what tells, when the game list cannot be read, that Lutris
// may run this game.
bool SettingsNameGame(const Folders& f, const std::string& installDir, const Environment& env)
{
    const std::string games = f.config + "/games";
    DIR* dir = ::opendir(games.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".yml") == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        std::vector<Ignored> passedOver; // other games' files are not this game's concern
        const std::optional<YAML::Node> yaml = ReadYaml(games + "/" + name, passedOver);
        if (!yaml)
            continue;
        bool wrong = false;
        const std::optional<std::string> exe = YamlText(YamlChild(*yaml, "game"), "exe", wrong);
        if (!wrong && exe && !exe->empty() && InsideFolder(HostPath(*exe, f, env), installDir))
            return true;
    }
    return false;
}

// The game list could not be read (the last entry of ignored says why):
// when Lutris's settings name the installation, the game is Lutris's and
// its entry unusable; otherwise Lutris is passed over.
std::optional<LauncherGame> ListUnreadable(const Folders& f, const std::string& installDir, const Environment& env,
                                           std::vector<Ignored>& ignored)
{
    if (!SettingsNameGame(f, installDir, env))
        return std::nullopt;
    if (!ignored.empty() && ignored.back().what == f.db)
        ignored.back().why += ignored.back().why.find("locked") != std::string::npos
                                  ? " (Lutris is writing it: close Lutris and try again)"
                                  : " (Lutris's game list: repair it in Lutris, or replace it with its backup)";
    return UnusableGame(Launcher::Lutris, f.data, f.flatpakApp);
}

std::optional<LauncherGame> FindIn(const Folders& f, const std::string& installDir, const Environment& env,
                                   std::vector<Ignored>& ignored)
{
    const std::string& dbPath = f.db;
    // SQLite would open a pipe in the list's place and wait on it for ever.
    const std::optional<std::string> problem = RecordFileProblem(dbPath);
    if (!problem)
        return std::nullopt;
    if (!problem->empty()) {
        ignored.push_back({dbPath, *problem});
        return ListUnreadable(f, installDir, env, ignored);
    }
    const std::optional<std::vector<Row>> rows = ReadGames(dbPath, ignored);
    if (!rows)
        return ListUnreadable(f, installDir, env, ignored);

    for (const Row& row : *rows) {
        if (row.runner != "wine" || row.installed == 0)
            continue;
        const std::string directory = row.hasDirectory ? HostPath(row.directory, f, env) : std::string();
        const bool inDirectory = !directory.empty() && SameFolder(directory, installDir);
        // A config id is a file name in games/; anything else is not Lutris's.
        if (row.configpath.empty() || row.configpath.find('/') != std::string::npos || row.configpath == "." ||
            row.configpath == "..") {
            if (inDirectory) {
                ignored.push_back({dbPath, "Lutris game \"" + row.slug + "\" has no usable configpath"});
                return UnusableGame(Launcher::Lutris, f.data, f.flatpakApp);
            }
            continue;
        }

        GameFile game = ReadGameFile(f, row, ignored);
        if (game.malformed) {
            if (inDirectory) {
                ignored.back().why += " (Lutris game \"" + row.slug + "\": repair the file, or set the game up again "
                                      "in Lutris)";
                return UnusableGame(Launcher::Lutris, f.data, f.flatpakApp);
            }
            continue;
        }
        if (!game.yaml) {
            if (inDirectory) {
                ignored.push_back({game.path, "missing, but Lutris game \"" + row.slug + "\" names this installation"});
                return UnusableGame(Launcher::Lutris, f.data, f.flatpakApp);
            }
            continue;
        }
        const YAML::Node gameSection = YamlChild(*game.yaml, "game");
        bool wrong = !gameSection.IsNull() && !gameSection.IsMap();
        const std::optional<std::string> exe = YamlText(gameSection, "exe", wrong);
        const std::optional<std::string> prefix = YamlText(gameSection, "prefix", wrong);
        if (wrong) {
            ignored.push_back({game.path, "malformed: game exe or prefix is not text"});
            if (inDirectory)
                return UnusableGame(Launcher::Lutris, f.data, f.flatpakApp);
            continue;
        }
        std::string exePath = exe ? ExpandHome(*exe, env) : std::string();
        if (!exePath.empty() && exePath.front() != '/' && !directory.empty())
            exePath = directory + "/" + exePath;
        exePath = exePath.empty() ? exePath : HostPath(exePath, f, env);
        if (!inDirectory && (exePath.empty() || !InsideFolder(exePath, installDir)))
            continue;

        // Without a prefix of its own Lutris runs the game in the prefix
        // that holds its exe.
        const std::string prefixFolder =
            prefix && !prefix->empty() ? HostPath(*prefix, f, env) : PrefixHoldingExe(exePath);
        if (prefixFolder.empty()) {
            ignored.push_back({game.path, "Lutris game \"" + row.slug +
                                              "\" has no Wine prefix set, and no prefix holds its exe"});
            return std::nullopt;
        }

        // The game's wine section, then the runner's; "ge-proton" in the
        // game's leaves the choice to the runner's, as Lutris reads it.
        const std::string runnerFile = f.config + "/runners/wine.yml";
        std::optional<std::string> gameVersion, runnerVersion, customWine;
        if (!RunnerSetting(game.yaml, game.path, "version", gameVersion, ignored) ||
            !RunnerSetting(game.yaml, game.path, "custom_wine_path", customWine, ignored))
            return UnusableGame(Launcher::Lutris, f.data, f.flatpakApp);
        auto chosen = [](const std::optional<std::string>& v) { return v && !v->empty() && *v != kGeProton; };
        if (!chosen(gameVersion) || (*gameVersion == "custom" && !customWine)) {
            const size_t before = ignored.size();
            const std::optional<YAML::Node> runner = ReadYaml(runnerFile, ignored);
            if (ignored.size() != before || !RunnerSetting(runner, runnerFile, "version", runnerVersion, ignored) ||
                !RunnerSetting(runner, runnerFile, "custom_wine_path", customWine, ignored))
                return UnusableGame(Launcher::Lutris, f.data, f.flatpakApp);
        }
        const std::string version = chosen(gameVersion)     ? *gameVersion
                                    : chosen(runnerVersion) ? *runnerVersion
                                                            : std::string(kGeProton);
        if (version.find('/') != std::string::npos || version == "..") {
            ignored.push_back({game.path, "malformed: wine version \"" + version + "\" is not a build name"});
            return UnusableGame(Launcher::Lutris, f.data, f.flatpakApp);
        }

        LauncherGame found;
        found.launcher = Launcher::Lutris;
        found.id = row.slug;
        found.launchId = row.id;
        found.lastPlayed = row.lastplayed;
        found.root = f.data;
        found.flatpakApp = f.flatpakApp;
        found.prefix = prefixFolder;
        ResolveVersion(f, env, version, customWine ? HostPath(*customWine, f, env) : std::string(), game.path,
                       found, ignored);
        return found;
    }
    return std::nullopt;
}

} // namespace

namespace {

// Lutris keeps its settings in ~/.config/lutris while that exists, else
// beside its data.
std::vector<LauncherRoot> LutrisRoots(const Environment& env)
{
    std::vector<LauncherRoot> roots;
    if (!env.dataHome().empty())
        roots.push_back({env.dataHome() + "/lutris", "", env.configHome() + "/lutris"});
    if (const std::string app = FlatpakAppFolder(kFlatpakApp, env); !app.empty())
        roots.push_back({app + "/data/lutris", kFlatpakApp, app + "/config/lutris"});
    return roots;
}

std::optional<LauncherGame> ReadLutris(const LauncherRoot& root, const std::string& installDir,
                                       const Environment& env, std::vector<Ignored>& ignored)
{
    const std::string& data = root.folder;
    Folders f{IsFolder(root.settings) ? root.settings : data, data, root.flatpakApp, data + "/pga.db",
              data + "/runners", data + "/runtime", ""};
    if (const std::optional<std::string> conf = ReadLauncherFile(f.config + "/lutris.conf", ignored)) {
        if (const std::string db = platform::ProfileLookup(*conf, "lutris", "pga_path"); !db.empty())
            f.db = HostPath(db, f, env);
        if (const std::string dir = platform::ProfileLookup(*conf, "lutris", "runner_dir"); !dir.empty())
            f.runners = HostPath(dir, f, env);
        if (const std::string dir = platform::ProfileLookup(*conf, "lutris", "runtime_dir"); !dir.empty())
            f.runtime = HostPath(dir, f, env);
        if (const std::string dir = platform::ProfileLookup(*conf, "lutris", "umu_path"); !dir.empty())
            f.umuPath = HostPath(dir, f, env);
    }
    return FindIn(f, installDir, env, ignored);
}

// Lutris starts a game by its number in the list, with its own settings and
// no others; a game without a number starts directly.
LauncherCommand LutrisStart(const LauncherGame& game, const std::string&, const std::vector<std::string>&)
{
    if (game.launchId.empty())
        return {};
    LauncherCommand c = LauncherProgram(game, "lutris");
    c.args.push_back("lutris:rungameid/" + game.launchId);
    return c;
}

} // namespace

extern const LauncherRow kLutrisRow = {
    .id = Launcher::Lutris,
    .name = "Lutris",
    .flatpakApp = kFlatpakApp,
    .roots = LutrisRoots,
    .read = ReadLutris,
    .start = LutrisStart,
    .passesArguments = false,
    .proton = false,
};

} // namespace wine
