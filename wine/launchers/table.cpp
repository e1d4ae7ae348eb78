#include "wine/launcher.h"
#include "wine/launcher_files.h"
#include "wine/steam_records.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <utility>

namespace wine {
namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A group only the player is in: the user's own group of the same name,
// listing no one else (the usual set-up with a umask of 002).
bool PlayersOwnGroup(gid_t gid)
{
    const uid_t me = ::geteuid();
    if (gid != ::getegid())
        return false;
    const passwd* pw = ::getpwuid(me);
    const std::string user = pw && pw->pw_name ? pw->pw_name : "";
    const group* gr = ::getgrgid(gid);
    if (user.empty() || !gr || !gr->gr_name || user != gr->gr_name)
        return false;
    for (char** m = gr->gr_mem; m && *m; ++m)
        if (user != *m)
            return false;
    return true;
}

} // namespace

std::string LauncherText(Launcher launcher)
{
    switch (launcher) {
    case Launcher::Steam:
        return "Steam";
    case Launcher::SteamShortcut:
        return "Steam (non-Steam game)";
    case Launcher::Heroic:
        return "Heroic";
    case Launcher::Lutris:
        return "Lutris";
    case Launcher::Bottles:
        return "Bottles";
    case Launcher::None:
        break;
    }
    return "none";
}

LauncherGame UnusableGame(Launcher launcher, const std::string& root, const std::string& flatpakApp)
{
    LauncherGame game;
    game.launcher = launcher;
    game.root = root;
    game.flatpakApp = flatpakApp;
    return game;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    const std::string ra = ResolvedPath(a);
    return !ra.empty() && ra == ResolvedPath(b);
}

bool InsideFolder(const std::string& path, const std::string& folder)
{
    const std::string rp = ResolvedPath(path);
    const std::string rf = ResolvedPath(folder);
    if (rp.empty() || rf.empty())
        return false;
    if (rp == rf)
        return true;
    const std::string base = rf == "/" ? rf : rf + "/";
    return rp.compare(0, base.size(), base) == 0;
}

namespace {

// The ownership rule for anything a launcher's records lead to: the player
// owns it (or root, where allowRoot) and no one else may write it. Empty
// when it holds, or when the path does not exist.
std::string OwnershipProblem(const std::string& path, bool allowRoot)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (st.st_uid != ::geteuid() && !(allowRoot && st.st_uid == 0))
        return "owned by another user";
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !PlayersOwnGroup(st.st_gid)))
        return "writable by others";
    return {};
}

} // namespace

std::string PrefixUnsafeReason(const std::string& prefixFolder)
{
    for (const std::string& p : {prefixFolder, prefixFolder + "/system.reg"})
        if (std::string why = OwnershipProblem(p, false); !why.empty())
            return why;
    return {};
}

std::string BuildUnsafeReason(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths)
        if (std::string why = OwnershipProblem(p, true); !why.empty())
            return p + " is " + why;
    return {};
}

std::string ProgramUnsafeReason(const std::string& program)
{
    // root's programs are the system's own Wine and umu: whoever is root
    // owns the machine already.
    for (const std::string& p : {ParentOf(program), program})
        if (std::string why = OwnershipProblem(p, true); !why.empty())
            return why;
    return {};
}

std::string FlatpakHostPath(const std::string& path, const std::string& appId, const Environment& env)
{
    if (env.home.empty() || appId.empty())
        return path;
    const std::string home = env.home + "/";
    if (path.compare(0, home.size(), home) != 0 || Exists(path))
        return path;
    const std::string sandboxed = env.home + "/.var/app/" + appId + "/" + path.substr(home.size());
    return Exists(sandboxed) ? sandboxed : path;
}

namespace {
std::mutex g_readingLock;
std::string g_reading; // guarded by g_readingLock

void NoteReading(std::string what)
{
    const std::lock_guard<std::mutex> lock(g_readingLock);
    g_reading = std::move(what);
}
} // namespace

std::string LauncherBeingRead()
{
    const std::lock_guard<std::mutex> lock(g_readingLock);
    return g_reading;
}

std::vector<LauncherGame> FindLauncherGames(const std::string& installDir, const Environment& env,
                                            std::vector<Ignored>& ignored)
{
    using Finder = std::optional<LauncherGame> (*)(const std::string&, const Environment&, std::vector<Ignored>&);
    const std::pair<Launcher, Finder> finders[] = {{Launcher::Steam, FindSteamGame},
                                                   {Launcher::Heroic, FindHeroicGame},
                                                   {Launcher::Lutris, FindLutrisGame},
                                                   {Launcher::Bottles, FindBottlesGame}};
    std::vector<LauncherGame> games;
    for (const auto& [launcher, find] : finders) {
        NoteReading(LauncherText(launcher));
        if (auto game = find(installDir, env, ignored))
            games.push_back(std::move(*game));
    }
    if (games.size() > 1) {
        NoteReading(LauncherText(Launcher::Steam));
        for (LauncherGame& game : games)
            if (game.launcher == Launcher::Steam || game.launcher == Launcher::SteamShortcut)
                game.lastPlayed = SteamLastPlayed(game, installDir, env, ignored);
    }
    NoteReading({});
    std::stable_sort(games.begin(), games.end(),
                     [](const LauncherGame& a, const LauncherGame& b) { return a.lastPlayed > b.lastPlayed; });
    return games;
}

std::optional<LauncherGame> FindLauncherGame(const std::string& installDir, const Environment& env,
                                             std::vector<Ignored>& ignored)
{
    std::vector<LauncherGame> games = FindLauncherGames(installDir, env, ignored);
    if (games.empty())
        return std::nullopt;
    return std::move(games.front());
}

} // namespace wine
