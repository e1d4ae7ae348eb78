#include "wine/discovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

#include "platform/path.h"
#include "platform/process.h"
#include "wine/files.h"
#include "wine/launchers/table.h"
#include "wine/prefix.h"
#include "wine/server.h"

namespace wine {

// The operating system services this room builds on.
using namespace platform;
namespace {

// "wine" (or another name) on the given PATH; the process's when empty.
std::string OnPath(const std::string& name, const std::string& path)
{
    return path.empty() ? platform::FindOnPath(name) : FindProgramIn(name, path);
}

// A launcher's programs are run by the tool: each one the player may not
// trust is dropped and named (no other build takes its place).
void HoldProgramsToOwnership(LauncherGame& game, std::vector<Ignored>& ignored)
{
    for (std::string* program : {&game.wineProgram, &game.umu}) {
        if (program->empty())
            continue;
        if (const std::string why = ProgramUnsafeReason(*program); !why.empty()) {
            ignored.push_back({*program, why});
            program->clear();
        }
    }
    if (!game.protonPath.empty() && game.protonPath.front() == '/') {
        if (const std::string why = ProgramUnsafeReason(game.protonPath + "/proton"); !why.empty()) {
            ignored.push_back({game.protonPath, why});
            game.protonPath.clear();
            game.umu.clear();
        }
    }
}

} // namespace

std::string WineProgram(const Choice& choice)
{
    if (choice.wine.empty())
        return FindOnPath("wine");
    if (choice.wine.find('/') == std::string::npos)
        return FindOnPath(choice.wine);
    const std::string path = Absolute(choice.wine);
    return IsProgram(path) ? path : std::string();
}

GameWine ForInstallation(const std::string& installDir, const std::string& iniPath, const Environment& env)
{
    GameWine g;
    g.choice = LoadChoice(iniPath);
    if (auto chosen = ChosenPrefix(installDir, g.choice, env, g.prefix)) {
        g.prefix.folder = *chosen;
        g.prefix.source = Source::Choice;
    } else if (std::vector<LauncherGame> games = FindLauncherGames(installDir, env, g.ignored); !games.empty()) {
        // Several launchers name it: the one that ran it last decides; the
        // others are named, so that the player can choose one of them.
        for (LauncherGame& game : games)
            HoldProgramsToOwnership(game, g.ignored);
        g.launcher = std::move(games.front());
        g.otherLaunchers.assign(std::make_move_iterator(games.begin() + 1), std::make_move_iterator(games.end()));
        // The launcher's records name the installation: its prefix or none,
        // never another one the game does not run in.
        const std::string& pfx = g.launcher->prefix;
        if (!pfx.empty()) {
            if (!IsPrefix(pfx))
                g.ignored.push_back({pfx, "no system.reg"});
            else if (UsablePrefix(pfx, g.ignored))
                g.prefix = {Absolute(pfx), Source::Launcher, g.prefix.ignoredChoice};
        }
    } else {
        HandMadePrefix(installDir, env, g.prefix, g.ignored);
    }
    g.gameProgram = ResolvePath(installDir + "\\quel.exe");
    g.gameBits = ProgramBits(g.gameProgram);
    // The player's wine, else the launcher's build, else the PATH's. A Proton
    // prefix whose build was not found gets none: another build would
    // upgrade it, or clash with its running server.
    const LauncherRow* row = g.launcher ? RowOf(g.launcher->launcher) : nullptr;
    const bool proton = row && row->proton;
    if (!g.choice.wine.empty())
        g.wineProgram = g.choice.wine.find('/') == std::string::npos ? OnPath(g.choice.wine, env.path)
                                                                     : WineProgram(g.choice);
    else if (g.launcher && !g.launcher->wineProgram.empty())
        g.wineProgram = g.launcher->wineProgram;
    else if (!proton && (!g.launcher || g.launcher->pathWine))
        g.wineProgram = OnPath("wine", env.path);
    // A server running now belongs to the build that started it.
    g.serverWineProgram = g.choice.wine.empty() && g.launcher && !g.launcher->runningWineProgram.empty()
                              ? g.launcher->runningWineProgram
                              : g.wineProgram;
    if (g.hasPrefix()) {
        g.prefixBits = PrefixBits(g.prefix.folder);
        g.wow64View = g.gameBits == Bits::Bits32 && g.prefixBits == Bits::Bits64;
        struct stat st {};
        if (::stat(g.prefix.folder.c_str(), &st) == 0) {
            g.prefixDevice = st.st_dev;
            g.prefixInode = st.st_ino;
        }
    }
    return g;
}

void ProbeServer(GameWine& g, const Environment& env)
{
    g.server = g.hasPrefix() ? RunningServer(g.prefix.folder, env, SandboxApps(g)) : Server{};
}

std::string LauncherNoPrefixReason(const GameWine& g)
{
    if (!g.launcher || g.hasPrefix())
        return {};
    const LauncherGame& l = *g.launcher;
    const std::string who = LauncherText(l.launcher) + (l.id.empty() ? "" : " (id " + l.id + ")");
    // The reason: what was said of its prefix, else the last thing passed
    // over (a reader that cannot use the game's entry names it last).
    const Ignored* why = g.ignored.empty() ? nullptr : &g.ignored.back();
    for (const Ignored& i : g.ignored)
        if (!l.prefix.empty() ? i.what == l.prefix : !l.id.empty() && i.what.find("/" + l.id + "/") != std::string::npos)
            why = &i;
    return who + " runs this game, but its Wine prefix cannot be used" +
           (why ? " (" + why->what + ": " + why->why + ")" : std::string());
}

std::string LauncherNamesNoPrefix(const GameWine& g)
{
    const std::string reason = LauncherNoPrefixReason(g);
    return reason.empty() ? reason : reason + "; nothing is written to another prefix; " + kChoosePrefixByHand;
}

} // namespace wine
