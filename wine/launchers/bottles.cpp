#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "wine/launchers/common.h"
#include "wine/launchers/keyvalues.h"
#include "wine/launchers/table.h"

// Bottles keeps one folder per bottle in bottles/ of its data folder (or the
// folder data.yml names in custom_bottles_path), each described by its
// bottle.yml; the bottle's folder is its Wine prefix. Its Wine builds live in
// runners/<name>/.
namespace wine {
namespace {

constexpr const char* kFlatpakApp = "com.usebottles.bottles";

// Whether a program path of the bottle names the installation's quel.exe,
// letter case aside as Windows does. Windows paths ("D:\Games\quel.exe") go
// through the bottle's drive links.
bool NamesGame(const std::string& program, const std::string& bottle, const std::string& installDir)
{
    const std::string install = ResolvedPath(installDir);
    if (program.empty() || install.empty())
        return false;
    std::string unixPath;
    if (program.size() > 2 && std::isalpha(static_cast<unsigned char>(program[0])) && program[1] == ':' &&
        (program[2] == '\\' || program[2] == '/')) {
        const std::string drive = ResolvedPath(bottle + "/dosdevices/" +
                                               LowerAscii(program.substr(0, 1)) + ":");
        if (drive.empty())
            return false;
        std::string rest = program.substr(3);
        for (char& c : rest)
            if (c == '\\')
                c = '/';
        unixPath = (drive == "/" ? "" : drive) + "/" + rest;
    } else if (program.front() == '/') {
        const std::string folder = ResolvedPath(ParentOf(program));
        const size_t slash = program.rfind('/');
        unixPath = (folder.empty() ? ParentOf(program) : folder) + "/" + program.substr(slash + 1);
    } else {
        return false;
    }
    return LowerAscii(unixPath) == LowerAscii(install + "/quel.exe");
}

// Whether a folder is a Proton build as Bottles tells: its
// toolmanifest.vdf names proton as the layer or in the command line.
bool IsProtonBuild(const std::string& folder)
{
    std::vector<Ignored> unused;
    const std::optional<std::string> text = ReadLauncherFile(folder + "/toolmanifest.vdf", unused);
    if (!text)
        return false;
    const kv::Result parsed = kv::ParseText(*text);
    const kv::Node* manifest = parsed.ok ? parsed.root.find("manifest") : nullptr;
    if (!manifest || !manifest->isBlock())
        return false;
    return manifest->value("compatmanager_layer_name").find("proton") != std::string::npos ||
           manifest->value("commandline").find("proton") != std::string::npos;
}

// The runner folder Bottles uses for a runner name: its own runners/<name>,
// else a Proton build of that name among Steam's compatibility tools (the
// Steam folders in the home, then the system's), the first found.
std::string RunnerFolder(const std::string& root, const std::string& runner, const Environment& env)
{
    if (IsFolder(root + "/runners/" + runner))
        return root + "/runners/" + runner;
    std::vector<std::string> places;
    if (!env.home.empty())
        for (const std::string& steam :
             std::vector<std::string>{"/.var/app/" + std::string(kSteamRow.flatpakApp) + "/data/Steam",
                                      "/.local/share/Steam", "/.steam/debian-installation", "/.steam/root",
                                      "/.steam/steam", "/.steam"})
            places.push_back(env.home + steam + "/compatibilitytools.d");
    places.push_back("/usr/share/steam/compatibilitytools.d");
    for (const std::string& place : places)
        if (IsFolder(place + "/" + runner) && IsProtonBuild(place + "/" + runner))
            return place + "/" + runner;
    return {};
}

// The wine a runner folder gives, as Bottles starts it: a Proton build's
// dist/ or files/ Wine, another build's bin/wine; win64 bottles use wine64
// where the build has one.
std::string RunnerWine(const std::string& runnerFolder, bool win64)
{
    std::string bin = runnerFolder + "/bin/wine";
    if (IsProtonBuild(runnerFolder)) {
        if (IsFolder(runnerFolder + "/dist"))
            bin = runnerFolder + "/dist/bin/wine";
        else if (IsFolder(runnerFolder + "/files"))
            bin = runnerFolder + "/files/bin/wine";
    }
    if (win64 && IsFile(bin + "64"))
        bin += "64";
    return bin;
}

// When Bottles last ran the game in the bottle: the newest "last_played"
// of the bottle's programs naming it in the play-time records Bottles keeps
// (process_metrics.sqlite, table playtime_totals). 0 when there are none.
long long LastPlayed(const std::string& root, const std::string& bottleName, const std::string& bottleFolder,
                     const std::string& installDir)
{
    const std::string file = root + "/process_metrics.sqlite";
    // Only a regular file: opening anything else could wait for a writer.
    if (!IsFile(file))
        return 0;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK)
        return 0;
    sqlite3_busy_timeout(db.get(), 500);
    sqlite3_stmt* rawSt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT program_path, last_played FROM playtime_totals WHERE bottle_id = ?1",
                           -1, &rawSt, nullptr) != SQLITE_OK)
        return 0;
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> st(rawSt, sqlite3_finalize);
    sqlite3_bind_text(st.get(), 1, bottleName.c_str(), -1, SQLITE_TRANSIENT);
    long long newest = 0;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        const unsigned char* path = sqlite3_column_text(st.get(), 0);
        if (path && NamesGame(reinterpret_cast<const char*>(path), bottleFolder, installDir))
            newest = std::max(newest, static_cast<long long>(sqlite3_column_int64(st.get(), 1)));
    }
    return newest;
}

