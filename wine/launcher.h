#pragma once
#include <optional>
#include <string>
#include <vector>

#include "wine/wine.h"

// What a game launcher's own records say about one game installation: the
// launcher that owns it, the prefix and Wine build it runs the game with, and
// what a start through that launcher needs. One file per launcher reads that
// launcher's formats; this header is what they share.
namespace wine {

// Each launcher's reader: the game this launcher's records say lives in
// installDir, if any. Files that are missing are passed over in silence; files
// that are unreadable or malformed, and candidates that cannot be used, are
// added to ignored with the reason, never guessed from.
std::optional<LauncherGame> FindSteamGame(const std::string& installDir, const Environment& env,
                                          std::vector<Ignored>& ignored);
std::optional<LauncherGame> FindHeroicGame(const std::string& installDir, const Environment& env,
                                           std::vector<Ignored>& ignored);
std::optional<LauncherGame> FindLutrisGame(const std::string& installDir, const Environment& env,
                                           std::vector<Ignored>& ignored);
std::optional<LauncherGame> FindBottlesGame(const std::string& installDir, const Environment& env,
                                            std::vector<Ignored>& ignored);

// Helpers the readers share.

// Both name the same existing folder (resolved, links followed).
bool SameFolder(const std::string& a, const std::string& b);
// path is folder or lies inside it (both resolved).
bool InsideFolder(const std::string& path, const std::string& folder);

// Why a candidate prefix must not be used: empty when the player owns the
// folder and its system.reg and no one else may write either; otherwise a
// short reason ("owned by another user", "writable by others").
std::string PrefixUnsafeReason(const std::string& prefixFolder);

// A path written inside a Flatpak sandbox of appId, as it is on the host:
// "<sandbox home>/x" stays when it exists on the host, else becomes
// "~/.var/app/<appId>/x" when that exists. Paths outside the home are kept.
std::string FlatpakHostPath(const std::string& path, const std::string& appId, const Environment& env);

// Whose records discovery reads at this moment ("Steam", ...; empty when
// none), so that a read that does not end can be named. Set by the
// launcher search on whatever thread runs it.
std::string LauncherBeingRead();

// The ordered launcher search: the first launcher whose records name the
// installation.
std::optional<LauncherGame> FindLauncherGame(const std::string& installDir, const Environment& env,
                                             std::vector<Ignored>& ignored);

} // namespace wine
