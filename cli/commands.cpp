#include "cli/commands.h"

#include <cstdio>
#include <utility>

#include "cli/json.h"
#include "cli/text_value.h"
#include "config/game_settings.h"
#include "config/missing_cfg.h"
#include "content/content_options.h"
#include "content/language_switch.h"
#include "content/registry.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "launch/command_line.h"
#include "launch/map_list.h"
#include "launch/run_and_wait.h"
#include "launch/wine_summary.h"
#include "platform/error.h"
#include "platform/ui_hooks.h"
#include "wine/start.h"
#include "wine/wine.h"

namespace zemcli {

namespace g = modZEM_Setup_Main;

namespace {

// The settings as saved (defaults for a file the game has not written yet),
// or nothing after the failure has been shown.
std::optional<g::LoadedGameSettings> LoadSavedSettings()
{
    try {
        return g::LoadGameSettings();
    } catch (const zem::Error& e) {
        // The window's "LoadFailed.Message" also says that the window closes.
        g::ShowErrorMessage("ReadFailed.Message", e);
        return std::nullopt;
    }
}

// The settings for a command that saves them: nothing when a file is missing
// (saving defaults the player never saw into one file would be a guess),
// after the same explanation the window gives.
std::optional<g::GameSettings> LoadSettingsToSave()
{
    auto loaded = LoadSavedSettings();
    if (!loaded)
        return std::nullopt;
    if (!loaded->found.all()) {
        platform::ShowMessageBox(g::MissingCfgMessageText("CfgMissing.Message", loaded->found), g::Text("Form.Caption"),
                                 platform::MbStop);
        return std::nullopt;
    }
    return loaded->values;
}

bool SaveSettings(const g::GameSettings& s)
{
    try {
        g::WriteGameSettings(s);
        return true;
    } catch (const zem::Error& e) {
        g::ShowErrorMessage("SaveFailed.Message", e);
        return false;
    }
}

enum class JsonKind { String, Bool, Number };

struct ShownValue {
    ShownValue(std::string name_, std::string text_, JsonKind kind_, bool isDefault_ = false)
        : name(std::move(name_)), text(std::move(text_)), kind(kind_), isDefault(isDefault_)
    {
    }
    std::string name;
    std::string text;
    JsonKind kind;
    bool isDefault; // shown in place of a file the game has not written yet
    std::optional<Json> json;       // the JSON value when it is more than the text (a list)
    std::vector<std::string> lines; // a list in the text output: one line each, in place of text
};

JsonKind JsonKindOf(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Flag:
        return JsonKind::Bool;
    case ValueKind::Gamma:
    case ValueKind::Volume:
        return JsonKind::Number;
    default:
        return JsonKind::String;
    }
}

Json JsonValue(const ShownValue& v)
{
    if (v.json)
        return *v.json;
    switch (v.kind) {
    case JsonKind::Bool:
        return v.text == "on";
    case JsonKind::Number:
        // The shown decimal: "1.3" stays 1.3, never 1.3000000000000000444.
        if (Json n = Json::parse(v.text, nullptr, false); n.is_number())
            return n;
        return v.text;
    case JsonKind::String:
        break;
    }
    return v.text;
}

// The game's Wine set-up, found once per command, with its wineserver
// probed once (the registry read and the "wine-server" line share it).
wine::GameWine CommandWine()
{
    wine::GameWine gw = modRegistry::InstallationWine();
    wine::ProbeServer(gw);
    return gw;
}

std::vector<ShownValue> ContentValues(const wine::GameWine& gw)
{
    // The "No swearing" option ticked means swearing is off.
    return {
        {"script", modContentOptions::ScriptSwapOn(g::AppDir) ? "on" : "off", JsonKind::Bool},
        {"swearing", modContentOptions::SwearingOffTicks(gw) ? "off" : "on", JsonKind::Bool},
    };
}

// The launcher files and prefixes passed over, with why: one "ignored" line
// each, and in JSON one list of {what, why}.
ShownValue IgnoredValue(const wine::GameWine& g)
{
    ShownValue v{"ignored", "none", JsonKind::String};
    v.json = Json::array();
    for (const auto& i : g.ignored) {
        v.json->push_back({{"what", i.what}, {"why", i.why}});
        v.lines.push_back(i.what + ": " + i.why);
    }
    return v;
}

// The other launchers naming the installation, with what "wine prefix=...
// wine=..." needs to choose one: one line each, and in JSON one list of
// objects.
ShownValue OtherLaunchersValue(const wine::GameWine& g)
{
    ShownValue v{"launcher-other", "none", JsonKind::String};
    v.json = Json::array();
    for (const wine::LauncherGame& l : g.otherLaunchers) {
        const std::string name = wine::LauncherText(l.launcher);
        const std::string wine = !l.wineProgram.empty() ? l.wineProgram : l.pathWine ? "wine from the PATH" : "none";
        const std::string prefix = l.prefix.empty() ? "none" : l.prefix;
        v.json->push_back(
            {{"launcher", name}, {"id", l.id}, {"prefix", prefix}, {"wine", wine}, {"last-played", l.lastPlayed}});
        v.lines.push_back(name + " (id " + l.id + "): prefix " + prefix + ", wine " + wine);
    }
    return v;
}

// Where the game runs and where its registry value is kept.
std::vector<ShownValue> WineValues(const wine::GameWine& g)
{
    namespace w = wine;
    const bool server = g.hasPrefix() && (g.server ? g.server->running() : w::GameServerRunning(g));
    std::vector<ShownValue> values = {
        {"wine-prefix", g.hasPrefix() ? g.prefix.folder : "none", JsonKind::String},
        {"wine-prefix-found-by", w::SourceText(g.prefix.source), JsonKind::String},
        {"wine-prefix-arch", g.hasPrefix() ? w::BitsText(g.prefixBits) : "none", JsonKind::String},
        {"game-bits", w::BitsText(g.gameBits), JsonKind::String},
        {"wine", g.wineProgram.empty() ? "not found" : g.wineProgram, JsonKind::String},
        {"wine-server", server ? "running" : "not running", JsonKind::String},
        {"registry-store", modRegistry::StoreDescription(g, modContentOptions::kGameKey), JsonKind::String},
    };
    // The launcher's build for the next start, and the one a server running
    // now belongs to where that is another.
    if (g.launcher && !g.launcher->wineName.empty())
        values.push_back({"wine-build", g.launcher->wineName, JsonKind::String});
    if (g.launcher && !g.launcher->runningWineProgram.empty() && g.launcher->runningWineProgram != g.wineProgram)
        values.push_back({"wine-build-running", g.launcher->runningWineName + " (" + g.launcher->runningWineProgram + ")",
                          JsonKind::String});
    if (!g.prefix.ignoredChoice.empty())
        values.push_back({"wine-prefix-ignored", g.prefix.ignoredChoice + " (no system.reg there)", JsonKind::String});
    values.push_back({"launcher", g.launcher ? w::LauncherText(g.launcher->launcher) : "none", JsonKind::String});
    values.push_back({"launcher-id", g.launcher ? g.launcher->id : "none", JsonKind::String});
    values.push_back(IgnoredValue(g));
    if (!g.otherLaunchers.empty())
        values.push_back(OtherLaunchersValue(g));
    return values;
}

// How the game starts and where its registry value goes, as the window
// shows it (in the interface language).
std::vector<ShownValue> StartValues(const wine::GameWine& gw)
{
    const modShell::StartRequest plan = modShell::PlanDescribedStart(g::AppDir, gw);
    const modShell::WineSummary summary = modShell::DescribeWine(gw, plan);
    std::vector<ShownValue> values = {
        {"start", gw.choice.directStart() ? "direct" : "launcher", JsonKind::String},
        {"start-through", plan.through != wine::Launcher::None ? wine::LauncherText(plan.through) : "direct",
         JsonKind::String},
    };
    if (!plan.missingLauncher.empty())
        values.push_back({"start-missing", plan.missingLauncher, JsonKind::String});
    if (!plan.refused.empty())
        values.push_back({"start-refused", plan.refused, JsonKind::String});
    values.push_back({"summary-registry", summary.registry, JsonKind::String});
    values.push_back({"summary-start", summary.start, JsonKind::String});
    if (!summary.note.empty())
        values.push_back({"summary-note", summary.note, JsonKind::String});
    return values;
}

void PrintValues(const std::vector<ShownValue>& values, bool json)
{
    if (json) {
        Json out = Json::object();
        // "defaults": the names whose values are defaults, not read from a file.
        Json defaults = Json::array();
        for (const auto& v : values) {
            out[v.name] = JsonValue(v);
            if (v.isDefault)
                defaults.push_back(v.name);
        }
        out["defaults"] = std::move(defaults);
        std::fputs(JsonText(out).c_str(), stdout);
        return;
    }
    for (const auto& v : values) {
        for (const std::string& line : v.lines)
            std::printf("%s = %s\n", v.name.c_str(), TextValue(line).c_str());
        if (v.lines.empty())
            std::printf("%s = %s%s\n", v.name.c_str(), TextValue(v.text).c_str(), v.isDefault ? " (default)" : "");
    }
}

// Whether the setting's row lives in a file that was found.
bool FromFile(const CliSetting& setting, g::CfgFilesFound found)
{
    for (const g::SettingRow& row : g::GameSettingRows)
        if (row.field == setting.field)
            return found.has(row.file);
    return true;
}

} // namespace

