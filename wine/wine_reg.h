#pragma once
#include <optional>
#include <string>
#include <vector>

#include "wine/records.h"

// Running the game's Wine: the command of a Windows program in the game's
// prefix, and "wine reg" beside a running wineserver, with the rule that
// only the prefix's own build may talk to a launcher's server.
namespace wine {

// The environment and wine program a Windows program of the game runs with.
ExactProgram WineCommand(const GameWine& g, std::vector<std::string> args);

// The build that talks to a running server: the one found for it, else the
// one the game starts with.
std::string ServerWine(const GameWine& g);

// A machine value through "wine reg query" (nothing when absent or when wine
// fails; failure, when given, says why), and "wine reg add" read back.
std::optional<RegData> QueryWithWine(const GameWine& g, const Server& server, const std::string& subKey,
                                     const std::string& valueName, std::string* failure = nullptr);
std::optional<zem::Error> WriteWithWine(const GameWine& g, const Server& server, const std::string& subKey,
                                        const std::string& valueName, const RegData& value);

// Why the Wine build that must talk to a running server cannot: empty when
// it can. For a launcher's game that is the launcher's own build (unless
// the player chose one): a different build against its server fails with a
// version mismatch or worse.
std::string ServerBuildProblem(const GameWine& g);
// Owned by a launcher, or running in a sandbox: only the prefix's own build
// in the right place may talk to this server.
bool GuardedServer(const GameWine& g, const Server& server);
// The refusal for the player: whose Wine runs, which build, and what to do.
zem::Error ServerBuildError(const GameWine& g, const Server& server, const std::string& problem);

} // namespace wine
