#include "wine/start.h"

#include "platform/path.h"
#include "wine/discovery.h"
#include "wine/launchers/table.h"
#include "wine/wine_reg.h"

namespace wine {
namespace {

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
        const LauncherRow* row = RowOf(g.launcher->launcher);
        // umu before 1.2.3 starts nothing without a GAMEID; "umu-default"
        // is its own name for a game without fixes of its own.
        const UmuStart umu =
            row && row->umu ? row->umu(*g.launcher, g.prefix.folder) : UmuStart{g.prefix.folder, "umu-default"};
        prog.environment = {{"WINEPREFIX", umu.prefix}, {"PROTONPATH", g.launcher->protonPath}};
        if (!umu.gameId.empty())
            prog.environment.emplace_back("GAMEID", umu.gameId);
        return prog;
    }
    return WineCommand(g, std::move(all));
}

} // namespace

bool NeedsArguments(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (platform::EqualsNoCase(a, "+map"))
            return true;
    return false;
}

GameStartPlan PlanWindowsStart(const GameWine& g, const std::string& gameProgram, const std::vector<std::string>& args,
                               const std::string& workingDir, const Environment& env)
{
    GameStartPlan plan;
    const LauncherRow* row = g.launcher ? RowOf(g.launcher->launcher) : nullptr;
    LauncherCommand c;
    if (row && row->start && !g.choice.directStart() && (row->passesArguments || !NeedsArguments(args)))
        c = row->start(*g.launcher, gameProgram, args);
    if (!c.name.empty()) {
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
        const std::string program = FindProgramIn(c.name, env.path);
        if (!program.empty() && !c.refused.empty()) {
            plan.refused = c.refused;
            return plan;
        }
        if (!program.empty()) {
            plan.program.program = program;
            plan.program.args = c.args;
            plan.program.workingDir = workingDir;
            plan.through = l.launcher;
            plan.argumentsDropped = !row->passesArguments && !args.empty();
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
