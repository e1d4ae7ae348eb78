#include "cli/invocation.h"

#include <algorithm>

#include "launch/command_line.h"
#include "launch/map_list.h"

namespace zemcli {

namespace {

// Each command with its help: the synopsis, the overview's lines (wrapped
// to fit beside the synopsis) and what `help COMMAND` adds.
struct CommandInfo {
    const char* name;
    Command command;
    const char* synopsis;
    const char* summary;
    const char* details;
};

constexpr const char* kSettingsHelp = R"(Settings and values:
  driver, graphics-driver     opengl, 3dfx
  fullscreen                  on, off
  resolution                  320x200, 400x300, 512x384, 640x480, 800x600,
                              960x720, 1024x768, 1152x864, 1280x960, 1600x1200
  gamma                       0.3 to 4.0 in steps of 0.1
  fancy-menu, menu-style      on, off
  ambient-volume, ambient-sounds; dialog-volume, cinematics;
  interface-volume, interface-sounds; master-volume; music-volume, music
                              0.0 to 1.0 in steps of 0.1
  sound-3d, 3d-sound          off, eax, a3d, automatic
  debug, debug-mode           on, off
The second name is the window's label ("Menu style": blanks may stand
for the hyphens); either name works.
)";

constexpr const char* kContentHelp = R"(Content options:
  script=on                   the alternative script (English game only)
  swearing=off                no swearing
)";

constexpr CommandInfo kCommands[] = {
    {"show", Command::Show, "show [--json]",
     "the twelve settings, the installed game language\nand the content options, one \"name = value\" a line",
     "Prints the twelve game settings, the installed game language and the\n"
     "content options, one \"name = value\" a line, each value as set takes it.\n"
     "With --json: one JSON object with the same names, each once; the files\n"
     "passed over (\"ignored\") are one list of {\"what\", \"why\"}.\n"},
    {"set", Command::Set, "set NAME=VALUE...", "change settings and save them",
     "Changes settings and saves them. Every value is checked first; one that\n"
     "is not allowed writes nothing.\n"},
    {"defaults", Command::Defaults, "defaults video|audio", "the default video or audio settings, saved",
     "Sets the video settings (driver, fullscreen, resolution, gamma,\n"
     "fancy-menu) or the audio settings (the five volumes, sound-3d) to their\n"
     "defaults and saves them.\n"},
    {"language", Command::Language, "language [english|german]", "the installed game language, or switch it",
     "Without an argument: prints the installed game language. With one:\n"
     "switches the game's files to that language (German needs its language\n"
     "pack, the folder quelger); nothing is done when it is installed already.\n"
     "English restores the files a switch replaced.\n"},
    {"content", Command::Content, "content [script=on|off] [swearing=on|off]",
     "the content options, or apply them",
     "Without an argument: prints the content options. With them: applies\n"
     "them as the window's OK does.\n"},
    {"start", Command::Start, "start [--map NAME] [--dry-run]",
     "start the game with the saved settings, or\nprint its command line",
     "Starts the game with the saved settings, as the window's Start does\n"
     "(a Windows program through wine). --map NAME starts one map of the\n"
     "list 'zem-setup-cli maps' prints. --dry-run prints the command line\n"
     "instead of starting it.\n"},
    {"maps", Command::Maps, "maps", "the maps --map accepts", "Lists the maps start --map accepts.\n"},
    {"wine", Command::Wine, "wine [prefix=PATH|auto] [wine=PROGRAM] [start=launcher|direct] [--json]",
     "the game's Wine prefix, wine program and start, or\nchoose them (auto: found from the installation)",
     "Without an argument: prints the game's Wine prefix, how it was found,\n"
     "its architecture, the game's bitness, where the \"Swearing Off\" value\n"
     "is stored and how the game starts. prefix=PATH chooses the prefix (the\n"
     "folder must hold system.reg), prefix=auto finds it from the installation\n"
     "again; wine=PROGRAM chooses the wine program (empty: wine from the PATH);\n"
     "start=launcher starts the game through the launcher that installed it\n"
     "(Steam, Heroic, Bottles), start=direct with its Wine build. With --json:\n"
     "one JSON object with the same names, each once (\"ignored\" as for show).\n"},
    {"steam-shortcut", Command::SteamShortcut, "steam-shortcut [add|remove]",
     "\"Quellmark Setup\" as a non-Steam game of the\nSteam account logged in, or whether it is one",
     "add puts \"Quellmark Setup\" (this installation's zem-setup) into Steam's\n"
     "list of non-Steam games of the account logged in, so that it opens from\n"
     "Steam's library, Big Picture and a Steam Deck's Game Mode; remove takes it\n"
     "out again. Other entries are left exactly as they are. Steam writes the\n"
     "list back when it exits, so both refuse while Steam runs: close Steam\n"
     "first, and start it again to see the change. Without an argument: prints\n"
     "whether the entry is there.\n"},
    {"help", Command::Help, "help [COMMAND]", "this text, or the part of it for one command",
     "Prints the help, or the part of it for one command.\n"},
};

