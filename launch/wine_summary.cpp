#include "launch/wine_summary.h"

#include <vector>

#include "core/ini_access.h"
#include "launch/command_line.h"
#include "platform/process.h"

namespace modShell {
namespace {

// An interface text, or the English one when the INI is older than the key.
std::string TextOr(const std::string& key, const char* english)
{
    std::string text = modZEM_Setup_Main::Text(key);
    return text.empty() ? std::string(english) : text;
}

std::string Filled(std::string text, const std::string& one, const std::string& two = {})
{
    for (const auto& [mark, value] : {std::pair<const char*, const std::string&>{"%1", one}, {"%2", two}}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, 2, value);
    }
    return text;
}

std::string Joined(const std::vector<std::string>& pieces)
{
    std::string out;
    for (const std::string& p : pieces) {
        if (p.empty())
            continue;
        if (!out.empty())
            out += " \u00B7 ";
        out += p;
    }
    return out;
}

std::string LauncherName(wine::Launcher launcher)
{
    const wine::LauncherRow* row = wine::RowOf(launcher);
    if (row && row->textKey)
        return TextOr(row->textKey, row->name);
    return wine::LauncherText(launcher);
}

std::string SourceName(wine::Source source)
{
    switch (source) {
    case wine::Source::Choice:
        return TextOr("Wine.FromChoice", "chosen prefix");
    case wine::Source::AboveInstallation:
        return TextOr("Wine.FromAbove", "prefix around the game");
    case wine::Source::WinePrefixVariable:
        return "WINEPREFIX";
    default:
        return {};
    }
}

// The Wine build as the player knows it: the launcher's name for it, else
// the wine program.
std::string BuildName(const wine::GameWine& g)
{
    if (g.launcher && !g.launcher->wineName.empty())
        return g.launcher->wineName;
    return g.wineProgram.empty() ? std::string("Wine") : g.wineProgram;
}

// The build for the registry: the next start's, and the one running the
// prefix now where that is another.
std::string RegistryBuildName(const wine::GameWine& g)
{
    if (g.launcher && !g.launcher->runningWineProgram.empty() && g.launcher->runningWineProgram != g.wineProgram &&
        g.choice.wine.empty())
        return Filled(TextOr("Wine.BuildsDiffer", "%1 (now running: %2)"), BuildName(g), g.launcher->runningWineName);
    if (g.launcher && !g.launcher->wineName.empty())
        return g.launcher->wineName;
    return g.wineProgram.empty() ? std::string("Wine") : g.wineProgram;
}

} // namespace

StartRequest PlanDescribedStart(const std::string& appDir, const wine::GameWine& g)
{
    return PlanGameStart(appDir, BuildGameCommandLine(appDir, 0, true, 0, ""), g);
}

WineSummary DescribeWine(const wine::GameWine& g, const StartRequest& start)
{
    WineSummary s;
    if (g.hasPrefix()) {
        const std::string prefix = Filled(TextOr("Wine.Prefix", "prefix %1"), g.prefix.folder);
        std::vector<std::string> pieces =
            g.launcher ? std::vector<std::string>{LauncherName(g.launcher->launcher), RegistryBuildName(g), prefix}
                       : std::vector<std::string>{SourceName(g.prefix.source), prefix};
        // Other launchers naming the game too, so that the player can choose one.
        for (const wine::LauncherGame& other : g.otherLaunchers)
            pieces.push_back(Filled(TextOr("Wine.AlsoIn", "also in %1"), LauncherName(other.launcher)));
        s.registry = Filled(TextOr("Wine.Registry", "Registry: %1"), Joined(pieces));
    } else if (g.launcher) {
        // Nothing is stored then: never in another prefix, nor in our file.
        s.registry = Filled(TextOr("Wine.LauncherNoPrefix", "Registry: none (%1's prefix cannot be used)"),
                            LauncherName(g.launcher->launcher));
    } else {
        s.registry = TextOr("Wine.OwnRegistry", "Registry: ZEM Setup's own file (no Wine prefix)");
    }

    std::string how;
    if (!start.refused.empty() && g.launcher)
        how = Filled(TextOr("Wine.NoStart", "none (%1 cannot start the game as set up)"),
                     LauncherName(g.launcher->launcher));
    else if (start.through != wine::Launcher::None)
        how = Filled(TextOr("Wine.Through", "through %1"), LauncherName(start.through));
    else if (!start.missingLauncher.empty())
        how = Filled(TextOr("Wine.LauncherMissing", "%1 was not found, so the game starts directly with %2"),
                     start.missingLauncher, BuildName(g));
    else if (start.exact && !platform::IsWindowsProgram(g.gameProgram))
        how = TextOr("Wine.Native", "quel.exe directly");
    else
        how = Filled(TextOr("Wine.Direct", "directly with %1"), BuildName(g));
    s.start = Filled(TextOr("Wine.Start", "Start: %1"), how);
    if (start.argumentsDropped)
        s.note = Filled(TextOr("Wine.NoArguments",
                               "%1 passes the game no arguments; its settings reach it through its files"),
                        LauncherName(start.through));
    return s;
}

WineSummary DescribeWineReading()
{
    return {TextOr("Wine.Reading", "Registry: reading the launchers' records \u2026"),
            TextOr("Wine.StartReading", "Start: known once the launchers' records are read")};
}

WineSummary DescribeWineUnread(const std::string& unread)
{
    return {Filled(TextOr("Wine.Unread", "Registry: not known (%1 did not answer)"), unread),
            TextOr("Wine.StartReading", "Start: known once the launchers' records are read")};
}

std::string WineNotKnownText(const std::string& unread)
{
    if (unread.empty())
        return TextOr("WineReading.Message", "The game's Wine set-up is still being read from the launchers' records. "
                                             "Try again in a moment.");
    return Filled(TextOr("WineUnread.Message",
                         "The launchers' records could not be read: %1 did not answer. The game was not started and "
                         "nothing was written to its registry."),
                  unread);
}

} // namespace modShell