void ReportFailure(const std::string& text)
{
    platform::ShowMessageBox(text, g::Text("Form.Caption"), platform::MbStop);
}

void ReportSuccess(const std::string& key)
{
    g::ShowTextMessage(key, platform::MbInfo);
}

std::string InstalledLanguageName()
{
    const std::string language = modLanguage::InstalledLanguage();
    switch (modLanguage::InstalledLanguageOption(language)) {
    case 0:
        return "english";
    case 1:
        return "german";
    default:
        return language;
    }
}

int RunShow(const Invocation& inv)
{
    const auto loaded = LoadSavedSettings();
    if (!loaded)
        return ExitFailed;
    if (!loaded->found.all())
        std::fprintf(stderr, "%s\n", g::MissingCfgMessageText("CfgMissing.Message", loaded->found).c_str());
    std::vector<ShownValue> values;
    for (const auto& setting : CliSettings)
        values.push_back({std::string(setting.name), FormatValue(setting.kind, GetValue(loaded->values, setting)),
                          JsonKindOf(setting.kind), !FromFile(setting, loaded->found)});
    values.push_back({"language", InstalledLanguageName(), JsonKind::String});
    const wine::GameWine gw = CommandWine();
    for (auto& v : ContentValues(gw))
        values.push_back(std::move(v));
    for (auto& v : WineValues(gw))
        values.push_back(std::move(v));
    values.push_back({"steam-shortcut", SteamShortcutState(), JsonKind::String});
    PrintValues(values, inv.json);
    return ExitOk;
}

