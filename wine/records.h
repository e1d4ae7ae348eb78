#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/registry.h"

// The records the Wine room passes around: the player's choice, the
// environment discovery looks at, what a launcher's records say about the
// game, and the game's Wine set-up as found. Every file of the room builds
// on these; none of them knows how they are found.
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

// The launchers whose records are read; each has its row in the launcher
// table (wine/launchers/table.h), which says everything else about it.
enum class Launcher { None, Steam, SteamShortcut, Heroic, Lutris, Bottles };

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

struct Prefix {
    std::string folder; // absolute, no trailing '/'; empty for none
    Source source = Source::None;
    std::string ignoredChoice; // a saved prefix that is not one (discovery went on)
};

enum class Bits { Unknown, Bits32, Bits64 };
std::string BitsText(Bits bits); // "32-bit", "64-bit", "unknown"

// Where the running wineserver of a prefix listens.
struct Server {
    std::string socket;     // empty: no server runs
    std::string sandboxTmp; // the host folder a Flatpak sandbox has as /tmp, when the server runs in one
    std::string flatpakApp; // that sandbox's app id
    bool running() const { return !socket.empty(); }
};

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

// Error code of a refused registry write: a wineserver runs for the prefix
// and the prefix's own Wine build cannot be found or run; the error's
// subject names the launcher.
constexpr int ErrServerBuild = -31;

// How the player chooses the game's prefix by hand.
inline constexpr const char* kChoosePrefixByHand =
    "to use another prefix, choose it by hand (zem-setup-cli wine prefix=PATH)";

} // namespace wine
