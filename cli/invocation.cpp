#include "cli/invocation.h"

#include <algorithm>

#include "launch/command_line.h"
#include "launch/map_list.h"

namespace zemcli {

namespace {

struct CommandName {
    const char* name;
    Command command;
};
constexpr CommandName kCommands[] = {
    {"show", Command::Show},         {"set", Command::Set},     {"defaults", Command::Defaults},
    {"language", Command::Language}, {"content", Command::Content}, {"start", Command::Start},
    {"maps", Command::Maps},         {"wine", Command::Wine},
};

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
            throw UsageError("unknown setting \"" + name + "\"; the settings are " + SettingNames());
        const std::optional<int> parsed = ParseValue(setting->kind, value);
        if (!parsed)
            throw UsageError("invalid value \"" + value + "\" for " + name + "; allowed is " +
                             AllowedValues(setting->kind));
        if (std::any_of(out.begin(), out.end(), [&](const Assignment& a) { return a.setting == setting; }))
            throw UsageError(name + " is given more than once");
        out.push_back({setting, *parsed});
    }
    return out;
}

void ParseContent(const std::vector<std::string>& operands, Invocation& inv)
{
    for (const auto& op : operands) {
        const std::size_t eq = op.find('=');
        const std::string name = op.substr(0, eq);
        std::optional<bool>* target = name == "script" ? &inv.script : name == "swearing" ? &inv.swearing : nullptr;
        if (!target)
            throw UsageError("unknown content option \"" + op + "\"; the options are script and swearing");
        const std::optional<bool> on = eq == std::string::npos ? std::nullopt : ParseOnOff(op.substr(eq + 1));
        if (!on)
            throw UsageError("invalid value in \"" + op + "\"; allowed is " + name + "=on or " + name + "=off");
        if (target->has_value())
            throw UsageError(name + " is given more than once");
        *target = on;
    }
}

void ParseWine(const std::vector<std::string>& operands, Invocation& inv)
{
    for (const auto& op : operands) {
        const std::size_t eq = op.find('=');
        const std::string name = op.substr(0, eq);
        std::optional<std::string>* target =
            name == "prefix" ? &inv.winePrefix : name == "wine" ? &inv.wineProgram : nullptr;
        if (!target || eq == std::string::npos)
            throw UsageError("unknown wine option \"" + op + "\"; the options are prefix=PATH|auto and wine=PROGRAM");
        if (target->has_value())
            throw UsageError(name + " is given more than once");
        *target = op.substr(eq + 1);
    }
    if (inv.winePrefix && inv.winePrefix->empty())
        throw UsageError("prefix needs a folder or auto");
}

// A map of the list, by bare name or by file name; the bare name.
std::string CheckedMap(const std::string& name)
{
    for (const auto& entry : modShell::MapList()) {
        const std::string bare = modShell::MapNameFromEntry(entry);
        if (name == bare || name == entry)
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
            const auto* found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                             [&](const CommandName& c) { return a == c.name; });
            if (found == std::end(kCommands))
                throw UsageError("unknown command \"" + a + "\"");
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

    if (json && inv.command != Command::Show)
        throw UsageError("--json belongs to show");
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
    case Command::Set:
        inv.assignments = ParseAssignments(operands);
        break;
    case Command::Defaults:
        if (operands.size() != 1 || (operands[0] != "video" && operands[0] != "audio"))
            throw UsageError("defaults needs video or audio");
        inv.defaults = operands[0] == "video" ? DefaultSet::Video : DefaultSet::Audio;
        break;
    case Command::Language:
        if (operands.size() > 1 || (operands.size() == 1 && operands[0] != "english" && operands[0] != "german"))
            throw UsageError("language takes english or german, or nothing to show the installed one");
        if (!operands.empty())
            inv.languageOption = operands[0] == "english" ? 0 : 1;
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
        return inv.winePrefix || inv.wineProgram;
    case Command::Show:
    case Command::Start:
    case Command::Maps:
        return false;
    }
    return true;
}

std::string UsageText()
{
    return R"(Usage: zem-setup-cli [--dir PATH] COMMAND [ARGUMENTS]

Sets up the Quellmark installation that holds this program, or the one in
PATH, without opening the window.

Commands:
  show [--json]               the twelve settings, the installed game language
                              and the content options, one "name = value" a line
  set NAME=VALUE...           change settings and save them
  defaults video|audio        the default video or audio settings, saved
  language [english|german]   the installed game language, or switch it
  content [script=on|off] [swearing=on|off]
                              the content options, or apply them
  start [--map NAME] [--dry-run]
                              start the game with the saved settings, or
                              print its command line
  maps                        the maps --map accepts
  wine [prefix=PATH|auto] [wine=PROGRAM]
                              the game's Wine prefix and wine program, or
                              choose them (auto: found from the installation)

Settings and values:
  driver                      opengl, 3dfx
  fullscreen, fancy-menu, debug
                              on, off
  resolution                  320x200, 400x300, 512x384, 640x480, 800x600,
                              960x720, 1024x768, 1152x864, 1280x960, 1600x1200
  gamma                       0.3 to 4.0 in steps of 0.1
  ambient-volume, dialog-volume, interface-volume, master-volume, music-volume
                              0.0 to 1.0 in steps of 0.1
  sound-3d                    off, eax, a3d, automatic

Content options:
  script=on                   the alternative script (English game only)
  swearing=off                no swearing

Commands that change the installation refuse to run while ZEM Setup is open
on it. Every value is checked before anything is written.

Exit status: 0 success, 1 an operation failed, 2 a usage error.

Options:
  --dir PATH                  the installation to work on
  -h, --help                  this text
  --version                   the program's version
)";
}

} // namespace zemcli
