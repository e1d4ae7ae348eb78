#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/setting_names.h"

// What the command line asks for, checked completely before the
// installation is touched.
namespace zemcli {

enum ExitStatus : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Show, Set, Defaults, Language, Content, Start, Maps, Wine, SteamShortcut, Help };
enum class SteamShortcutAction { Add, Remove };
enum class DefaultSet { Video, Audio };

struct Assignment {
    const CliSetting* setting;
    int value;
};

struct Invocation {
    bool help = false;                    // --help, or the help command
    std::optional<Command> helpTopic;     // help COMMAND
    bool version = false;
    std::optional<std::string> dir; // --dir PATH
    bool desktop = false;           // --desktop: failures shown on the desktop too
    Command command = Command::Show;
    bool json = false;                    // show, wine
    std::vector<Assignment> assignments;  // set
    DefaultSet defaults = DefaultSet::Video;
    std::optional<int> languageOption;    // language: 0 English, 1 German; none shows it
    std::optional<bool> script;           // content: the alternative script on/off
    std::optional<bool> swearing;         // content: swearing on (allowed) / off
    bool dryRun = false;                  // start
    std::string map;                      // start: bare map name, empty for a normal start
    std::optional<std::string> winePrefix;  // wine: prefix=PATH or auto
    std::optional<std::string> wineProgram; // wine: wine=PROGRAM (empty: wine from the PATH)
    std::optional<std::string> wineStart;   // wine: start=launcher|direct
    std::optional<SteamShortcutAction> steamShortcut; // steam-shortcut: none shows the state
};

// Throws UsageError with a one-line reason. Command words, setting names and
// values are matched without regard to letter case; options are not.
Invocation ParseArguments(const std::vector<std::string>& args);

// Commands that change files of the installation; they run only while no
// other instance holds the installation.
bool ChangesInstallation(const Invocation& inv);

// The whole help, and the part of it for one command.
std::string UsageText();
std::string CommandHelpText(Command command);

} // namespace zemcli
