#pragma once
#include <optional>
#include <string>
#include <vector>

#include "wine/launchers/common.h"
#include "wine/records.h"

// The launchers whose records discovery reads, one row each: everything the
// rest of the tool needs to know about a launcher is in its row, and its
// reader file (wine/launchers/<name>.cpp) defines the row. A new launcher
// is a reader file, its row, and its line in the table.
namespace wine {

// How a start goes through a launcher: the program it is started by (on
// the host, or "flatpak" for its Flatpak) and its arguments, the game's
// among them where the launcher takes them. An empty name: this game cannot
// be started through the launcher (it starts directly). refused: why the
// game must not be handed to it at all.
struct LauncherCommand {
    std::string name;
    std::vector<std::string> args;
    std::string refused;
};

// A launcher's own program: nativeName on the host, or "flatpak run <app>"
// for its Flatpak (with "--command=<nativeName>" when the Flatpak's
// program of that name is meant rather than the app's own start).
LauncherCommand LauncherProgram(const LauncherGame& game, const std::string& nativeName,
                                bool flatpakCommand = false);

// What umu is given for a start of the launcher's game outside the
// launcher: WINEPREFIX, and GAMEID (empty: none).
struct UmuStart {
    std::string prefix;
    std::string gameId;
};

struct LauncherRow {
    Launcher id = Launcher::None;
    const char* name = "";            // shown to the player and in the command line's output
    const char* textKey = nullptr;    // the interface text naming it in the player's language; null: name
    const char* flatpakApp = nullptr; // its Flatpak app id, whose sandbox has a /tmp of its own; null: none
    // Its data folders on this machine (native first); none when another
    // row's reader finds its games.
    std::vector<LauncherRoot> (*roots)(const Environment& env) = nullptr;
    // The game its records in one of those folders say lives in installDir.
    // Missing files are passed over in silence; unreadable or malformed
    // ones, and candidates that cannot be used, go to ignored with why.
    std::optional<LauncherGame> (*read)(const LauncherRoot& root, const std::string& installDir,
                                        const Environment& env, std::vector<Ignored>& ignored) = nullptr;
    // Its command for a start of game (the program on disk) with args; null:
    // the game starts directly.
    LauncherCommand (*start)(const LauncherGame& game, const std::string& gameProgram,
                             const std::vector<std::string>& args) = nullptr;
    bool passesArguments = false; // the start hands the game its arguments
    // Its games run on Proton builds: a prefix of such a build takes no other
    // wine in its place (another build would upgrade it, or clash with its
    // running server).
    bool proton = false;
    // When the launcher last ran the game, for readers that leave
    // lastPlayed unset because it costs another read; null: read with the
    // game. Asked only when another launcher names the game too.
    long long (*lastPlayed)(const LauncherGame& game, const std::string& installDir, const Environment& env,
                            std::vector<Ignored>& ignored) = nullptr;
    // umu's WINEPREFIX and GAMEID for the game in prefix; null: the prefix
    // itself and "umu-default".
    UmuStart (*umu)(const LauncherGame& game, const std::string& prefix) = nullptr;
};

// Every row, in the order their records are read (Steam, Heroic, Lutris,
// Bottles; Steam's non-Steam games come from Steam's reader).
const std::vector<const LauncherRow*>& LauncherTable();
// The row of a launcher; null for Launcher::None.
const LauncherRow* RowOf(Launcher launcher);

// "Steam", "Steam (non-Steam game)", "Heroic", "Lutris", "Bottles", "none".
std::string LauncherText(Launcher launcher);
// The Flatpak apps of the launchers, each once.
std::vector<std::string> LauncherFlatpaks();
// Whether a start can go through this launcher, and whether it then hands
// the game its arguments.
bool StartsThroughLauncher(Launcher launcher);
bool PassesArguments(Launcher launcher);

// The game one launcher's records say lives in installDir, from the first
// of its folders that names it.
std::optional<LauncherGame> FindGameIn(Launcher launcher, const std::string& installDir, const Environment& env,
                                       std::vector<Ignored>& ignored);

// Every launcher whose records name the installation, the one that ran it
// most recently first (by each launcher's own record of the last play);
// launchers without such a record keep the table's order, after those with
// one.
std::vector<LauncherGame> FindLauncherGames(const std::string& installDir, const Environment& env,
                                            std::vector<Ignored>& ignored);

// Whose records discovery reads at this moment ("Steam", ...; empty when
// none), so that a read that does not end can be named. Set by the
// launcher search on whatever thread runs it.
std::string LauncherBeingRead();

// The rows, each defined in its launcher's reader file.
extern const LauncherRow kSteamRow;
extern const LauncherRow kSteamShortcutRow;
extern const LauncherRow kHeroicRow;
extern const LauncherRow kLutrisRow;
extern const LauncherRow kBottlesRow;

} // namespace wine
