#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "wine/launchers/common.h"
#include "wine/records.h"

// Steam's data folders and the account that uses them, for the Steam reader
// and for anything that writes a player's Steam records.
namespace wine {

namespace kv {
struct Node;
}

// Steam's data folders on this machine, each once (links resolved, no
// trailing '/'): native, ~/.steam links, $XDG_DATA_HOME, Flatpak and Snap;
// a folder of the Flatpak's names its app.
std::vector<LauncherRoot> SteamRoots(const Environment& env);

// The userdata folder name of the account logged in last on root (from
// config/loginusers.vdf: the user with MostRecent "1", else the newest
// Timestamp): the low 32 bits of its 64-bit Steam id, in decimal. Empty when
// the file is missing or names no account; an unreadable or malformed file is
// named in ignored.
std::string LoggedInAccount(const std::string& steamRoot, std::vector<Ignored>& ignored);

// The id Steam gives a non-Steam game (a shortcuts.vdf entry): its stored
// appid, or for entries written before Steam stored one, crc32 of Exe and
// AppName (as stored, quotes included) with the top bit set.
uint32_t ShortcutId(const kv::Node& entry);

} // namespace wine

namespace wine {

// The 64-bit game id Steam starts a non-Steam game by: its 32-bit app id
// shifted up, with Steam's mark for shortcuts (0x02000000).
uint64_t SteamShortcutGameId(const std::string& appId);

// When Steam last ran a game it owns (Launcher::Steam: "LastPlayed" of its
// app manifest beside the installation, else of the logged-in account's
// localconfig.vdf; a non-Steam game: "LastPlayTime" of its entry in that
// account's shortcuts.vdf), as Unix time; 0 when Steam has no record.
long long SteamLastPlayed(const LauncherGame& game, const std::string& installDir, const Environment& env,
                          std::vector<Ignored>& ignored);

} // namespace wine
