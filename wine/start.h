#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "wine/records.h"

// Starting a Windows game the way the launcher that owns it does, so that
// the launcher's runtime, overlay and play time work: Steam and Heroic and
// Bottles take the game's arguments through their own command lines; Lutris
// (by the game's number) and Steam's non-Steam games (by Steam's shortcut)
// start the game with their own settings and no arguments (the settings reach
// the game through its files), so a test map, which needs its argument,
// starts directly.
namespace wine {

struct GameStartPlan {
    ExactProgram program;                 // what runs; program empty: no wine was found
    Launcher through = Launcher::None;    // the launcher the start goes through; None: directly with Wine
    std::string missing;                  // the launcher's program that was not found (the start falls back)
    bool argumentsDropped = false;        // through a launcher that passes the game no arguments
    std::string refused;                  // why there is no start at all; empty when there is one
};

// Whether a start cannot do without its arguments: a test map ("+map").
bool NeedsArguments(const std::vector<std::string>& args);

// The start of the installation's Windows game gameProgram (its disk path)
// with the game's arguments, unchanged and in order. Through the launcher
// that owns it unless the player chose the direct start, or the arguments
// hold a test map and the launcher passes none; when the launcher's program
// is not on env.path the start falls back to the direct one and names the
// missing program. The direct start runs the game's Wine build with
// WINEPREFIX set; a build the launcher runs through umu, and a Steam game's
// Proton build when umu-run is installed, start through umu-run with
// WINEPREFIX and PROTONPATH (for Steam, WINEPREFIX is compatdata/<id>,
// whose pfx Proton runs, and GAMEID carries the app id); every start has
// workingDir (the installation folder) as its working folder.
// There is no start (refused says why) when a launcher's records name the
// installation but give no id to start it by, when the direct start would
// have no prefix of that launcher's, and when Bottles would hand the game's
// path or arguments to a shell that reads characters in them.
GameStartPlan PlanWindowsStart(const GameWine& g, const std::string& gameProgram, const std::vector<std::string>& args,
                               const std::string& workingDir, const Environment& env);

} // namespace wine
