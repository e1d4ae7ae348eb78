#pragma once
#include <string>

#include "wine/records.h"

// The game's Wine set-up found once: the player's choice, else the launcher
// whose records name the installation, else a prefix made by hand; the
// build, the bitness, and (when asked) the running server.
namespace wine {

// The wine program: the chosen one (a path, or a name looked up on PATH),
// else "wine" on PATH; empty when not found.
std::string WineProgram(const Choice& choice);

GameWine ForInstallation(const std::string& installDir, const std::string& iniPath,
                         const Environment& env = Environment::FromProcess());
// Looks once for the game's running wineserver and keeps the answer in g.
void ProbeServer(GameWine& g, const Environment& env = Environment::FromProcess());

// Why there is no prefix although a launcher's records name the
// installation ("Steam (id 4711) runs this game, but its Wine prefix cannot
// be used (FILE: why)"); empty otherwise.
std::string LauncherNoPrefixReason(const GameWine& g);
// The same for a refused registry write: nothing is written to another
// prefix, and how the player may choose one by hand.
std::string LauncherNamesNoPrefix(const GameWine& g);

} // namespace wine