const CommandInfo* FindCommand(const std::string& word)
{
    for (const auto& c : kCommands)
        if (SameText(c.name, word))
            return &c;
    return nullptr;
}

const CommandInfo& InfoOf(Command command)
{
    for (const auto& c : kCommands)
        if (c.command == command)
            return c;
    return kCommands[0];
}

// "  synopsis   first line of the summary", further lines under the first.
std::string OverviewLines(const CommandInfo& c)
{
    constexpr std::size_t kColumn = 30;
    std::string out = "  " + std::string(c.synopsis);
    std::string summary = c.summary;
    if (out.size() + 1 > kColumn) {
        out += "\n";
        out += std::string(kColumn, ' ');
    } else {
        out += std::string(kColumn - out.size(), ' ');
    }
    for (std::size_t at = 0; (at = summary.find('\n', at)) != std::string::npos; at += kColumn + 1)
        summary.insert(at + 1, std::string(kColumn, ' '));
    return out + summary + "\n";
}

std::string CommandNames()
{
    std::string out;
    for (const auto& c : kCommands)
        out += (out.empty() ? "" : ", ") + std::string(c.name);
    return out;
}

std::string SettingNames()
{
    std::string out;
    for (const auto& s : CliSettings)
        out += (out.empty() ? "" : ", ") + std::string(s.name);
    return out;
}

std::vector<Assignment> ParseAssignments(const std::vector<std::string>& operands)
{
    if (operands.empty())
        throw UsageError("set needs at least one NAME=VALUE");
    std::vector<Assignment> out;
    for (const auto& op : operands) {
        const std::size_t eq = op.find('=');
        if (eq == std::string::npos)
            throw UsageError("\"" + op + "\" is not NAME=VALUE");
        const std::string name = op.substr(0, eq);
        const std::string value = op.substr(eq + 1);
        const CliSetting* setting = FindSetting(name);
        if (!setting)
            throw UsageError("unknown setting \"" + name + "\"; the settings are " + SettingNames() +
                             " ('zem-setup-cli help set' lists the window's names too)");
        const std::optional<int> parsed = ParseValue(setting->kind, value);
        if (!parsed)
            throw UsageError("invalid value \"" + value + "\" for " + std::string(setting->name) + "; allowed is " +
                             AllowedValues(setting->kind));
        if (std::any_of(out.begin(), out.end(), [&](const Assignment& a) { return a.setting == setting; }))
            throw UsageError(std::string(setting->name) + " is given more than once");
        out.push_back({setting, *parsed});
    }
    return out;
}

void ParseContent(const std::vector<std::string>& operands, Invocation& inv)
{
    for (const auto& op : operands) {
        const std::size_t eq = op.find('=');
        const std::string name = op.substr(0, eq);
        std::optional<bool>* target = SameText(name, "script")     ? &inv.script
                                      : SameText(name, "swearing") ? &inv.swearing
                                                                   : nullptr;
        if (!target)
            throw UsageError("unknown content option \"" + op + "\"; the options are script and swearing");
        const std::optional<bool> on = eq == std::string::npos ? std::nullopt : ParseOnOff(op.substr(eq + 1));
        if (!on)
            throw UsageError("invalid value in \"" + op + "\"; allowed is " + name + "=on or " + name + "=off");
        if (target->has_value())
            throw UsageError(std::string(target == &inv.script ? "script" : "swearing") + " is given more than once");
        *target = on;
    }
}

