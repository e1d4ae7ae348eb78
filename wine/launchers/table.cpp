#include "wine/launchers/table.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace wine {

const std::vector<const LauncherRow*>& LauncherTable()
{
    static const std::vector<const LauncherRow*> rows = {&kSteamRow, &kSteamShortcutRow, &kHeroicRow, &kLutrisRow,
                                                         &kBottlesRow};
    return rows;
}

const LauncherRow* RowOf(Launcher launcher)
{
    for (const LauncherRow* row : LauncherTable())
        if (row->id == launcher)
            return row;
    return nullptr;
}

std::string LauncherText(Launcher launcher)
{
    const LauncherRow* row = RowOf(launcher);
    return row ? row->name : "none";
}

std::vector<std::string> LauncherFlatpaks()
{
    std::vector<std::string> apps;
    for (const LauncherRow* row : LauncherTable())
        if (row->flatpakApp && std::find(apps.begin(), apps.end(), row->flatpakApp) == apps.end())
            apps.emplace_back(row->flatpakApp);
    return apps;
}

bool StartsThroughLauncher(Launcher launcher)
{
    const LauncherRow* row = RowOf(launcher);
    return row && row->start;
}

bool PassesArguments(Launcher launcher)
{
    const LauncherRow* row = RowOf(launcher);
    return row && row->passesArguments;
}

LauncherCommand LauncherProgram(const LauncherGame& game, const std::string& nativeName, bool flatpakCommand)
{
    if (game.flatpakApp.empty())
        return {nativeName, {}, {}};
    LauncherCommand c{"flatpak", {"run"}, {}};
    if (flatpakCommand)
        c.args.push_back("--command=" + nativeName);
    c.args.push_back(game.flatpakApp);
    return c;
}

namespace {
std::mutex g_readingLock;
std::string g_reading; // guarded by g_readingLock

void NoteReading(std::string what)
{
    const std::lock_guard<std::mutex> lock(g_readingLock);
    g_reading = std::move(what);
}

std::optional<LauncherGame> FindWith(const LauncherRow& row, const std::string& installDir, const Environment& env,
                                     std::vector<Ignored>& ignored)
{
    if (!row.roots || !row.read)
        return std::nullopt;
    return FindInRoots(row.roots(env), row.name, ignored,
                       [&](const LauncherRoot& root) { return row.read(root, installDir, env, ignored); });
}
} // namespace

std::string LauncherBeingRead()
{
    const std::lock_guard<std::mutex> lock(g_readingLock);
    return g_reading;
}

std::optional<LauncherGame> FindGameIn(Launcher launcher, const std::string& installDir, const Environment& env,
                                       std::vector<Ignored>& ignored)
{
    const LauncherRow* row = RowOf(launcher);
    return row ? FindWith(*row, installDir, env, ignored) : std::nullopt;
}

std::vector<LauncherGame> FindLauncherGames(const std::string& installDir, const Environment& env,
                                            std::vector<Ignored>& ignored)
{
    std::vector<LauncherGame> games;
    for (const LauncherRow* row : LauncherTable()) {
        if (!row->read)
            continue;
        NoteReading(row->name);
        if (auto game = FindWith(*row, installDir, env, ignored))
            games.push_back(std::move(*game));
    }
    if (games.size() > 1)
        for (LauncherGame& game : games)
            if (const LauncherRow* row = RowOf(game.launcher); row && row->lastPlayed) {
                NoteReading(row->name);
                game.lastPlayed = row->lastPlayed(game, installDir, env, ignored);
            }
    NoteReading({});
    std::stable_sort(games.begin(), games.end(),
                     [](const LauncherGame& a, const LauncherGame& b) { return a.lastPlayed > b.lastPlayed; });
    return games;
}

} // namespace wine
