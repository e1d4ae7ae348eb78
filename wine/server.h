#pragma once
#include <string>
#include <vector>

#include "wine/launchers/table.h"
#include "wine/records.h"

// Whether a wineserver runs for a prefix, and where it listens.
namespace wine {

// The sockets a wineserver of the prefix listens on: Wine's
// /tmp/.wine-<uid>/server-<dev>-<inode>/socket, and the private server
// folder whose name Debian's Wine keeps in <prefix>/wineserver; the same in
// the /tmp of each of sandboxApps (Flatpak app ids), which on the host is
// $XDG_RUNTIME_DIR/.flatpak/<app-id>/tmp. No other app's /tmp is looked in:
// any app could put a socket there.
std::vector<std::string> ServerSockets(const std::string& prefixFolder,
                                       const Environment& env = Environment::FromProcess(),
                                       const std::vector<std::string>& sandboxApps = LauncherFlatpaks());
// True when one of them is the prefix's server and accepts a connection.
bool ServerRunning(const std::string& prefixFolder, const Environment& env = Environment::FromProcess(),
                   const std::vector<std::string>& sandboxApps = LauncherFlatpaks());

// A socket counts only where Wine itself would accept its folders: the
// server folder and the one holding it are folders (not links) of the
// player's, which no one else may enter (mode 0700).
Server RunningServer(const std::string& prefixFolder, const Environment& env = Environment::FromProcess(),
                     const std::vector<std::string>& sandboxApps = LauncherFlatpaks());

// The Flatpak sandboxes whose /tmp may hold the game's wineserver: the one
// the owning launcher runs as (none for a native launcher); for a prefix no
// launcher's records name, each launcher's.
std::vector<std::string> SandboxApps(const GameWine& g);
// Whether the game's prefix has its wineserver running, looked for there.
bool GameServerRunning(const GameWine& g);

} // namespace wine