int RunSet(const Invocation& inv)
{
    auto s = LoadSettingsToSave();
    if (!s)
        return ExitFailed;
    for (const auto& a : inv.assignments)
        SetValue(*s, *a.setting, a.value);
    if (!SaveSettings(*s))
        return ExitFailed;
    ReportSuccess("Success.Message");
    return ExitOk;
}

int RunDefaults(const Invocation& inv)
{
    auto s = LoadSettingsToSave();
    if (!s)
        return ExitFailed;
    if (inv.defaults == DefaultSet::Video)
        g::ApplyVideoDefaults(*s);
    else
        g::ApplyAudioDefaults(*s);
    if (!SaveSettings(*s))
        return ExitFailed;
    ReportSuccess("Success.Message");
    return ExitOk;
}

int RunStart(const Invocation& inv)
{
    // The saved settings as the window would show and save them before its start.
    const auto loaded = LoadSavedSettings();
    if (!loaded)
        return ExitFailed;
    const auto s = g::ClampedToRanges(loaded->values);
    if (inv.dryRun) {
        // Exactly what a start runs, as a shell would run it.
        const std::string line = modShell::BuildGameCommandLine(g::AppDir, s.GlDriver, s.Fullscreen, s.GlMode, inv.map);
        const wine::GameWine gw = modRegistry::InstallationWine();
        const modShell::StartRequest plan = modShell::PlanGameStart(g::AppDir, line, gw);
        if (!plan.refused.empty()) {
            modShell::ReportStartFailure({false, plan.program, 0, plan.refused, 0});
            return ExitFailed;
        }
        if (plan.exact->program.empty()) {
            modShell::ReportStartFailure({false, plan.program, platform::ErrNoWine, "wine was not found", 0});
            return ExitFailed;
        }
        const modShell::WineSummary summary = modShell::DescribeWine(gw, plan);
        if (!plan.missingLauncher.empty())
            std::fprintf(stderr, "zem-setup-cli: %s\n", summary.start.c_str());
        if (!summary.note.empty())
            std::fprintf(stderr, "zem-setup-cli: %s\n", summary.note.c_str());
        std::printf("%s\n", modShell::ShellCommand(*plan.exact).c_str());
        return ExitOk;
    }
    std::fflush(stdout);
    const modShell::StartResult started =
        modShell::StartGame(g::AppDir, s.GlDriver, s.Fullscreen, s.GlMode, inv.map, modRegistry::InstallationWine());
    return started.ok ? ExitOk : ExitFailed;
}