std::optional<LauncherGame> ReadBottles(const LauncherRoot& from, const std::string& installDir,
                                        const Environment& env, std::vector<Ignored>& ignored)
{
    const std::string& root = from.folder;
    const std::string& flatpakApp = from.flatpakApp;
    std::string bottles = root + "/bottles";
    const std::string dataFile = root + "/data.yml";
    if (const std::optional<YAML::Node> data = ReadYaml(dataFile, ignored)) {
        bool wrong = !data->IsNull() && !data->IsMap();
        const std::optional<std::string> custom = YamlText(*data, "custom_bottles_path", wrong);
        if (wrong)
            ignored.push_back({dataFile, "malformed: custom_bottles_path is not text"});
        else if (custom && !custom->empty() && IsFolder(HostPath(*custom, flatpakApp, env)))
            bottles = HostPath(*custom, flatpakApp, env);
    }

    for (const std::string& dir : SubFolders(bottles)) {
        const std::string file = bottles + "/" + dir + "/bottle.yml";
        const std::optional<YAML::Node> yaml = ReadYaml(file, ignored);
        if (!yaml)
            continue;
        const YAML::Node& cfg = *yaml;
        if (!cfg.IsMap()) {
            ignored.push_back({file, "malformed: not a mapping of settings"});
            continue;
        }
        bool wrong = false;
        const std::optional<std::string> name = YamlText(cfg, "Name", wrong);
        const std::optional<std::string> path = YamlText(cfg, "Path", wrong);
        const std::optional<std::string> runner = YamlText(cfg, "Runner", wrong);
        const std::optional<std::string> arch = YamlText(cfg, "Arch", wrong);
        const std::optional<std::string> environment = YamlText(cfg, "Environment", wrong);
        const std::optional<std::string> customPath = YamlText(cfg, "Custom_Path", wrong);
        const YAML::Node programs = YamlChild(cfg, "External_Programs");
        if (!programs.IsNull() && !programs.IsMap())
            wrong = true;
        bool custom = false;
        if (customPath && !YAML::convert<bool>::decode(YamlChild(cfg, "Custom_Path"), custom))
            custom = !customPath->empty(); // a folder written where a flag belongs
        if (wrong) {
            ignored.push_back({file, "malformed: a setting has the wrong type"});
            continue;
        }
        // Bottles run by Steam live in Steam's folder and are Steam's games.
        if (environment && *environment == "Steam")
            continue;

        std::string folder = bottles + "/" + dir;
        if (path && !path->empty())
            folder = custom || path->front() == '/' ? HostPath(*path, flatpakApp, env) : bottles + "/" + *path;

        std::string program;
        if (programs.IsMap()) {
            for (const auto& entry : programs) {
                const YAML::Node& p = entry.second;
                bool bad = !p.IsMap();
                std::optional<std::string> programPath = YamlText(p, "path", bad);
                const std::optional<std::string> programFolder = YamlText(p, "folder", bad);
                const std::optional<std::string> executable = YamlText(p, "executable", bad);
                if (bad)
                    continue;
                if (!programPath && programFolder && executable)
                    programPath = *programFolder + "/" + *executable;
                if (programPath && NamesGame(HostPath(*programPath, flatpakApp, env), folder, installDir)) {
                    program = *programPath;
                    break;
                }
            }
        }
        if (program.empty() && !InsideFolder(installDir, folder))
            continue;

        const std::string bottleName = name && !name->empty() ? *name : dir;
        if (!runner || runner->empty()) {
            ignored.push_back({file, "bottle \"" + bottleName + "\" names no runner"});
            return std::nullopt;
        }
        if (runner->find('/') != std::string::npos || *runner == "..") {
            ignored.push_back({file, "malformed: runner \"" + *runner + "\" is not a runner name"});
            return std::nullopt;
        }

        LauncherGame game;
        game.launcher = Launcher::Bottles;
        game.id = bottleName;
        game.root = root;
        game.flatpakApp = flatpakApp;
        game.prefix = folder;
        game.program = program.empty() ? installDir + "/quel.exe" : program;
        game.lastPlayed = LastPlayed(root, bottleName, folder, installDir);
        const bool win64 = arch.value_or("win64") == "win64";
        if (runner->compare(0, 4, "sys-") == 0) {
            game.wineName = "system";
            const std::string wine = FindProgramIn("wine", env.path);
            if (win64 && !wine.empty() && IsFile(wine + "64"))
                game.wineProgram = wine + "64";
            else
                game.pathWine = true;
        } else {
            game.wineName = *runner;
            const std::string runnerFolder = RunnerFolder(root, *runner, env);
            if (!runnerFolder.empty() && IsFile(RunnerWine(runnerFolder, win64)))
                game.wineProgram = RunnerWine(runnerFolder, win64);
            else
                ignored.push_back({runnerFolder.empty() ? root + "/runners/" + *runner
                                                        : RunnerWine(runnerFolder, win64),
                                   "missing: bottle \"" + bottleName + "\" names the runner \"" + *runner +
                                       "\", which is not installed: no wine is used with it"});
        }
        return game;
    }
    return std::nullopt;
}

} // namespace

