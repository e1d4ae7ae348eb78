#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/registry.h"

// Everything the tool knows about Wine: which prefix a game installation
// runs in, whether a wineserver runs for it, which registry view the game
// reads, and how a machine value reaches that registry (the hive file when
// no server runs, "wine reg" when one does).
namespace wine {

using platform::ExactProgram;
using platform::RegData;

// The player's choice for an installation ([Wine] of "ZEM Setup.ini"):
// a prefix folder, or empty / "auto" to find it; the wine program, or empty
// for "wine" from the PATH.
struct Choice {
    std::string prefix;
    std::string wine;
    std::string start; // "launcher" (or empty): through the owning launcher; "direct": with Wine
    bool automatic() const;
    bool directStart() const; // start is "direct"

};
Choice LoadChoice(const std::string& iniPath);
bool SaveChoice(const std::string& iniPath, const Choice& choice);

// What discovery looks at besides the disk.
struct Environment {
    std::string winePrefix;    // $WINEPREFIX
    std::string home;          // $HOME
    std::string xdgConfigHome; // $XDG_CONFIG_HOME (empty: ~/.config)
    std::string xdgDataHome;   // $XDG_DATA_HOME (empty: ~/.local/share)
    std::string xdgRuntimeDir; // $XDG_RUNTIME_DIR
    std::string path;          // $PATH
    std::string steamExtraCompatToolsPaths; // $STEAM_EXTRA_COMPAT_TOOLS_PATHS: more folders of Steam's compatibility tools
    std::string configHome() const; // $XDG_CONFIG_HOME when absolute, else ~/.config
    std::string dataHome() const;   // $XDG_DATA_HOME when absolute, else ~/.local/share
    // From the process, or the one set for tests.
    static Environment FromProcess();
};
// Tests see this environment instead of the process's (nothing: the
// process's again). Returns the previous setting.
std::optional<Environment> SetEnvironmentForTests(std::optional<Environment> env);

enum class Launcher { None, Steam, SteamShortcut, Heroic, Lutris, Bottles };
// "Steam", "Steam (non-Steam game)", "Heroic", "Lutris", "Bottles", "none".
std::string LauncherText(Launcher launcher);

// A launcher file, or a candidate prefix, that was looked at and not used.
struct Ignored {
    std::string what; // the file or folder
    std::string why;  // "malformed", "not owned by you", ...
};

struct LauncherGame {
    Launcher launcher = Launcher::None;
    std::string id;          // Steam app id, Heroic appName, Lutris slug, bottle name
    std::string root;        // the launcher's data folder the records came from
    std::string prefix;      // the prefix the launcher runs the game in (absolute)
    std::string wineProgram; // that launcher's wine for this game; empty: the PATH's wine
                             // (Steam: the Proton build was not found, so no wine)
    std::string wineName;    // shown to the player: "Proton 9.0", "lutris-GE-8", "system"
                             // (Steam: the build the next start will use)
    std::string runningWineProgram; // Steam: the build that ran the prefix last (config_info), which a
    std::string runningWineName;    // server running now belongs to; empty when not known
    std::string flatpakApp;  // the Flatpak app the launcher runs as, if it does
    std::string heroicRunner; // Heroic: "gog" or "legendary"
    std::string program;     // the game program as the launcher names it (Bottles, shortcuts)
    bool pathWine = false;   // the launcher runs the PATH's wine ("system"); otherwise an empty
                             // wineProgram means no wine at all, never the PATH's
    std::string umu;         // umu-run when the launcher starts the build through it
    std::string protonPath;  // PROTONPATH for umu: the build's folder, or "GE-Proton" for umu's newest
    std::string launchId;    // Lutris: the game's number in its list (lutris:rungameid/<n>)
    long long lastPlayed = 0; // when the launcher last ran the game (Unix time); 0: never or unknown
};

enum class Source { None, Choice, Launcher, AboveInstallation, WinePrefixVariable, HomeWine };
// "saved choice", "launcher", "folder above the installation", "WINEPREFIX", "~/.wine", "none".
std::string SourceText(Source source);

// A folder holding system.reg.
bool IsPrefix(const std::string& folder);

struct Prefix {
    std::string folder; // absolute, no trailing '/'; empty for none
    Source source = Source::None;
    std::string ignoredChoice; // a saved prefix that is not one (discovery went on)
};

// For a prefix made by hand, in this order: the saved choice; the nearest
// folder above the installation holding system.reg and drive_c; $WINEPREFIX;
// ~/.wine (each when it holds system.reg, and each but the choice only when
// the player owns it and no one else may write it); none.
// ForInstallation puts the owning launcher's prefix after the choice.
Prefix FindPrefix(const std::string& installDir, const Choice& choice, const Environment& env);

enum class Bits { Unknown, Bits32, Bits64 };
std::string BitsText(Bits bits); // "32-bit", "64-bit", "unknown"
// From the machine type of a Windows program's PE header.
Bits ProgramBits(const std::string& exePath);
// From the #arch= line of the prefix's system.reg.
Bits PrefixBits(const std::string& prefixFolder);

// The Flatpak apps of the launchers, whose sandboxes have a /tmp of their own.
std::vector<std::string> LauncherFlatpaks();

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

// Where the running wineserver of a prefix listens.
struct Server {
    std::string socket;     // empty: no server runs
    std::string sandboxTmp; // the host folder a Flatpak sandbox has as /tmp, when the server runs in one
    std::string flatpakApp; // that sandbox's app id
    bool running() const { return !socket.empty(); }
};
// A socket counts only where Wine itself would accept its folders: the
// server folder and the one holding it are folders (not links) of the
// player's, which no one else may enter (mode 0700).
Server RunningServer(const std::string& prefixFolder, const Environment& env = Environment::FromProcess(),
                     const std::vector<std::string>& sandboxApps = LauncherFlatpaks());

// Error code of a refused registry write: a wineserver runs for the prefix
// and the prefix's own Wine build cannot be found or run; the error's
// subject names the launcher.
constexpr int ErrServerBuild = -31;

// The wine program: the chosen one (a path, or a name looked up on PATH),
// else "wine" on PATH; empty when not found.
std::string WineProgram(const Choice& choice);

// The game's Wine set-up as found now.
struct GameWine {
    Choice choice;
    Prefix prefix;
    std::string gameProgram; // the installation's quel.exe on disk
    Bits gameBits = Bits::Unknown;
    Bits prefixBits = Bits::Unknown;
    std::string wineProgram;  // resolved, may be empty
    std::string serverWineProgram; // the build that talks to a server running now (the launcher's
                                   // running build, unless the player chose one); may be empty
    bool wow64View = false;   // a 32-bit game in a 64-bit prefix
    std::optional<LauncherGame> launcher; // the launcher whose records name the installation
    std::vector<LauncherGame> otherLaunchers; // others naming it too, played less recently
    std::vector<Ignored> ignored;         // launcher files and prefixes passed over, with why
    // The prefix folder's identity when it was found: a later write checks
    // that the path still leads to this folder (0: not recorded).
    unsigned long long prefixDevice = 0, prefixInode = 0;
    // The game's wineserver as probed once, when the caller asked for it
    // (ProbeServer); reads use it, writes look again.
    std::optional<Server> server;
    bool hasPrefix() const { return !prefix.folder.empty(); }
    std::string hiveFile() const { return prefix.folder + "/system.reg"; }
};
GameWine ForInstallation(const std::string& installDir, const std::string& iniPath,
                         const Environment& env = Environment::FromProcess());
// Looks once for the game's running wineserver and keeps the answer in g.
void ProbeServer(GameWine& g, const Environment& env = Environment::FromProcess());

// Why the prefix found earlier must not be written now: empty while the
// path still leads to the same folder, holding system.reg, and (unless the
// player chose it) still the player's own and writable by no one else.
std::string PrefixChangedReason(const GameWine& g);

// The Flatpak sandboxes whose /tmp may hold the game's wineserver: the one
// the owning launcher runs as (none for a native launcher); for a prefix no
// launcher's records name, each launcher's.
std::vector<std::string> SandboxApps(const GameWine& g);
// Whether the game's prefix has its wineserver running, looked for there.
bool GameServerRunning(const GameWine& g);

// Why there is no prefix although a launcher's records name the
// installation ("Steam (id 4711) runs this game, but its Wine prefix cannot
// be used (FILE: why)"); empty otherwise.
std::string LauncherNoPrefixReason(const GameWine& g);
// The same for a refused registry write: nothing is written to another
// prefix, and how the player may choose one by hand.
std::string LauncherNamesNoPrefix(const GameWine& g);
// How the player chooses the game's prefix by hand.
inline constexpr const char* kChoosePrefixByHand =
    "to use another prefix, choose it by hand (zem-setup-cli wine prefix=PATH)";

// A local-machine key as the game reads it: "Software\X" becomes
// "Software\Wow6432Node\X" in the 32-bit view of a 64-bit prefix.
std::string ViewKey(const std::string& subKey, bool wow64View);

// The environment and wine program a Windows program of the game runs with.
ExactProgram WineCommand(const GameWine& g, std::vector<std::string> args);

// Local-machine values in the game's prefix. Reading never fails (nothing
// when absent or unreadable). Writing edits system.reg when no server runs,
// otherwise goes through "wine reg add" and reads the value back; the error
// names the file or program and the reason.
std::optional<RegData> ReadMachineValue(const GameWine& g, const std::string& subKey, const std::string& valueName);
// True when reading a value waits for Wine ("wine reg" with a server up);
// otherwise a read takes about a millisecond.
bool ReadNeedsWine(const GameWine& g);
std::optional<zem::Error> WriteMachineValue(const GameWine& g, const std::string& subKey,
                                            const std::string& valueName, const RegData& value);

} // namespace wine
