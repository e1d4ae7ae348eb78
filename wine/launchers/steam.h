#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "wine/wine.h"

// Steam's data folders and the account that uses them, for the Steam reader
// and for anything that writes a player's Steam records.
namespace wine {

namespace kv {
struct Node;
}

struct SteamRoot {
    std::string folder;     // resolved, no trailing '/'
    std::string flatpakApp; // the Flatpak whose sandbox wrote the records; empty for a native Steam
};

// Steam's data folders on this machine, each once (links resolved): native,
// ~/.steam links, $XDG_DATA_HOME, Flatpak and Snap.
std::vector<SteamRoot> SteamRoots(const Environment& env);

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

// When Steam last ran a game it owns (Launcher::Steam: "LastPlayed" of its
// app manifest beside the installation, else of the logged-in account's
// localconfig.vdf; a non-Steam game: "LastPlayTime" of its entry in that
// account's shortcuts.vdf), as Unix time; 0 when Steam has no record.
long long SteamLastPlayed(const LauncherGame& game, const std::string& installDir, const Environment& env,
                          std::vector<Ignored>& ignored);

} // namespace wine