namespace {

std::vector<LauncherRoot> BottlesRoots(const Environment& env)
{
    return NativeAndFlatpak(env.dataHome(), "bottles", kFlatpakApp, "data/bottles", env);
}

// bottles-cli joins the program and its arguments into one command line
// that it runs with a shell: the program quoted (where the shell still reads
// these inside double quotes), the arguments bare. A value holding such a
// character is read by that shell, not passed on.
bool ShellReads(const std::string& text, bool quoted)
{
    static const std::string kInQuotes = "\"$`\\";
    static const std::string kBare = " \t\n\"$`\\'|&;<>()*?[]{}#~";
    if (quoted)
        return text.find_first_of(kInQuotes) != std::string::npos;
    return text.empty() || text.find_first_of(kBare) != std::string::npos;
}

// The game path to hand to bottles-cli: the bottle's own entry for it, or the
// same file by its path on the host when the entry's text would be read by
// the shell (a Windows path's backslashes); empty when both would.
std::string BottlesPath(const LauncherGame& l, const std::string& gameProgram)
{
    for (const std::string& path : {l.program, gameProgram})
        if (!path.empty() && !ShellReads(path, true))
            return path;
    return {};
}

LauncherCommand BottlesStart(const LauncherGame& game, const std::string& gameProgram,
                             const std::vector<std::string>& args)
{
    LauncherCommand c = LauncherProgram(game, "bottles-cli", true);
    const std::string path = BottlesPath(game, gameProgram);
    // One argument per value, so a name or path that begins with "-" is not
    // read as an option.
    c.args.insert(c.args.end(), {"run", "--bottle=" + game.id, "--executable=" + path});
    c.args.insert(c.args.end(), args.begin(), args.end());
    bool argsRead = false;
    for (const std::string& a : args)
        argsRead = argsRead || ShellReads(a, false);
    if (path.empty() || argsRead)
        c.refused = "bottles-cli hands the game's path and arguments to a shell, which would read characters in " +
                    (argsRead ? std::string("its arguments") : gameProgram) +
                    "; choose the direct start (zem-setup-cli wine start=direct)";
    return c;
}

} // namespace

extern const LauncherRow kBottlesRow = {
    .id = Launcher::Bottles,
    .name = "Bottles",
    .flatpakApp = kFlatpakApp,
    .roots = BottlesRoots,
    .read = ReadBottles,
    .start = BottlesStart,
    .passesArguments = true,
    .proton = false,
};

} // namespace wine