void ParseWine(const std::vector<std::string>& operands, Invocation& inv)
{
    for (const auto& op : operands) {
        const std::size_t eq = op.find('=');
        const std::string name = op.substr(0, eq);
        std::optional<std::string>* target = SameText(name, "prefix") ? &inv.winePrefix
                                             : SameText(name, "wine") ? &inv.wineProgram
                                             : SameText(name, "start")  ? &inv.wineStart
                                                                        : nullptr;
        if (!target || eq == std::string::npos)
            throw UsageError("unknown wine option \"" + op +
                             "\"; the options are prefix=PATH|auto, wine=PROGRAM and start=launcher|direct");
        if (target->has_value())
            throw UsageError(name + " is given more than once");
        *target = op.substr(eq + 1);
    }
    if (inv.winePrefix && inv.winePrefix->empty())
        throw UsageError("prefix needs a folder or auto");
    if (inv.wineStart) {
        if (!SameText(*inv.wineStart, "launcher") && !SameText(*inv.wineStart, "direct"))
            throw UsageError("invalid value in \"start=" + *inv.wineStart + "\"; allowed is start=launcher or start=direct");
        inv.wineStart = SameText(*inv.wineStart, "launcher") ? "launcher" : "direct";
    }
}

// A map of the list, by bare name or by file name; the bare name.
std::string CheckedMap(const std::string& name)
{
    for (const auto& entry : modShell::MapList()) {
        const std::string bare = modShell::MapNameFromEntry(entry);
        if (SameText(name, bare) || SameText(name, entry))
            return bare;
    }
    throw UsageError("unknown map \"" + name + "\"; 'zem-setup-cli maps' lists the maps");
}

} // namespace