int RunMaps()
{
    for (const auto& entry : modShell::MapList())
        std::printf("%s\n", modShell::MapNameFromEntry(entry).c_str());
    return ExitOk;
}

int RunWine(const Invocation& inv)
{
    namespace w = wine;
    w::Choice choice = w::LoadChoice(g::IniPath);
    if (inv.winePrefix || inv.wineProgram || inv.wineStart) {
        if (inv.winePrefix) {
            choice.prefix = *inv.winePrefix;
            if (!choice.automatic()) {
                const w::Prefix checked = w::FindPrefix(g::AppDir, {choice.prefix, {}, {}}, w::Environment::FromProcess());
                if (checked.source != w::Source::Choice) {
                    std::fprintf(stderr, "zem-setup-cli: %s holds no system.reg, so it is no Wine prefix; nothing was "
                                         "changed.\n",
                                 choice.prefix.c_str());
                    return ExitUsage;
                }
                choice.prefix = checked.folder;
            } else {
                choice.prefix = "auto";
            }
        }
        if (inv.wineProgram) {
            choice.wine = *inv.wineProgram;
            if (w::WineProgram(choice).empty()) {
                std::fprintf(stderr, "zem-setup-cli: the wine program \"%s\" was not found; nothing was changed.\n",
                             choice.wine.c_str());
                return ExitUsage;
            }
            if (choice.wine.find('/') != std::string::npos)
                choice.wine = w::WineProgram(choice);
        }
        if (inv.wineStart)
            choice.start = *inv.wineStart;
        if (!w::SaveChoice(g::IniPath, choice)) {
            g::ShowErrorMessage("SaveFailed.Message", zem::Error(g::IniPath, "the file could not be written"));
            return ExitFailed;
        }
    }
    std::vector<ShownValue> values = {
        {"prefix", choice.automatic() ? "auto" : choice.prefix, JsonKind::String},
        {"wine", choice.wine.empty() ? "wine from the PATH" : choice.wine, JsonKind::String},
    };
    // Found after the choice above is saved: the set-up it gives.
    const wine::GameWine gw = CommandWine();
    for (auto& v : WineValues(gw))
        if (v.name != "wine")
            values.push_back(std::move(v));
    for (auto& v : StartValues(gw))
        values.push_back(std::move(v));
    PrintValues(values, inv.json);
    return ExitOk;
}

int RunCommand(const Invocation& inv)
{
    // An interface language without texts in "ZEM Setup.ini" would leave
    // every message empty; the command line speaks English then.
    if (g::Text("Form.Caption").empty())
        g::GuiLanguage = "English";
    switch (inv.command) {
    case Command::Show:
        return RunShow(inv);
    case Command::Set:
        return RunSet(inv);
    case Command::Defaults:
        return RunDefaults(inv);
    case Command::Language:
        return RunLanguage(inv);
    case Command::Content:
        return RunContent(inv);
    case Command::Start:
        return RunStart(inv);
    case Command::Maps:
        return RunMaps();
    case Command::Wine:
        return RunWine(inv);
    case Command::SteamShortcut:
        return RunSteamShortcut(inv);
    case Command::Help:
        break; // answered before the start-up checks
    }
    return ExitUsage;
}

} // namespace zemcli
