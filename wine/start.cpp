#include "wine/launcher_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/path.h"


namespace wine {
namespace {

bool IsSteam(const LauncherGame& l)
{
    return l.launcher == Launcher::Steam || l.launcher == Launcher::SteamShortcut;
}

// umu takes WINEPREFIX as Proton's data folder: Proton runs the prefix in
// its pfx folder, which umu links to the folder itself when there is none.
// Steam keeps the prefix in compatdata/<id>/pfx and hands Proton
// compatdata/<id>; given the pfx itself, umu would put a pfx link, and
// Proton its own records, inside the prefix.
std::string UmuPrefix(const GameWine& g)
{
    const std::string& pfx = g.prefix.folder;
    if (IsSteam(*g.launcher) && pfx.size() > 4 && pfx.compare(pfx.size() - 4, 4, "/pfx") == 0)
        return pfx.substr(0, pfx.size() - 4);
    return pfx;
}

ExactProgram DirectStart(const GameWine& g, const std::string& gameProgram, const std::vector<std::string>& args)
{
    std::vector<std::string> all;
    all.reserve(args.size() + 1);
    all.push_back(gameProgram);
    all.insert(all.end(), args.begin(), args.end());
    // A build the launcher runs through umu starts through umu, in the
    // launcher's prefix (without one umu would make a prefix of its own).
    if (g.launcher && !g.launcher->umu.empty() && !g.launcher->protonPath.empty() && g.choice.wine.empty() &&
        g.hasPrefix()) {
        ExactProgram prog;
        prog.program = g.launcher->umu;
        prog.args = std::move(all);
        prog.environment = {{"WINEPREFIX", UmuPrefix(g)}, {"PROTONPATH", g.launcher->protonPath}};
        // Steam's app id reaches Proton as it does under Steam (umu takes it
        // from "umu-<id>"); umu before 1.2.3 starts nothing without a GAMEID.
        if (IsSteam(*g.launcher))
            prog.environment.emplace_back("GAMEID", g.launcher->launcher == Launcher::Steam && !g.launcher->id.empty()
                                                        ? "umu-" + g.launcher->id
                                                        : std::string("umu-default"));
        return prog;
    }
    return WineCommand(g, std::move(all));
}

// The launcher's own command: the program name it is started by (on the
// host, or "flatpak" for its Flatpak) and the arguments before the game's.
struct LauncherCommand {
    std::string name;
    std::vector<std::string> args;
};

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

LauncherCommand CommandOf(const LauncherGame& l, const std::string& gameProgram, const std::vector<std::string>& args)
{
    const bool flatpak = !l.flatpakApp.empty();
    LauncherCommand c;
    switch (l.launcher) {
    case Launcher::Steam:
        // Not steam://run/<id>, which drops the arguments.
        c.name = flatpak ? "flatpak" : "steam";
        if (flatpak)
            c.args = {"run", l.flatpakApp};
        c.args.push_back("-applaunch");
        c.args.push_back(l.id);
        c.args.insert(c.args.end(), args.begin(), args.end());
        break;
    case Launcher::SteamShortcut:
        // Steam's own shortcut, with its launch options, Proton and runtime;
        // the game id is the shortcut's app id over Steam's shortcut mark.
        c.name = flatpak ? "flatpak" : "steam";
        if (flatpak)
            c.args = {"run", l.flatpakApp};
        c.args.push_back("steam://rungameid/" + std::to_string(SteamShortcutGameId(l.id)));
        break;
    case Launcher::Heroic:
        c.name = flatpak ? "flatpak" : "xdg-open";
        if (flatpak)
            c.args = {"run", l.flatpakApp};
        c.args.push_back(HeroicLaunchUrl(l.id, l.heroicRunner, args));
        break;
    case Launcher::Lutris:
        // Lutris starts the game with its own settings and no others.
        c.name = flatpak ? "flatpak" : "lutris";
        if (flatpak)
            c.args = {"run", l.flatpakApp};
        c.args.push_back("lutris:rungameid/" + l.launchId);
        break;
    case Launcher::Bottles:
        c.name = flatpak ? "flatpak" : "bottles-cli";
        if (flatpak)
            c.args = {"run", "--command=bottles-cli", l.flatpakApp};
        // One argument per value, so a name or path that begins with "-" is
        // not read as an option.
        c.args.insert(c.args.end(), {"run", "--bottle=" + l.id, "--executable=" + BottlesPath(l, gameProgram)});
        c.args.insert(c.args.end(), args.begin(), args.end());
        break;
    default:
        break;
    }
    return c;
}

} // namespace

bool StartsThroughLauncher(Launcher launcher)
{
    return launcher == Launcher::Steam || launcher == Launcher::SteamShortcut || launcher == Launcher::Heroic ||
           launcher == Launcher::Bottles || launcher == Launcher::Lutris;
}

bool PassesArguments(Launcher launcher)
{
    return launcher != Launcher::Lutris && launcher != Launcher::SteamShortcut;
}

bool NeedsArguments(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (platform::EqualsNoCase(a, "+map"))
            return true;
    return false;
}

uint64_t SteamShortcutGameId(const std::string& appId)
{
    const uint64_t id = std::strtoull(appId.c_str(), nullptr, 10) & 0xffffffffULL;
    return (id << 32) | 0x02000000ULL;
}

std::string FindProgramIn(const std::string& name, const std::string& searchPath)
{
    size_t from = 0;
    while (from <= searchPath.size()) {
        size_t colon = searchPath.find(':', from);
        if (colon == std::string::npos)
            colon = searchPath.size();
        const std::string dir = searchPath.substr(from, colon - from);
        // Only absolute folders: the tool's current folder is no place to
        // pick a launcher from.
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        from = colon + 1;
    }
    return {};
}

std::string PercentEncoded(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string HeroicLaunchUrl(const std::string& appName, const std::string& runner,
                            const std::vector<std::string>& args)
{
    std::string url = "heroic://launch?appName=" + PercentEncoded(appName) + "&runner=" + PercentEncoded(runner);
    for (const std::string& a : args)
        url += "&arg=" + PercentEncoded(a);
    return url;
}

GameStartPlan PlanWindowsStart(const GameWine& g, const std::string& gameProgram, const std::vector<std::string>& args,
                               const std::string& workingDir, const Environment& env)
{
    GameStartPlan plan;
    const bool through = g.launcher && StartsThroughLauncher(g.launcher->launcher) && !g.choice.directStart() &&
                         (PassesArguments(g.launcher->launcher) || !NeedsArguments(args)) &&
                         !(g.launcher->launcher == Launcher::Lutris && g.launcher->launchId.empty());
    if (through) {
        const LauncherGame& l = *g.launcher;
        // Without an id the launcher would be asked to start nothing (or
        // whatever its command line makes of an empty word).
        if (l.id.empty()) {
            plan.refused = LauncherNoPrefixReason(g);
            if (plan.refused.empty())
                plan.refused = LauncherText(l.launcher) + " runs this game, but its records give no id to start it by";
            plan.refused += std::string("; the game is not started; ") + kChoosePrefixByHand;
            return plan;
        }
        const LauncherCommand c = CommandOf(l, gameProgram, args);
        const std::string program = FindProgramIn(c.name, env.path);
        if (!program.empty() && l.launcher == Launcher::Bottles) {
            bool argsRead = false;
            for (const std::string& a : args)
                argsRead = argsRead || ShellReads(a, false);
            if (BottlesPath(l, gameProgram).empty() || argsRead) {
                plan.refused = "bottles-cli hands the game's path and arguments to a shell, which would read "
                               "characters in " + (argsRead ? std::string("its arguments") : gameProgram) +
                               "; choose the direct start (zem-setup-cli wine start=direct)";
                return plan;
            }
        }
        if (!program.empty()) {
            plan.program.program = program;
            plan.program.args = c.args;
            plan.program.workingDir = workingDir;
            plan.through = g.launcher->launcher;
            plan.argumentsDropped = !PassesArguments(plan.through) && !args.empty();
            return plan;
        }
        plan.missing = c.name;
    }
    // A launcher's game started directly runs in that launcher's prefix or
    // not at all: without WINEPREFIX, Wine would use ~/.wine.
    if (g.launcher && !g.hasPrefix()) {
        plan.refused =
            LauncherNoPrefixReason(g) + "; the game is not started in another prefix; " + kChoosePrefixByHand;
        return plan;
    }
    plan.program = DirectStart(g, gameProgram, args);
    plan.program.workingDir = workingDir;
    return plan;
}

} // namespace wine