Invocation ParseArguments(const std::vector<std::string>& args)
{
    Invocation inv;
    std::optional<Command> command;
    std::vector<std::string> operands;
    std::optional<std::string> map;
    bool json = false;
    bool dryRun = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Options that take a value: "--dir PATH" or "--dir=PATH".
        const auto valueOf = [&](const std::string& option) -> std::optional<std::string> {
            if (a == option) {
                if (i + 1 >= args.size())
                    throw UsageError(option + " needs a value");
                return args[++i];
            }
            if (a.rfind(option + "=", 0) == 0)
                return a.substr(option.size() + 1);
            return std::nullopt;
        };
        if (a == "--help" || a == "-h") {
            inv.help = true;
        } else if (a == "--version") {
            inv.version = true;
        } else if (a == "--desktop") {
            inv.desktop = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--dry-run") {
            dryRun = true;
        } else if (auto dir = valueOf("--dir")) {
            if (dir->empty())
                throw UsageError("--dir needs a folder");
            inv.dir = *dir;
        } else if (auto m = valueOf("--map")) {
            map = *m;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (!command) {
            const CommandInfo* found = FindCommand(a);
            if (!found)
                throw UsageError("unknown command \"" + a + "\"; the commands are " + CommandNames());
            command = found->command;
        } else {
            operands.push_back(a);
        }
    }
    if (inv.help || inv.version)
        return inv;
    if (!command)
        throw UsageError("no command given");
    inv.command = *command;
    if (inv.command == Command::Help) {
        if (operands.size() > 1)
            throw UsageError("help takes one command");
        if (!operands.empty()) {
            const CommandInfo* topic = FindCommand(operands[0]);
            if (!topic)
                throw UsageError("unknown command \"" + operands[0] + "\"; the commands are " + CommandNames());
            inv.helpTopic = topic->command;
        }
        inv.help = true;
        return inv;
    }

    if (json && inv.command != Command::Show && inv.command != Command::Wine)
        throw UsageError("--json belongs to show and wine");
    if ((dryRun || map) && inv.command != Command::Start)
        throw UsageError(std::string(dryRun ? "--dry-run" : "--map") + " belongs to start");
    inv.json = json;
    inv.dryRun = dryRun;

    const auto noOperands = [&](const char* name) {
        if (!operands.empty())
            throw UsageError(std::string(name) + " takes no argument \"" + operands.front() + "\"");
    };
    switch (inv.command) {
    case Command::Show:
        noOperands("show");
        break;
    case Command::Maps:
        noOperands("maps");
        break;
    case Command::Help:
        break; // answered above
    case Command::Set:
        inv.assignments = ParseAssignments(operands);
        break;
    case Command::Defaults:
        if (operands.size() != 1 || (!SameText(operands[0], "video") && !SameText(operands[0], "audio")))
            throw UsageError("defaults needs video or audio");
        inv.defaults = SameText(operands[0], "video") ? DefaultSet::Video : DefaultSet::Audio;
        break;
    case Command::Language:
        if (operands.size() > 1 ||
            (operands.size() == 1 && !SameText(operands[0], "english") && !SameText(operands[0], "german")))
            throw UsageError("language takes english or german, or nothing to show the installed one");
        if (!operands.empty())
            inv.languageOption = SameText(operands[0], "english") ? 0 : 1;
        break;
    case Command::Content:
        ParseContent(operands, inv);
        break;
    case Command::Start:
        noOperands("start");
        if (map)
            inv.map = CheckedMap(*map);
        break;
    case Command::Wine:
        ParseWine(operands, inv);
        break;
    case Command::SteamShortcut:
        if (operands.size() > 1 ||
            (operands.size() == 1 && !SameText(operands[0], "add") && !SameText(operands[0], "remove")))
            throw UsageError("steam-shortcut takes add or remove, or nothing to show whether the entry is there");
        if (!operands.empty())
            inv.steamShortcut = SameText(operands[0], "add") ? SteamShortcutAction::Add : SteamShortcutAction::Remove;
        break;
    }
    return inv;
}

bool ChangesInstallation(const Invocation& inv)
{
    switch (inv.command) {
    case Command::Set:
    case Command::Defaults:
        return true;
    case Command::Language:
        return inv.languageOption.has_value();
    case Command::Content:
        return inv.script || inv.swearing;
    case Command::Wine:
        return inv.winePrefix || inv.wineProgram || inv.wineStart;
    case Command::Show:
    case Command::Start:
    case Command::Maps:
    case Command::SteamShortcut: // Steam's file, not the installation's
    case Command::Help:
        return false;
    }
    return true;
}

std::string UsageText()
{
    std::string commands;
    for (const auto& c : kCommands)
        commands += OverviewLines(c);
    return "Usage: zem-setup-cli [--dir PATH] COMMAND [ARGUMENTS]\n"
           "\n"
           "Sets up the Quellmark installation that holds this program, or the one in\n"
           "PATH, without opening the window.\n"
           "\n"
           "Commands:\n" +
           commands + "\n" + kSettingsHelp + "\n" + kContentHelp +
           R"(
Command words, setting names and values may be written in any letter case.
Commands that change the installation refuse to run while ZEM Setup is open
on it. Every value is checked before anything is written.

Exit status: 0 success, 1 an operation failed, 2 a usage error.

Options:
  --dir PATH                  the installation to work on
  --desktop                   a failure is shown on the desktop too (a message
                              box, else a notification): for menu entries,
                              whose terminal output nobody sees
  -h, --help                  this text
  --version                   the program's version
)";
}

std::string CommandHelpText(Command command)
{
    const CommandInfo& c = InfoOf(command);
    std::string out = "Usage: zem-setup-cli [--dir PATH] " + std::string(c.synopsis) + "\n\n" + c.details;
    if (command == Command::Set)
        out += std::string("\n") + kSettingsHelp;
    if (command == Command::Content)
        out += std::string("\n") + kContentHelp;
    return out;
}

} // namespace zemcli
