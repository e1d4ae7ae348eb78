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

// A game the launcher's records name although its own entry cannot be used
// (a malformed or cut settings file, a database that cannot be read): no
// prefix, no build and no id to start it by, so nothing is guessed from
// another launcher or prefix. The reader names the file that decides, with
// what to do, last in ignored.
LauncherGame UnusableGame(Launcher launcher, const std::string& root, const std::string& flatpakApp);

// Both name the same existing folder (resolved, links followed).
bool SameFolder(const std::string& a, const std::string& b);
// path is folder or lies inside it (both resolved).
bool InsideFolder(const std::string& path, const std::string& folder);

// Why a candidate prefix must not be used: empty when the player owns the
// folder and its system.reg and no one else may write either; otherwise a
// short reason ("owned by another user", "writable by others").
std::string PrefixUnsafeReason(const std::string& prefixFolder);

// The same rule for a Wine build named in a launcher's records, where root
// may own what a system-wide build consists of: empty when each of paths
// (its wine, the folders up to the build's own, the records that named it
// and their folders) belongs to the player or root and no one else may
// write it; otherwise which one and why ("<path> is owned by another user").
std::string BuildUnsafeReason(const std::vector<std::string>& paths);
// The same rule for a program taken from a launcher's records (a Wine build,
// umu): empty when the program and its folder belong to the player or to
// the system (root) and no one else may write them.
std::string ProgramUnsafeReason(const std::string& program);

// A path written inside a Flatpak sandbox of appId, as it is on the host:
// "<sandbox home>/x" stays when it exists on the host, else becomes
// "~/.var/app/<appId>/x" when that exists. Paths outside the home are kept.
std::string FlatpakHostPath(const std::string& path, const std::string& appId, const Environment& env);

// Whose records discovery reads at this moment ("Steam", ...; empty when
// none), so that a read that does not end can be named. Set by the
// launcher search on whatever thread runs it.
std::string LauncherBeingRead();

// Every launcher whose records name the installation, the one that ran it
// most recently first (by each launcher's own record of the last play);
// launchers without such a record keep the fixed order Steam, Heroic,
// Lutris, Bottles, after those with one.
std::vector<LauncherGame> FindLauncherGames(const std::string& installDir, const Environment& env,
                                            std::vector<Ignored>& ignored);

// The first of them, if any.
std::optional<LauncherGame> FindLauncherGame(const std::string& installDir, const Environment& env,
                                             std::vector<Ignored>& ignored);

} // namespace wine
