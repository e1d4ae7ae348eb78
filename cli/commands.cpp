#include "cli/commands.h"

#include <cstdio>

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
#include "wine/launcher_start.h"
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

enum class JsonKind { String, Bool, Number, Raw }; // Raw: already JSON

struct ShownValue {
    std::string name;
    std::string text;
    JsonKind kind;
    bool isDefault = false; // shown in place of a file the game has not written yet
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

std::string JsonValue(const ShownValue& v)
{
    switch (v.kind) {
    case JsonKind::Bool:
        return v.text == "on" ? "true" : "false";
    case JsonKind::Number:
    case JsonKind::Raw:
        return v.text;
    case JsonKind::String:
        break;
    }
    return JsonQuote(v.text);
}

std::vector<ShownValue> ContentValues()
{
    // The "No swearing" option ticked means swearing is off.
    return {
        {"script", modContentOptions::ScriptSwapOn(g::AppDir) ? "on" : "off", JsonKind::Bool},
        {"swearing", modContentOptions::SwearingOffTicks() ? "off" : "on", JsonKind::Bool},
    };
}

// The launcher files and prefixes passed over, with why: one "ignored" line
// each, or a JSON array of {what, why}.
void AddIgnoredValues(std::vector<ShownValue>& values, const wine::GameWine& g, bool json)
{
    if (json) {
        std::string out = "[";
        for (const auto& i : g.ignored)
            out += std::string(out.size() > 1 ? ", " : "") + "{\"what\": " + JsonQuote(i.what) +
                   ", \"why\": " + JsonQuote(i.why) + "}";
        values.push_back({"ignored", out + "]", JsonKind::Raw});
        return;
    }
    for (const auto& i : g.ignored)
        values.push_back({"ignored", i.what + ": " + i.why, JsonKind::String});
    if (g.ignored.empty())
        values.push_back({"ignored", "none", JsonKind::String});
}

// The other launchers naming the installation, with what "wine prefix=...
// wine=..." needs to choose one: one line, or a JSON array of objects.
void AddOtherLauncherValues(std::vector<ShownValue>& values, const wine::GameWine& g, bool json)
{
    std::string out;
    for (const wine::LauncherGame& l : g.otherLaunchers) {
        const std::string name = wine::LauncherText(l.launcher);
        const std::string wine = !l.wineProgram.empty() ? l.wineProgram : l.pathWine ? "wine from the PATH" : "none";
        const std::string prefix = l.prefix.empty() ? "none" : l.prefix;
        if (json)
            out += std::string(out.empty() ? "[" : ", ") + "{\"launcher\": " + JsonQuote(name) +
                   ", \"id\": " + JsonQuote(l.id) + ", \"prefix\": " + JsonQuote(prefix) +
                   ", \"wine\": " + JsonQuote(wine) + ", \"last-played\": " + std::to_string(l.lastPlayed) + "}";
        else
            out += std::string(out.empty() ? "" : "; ") + name + " (id " + l.id + "): prefix " + prefix + ", wine " +
                   wine;
    }
    values.push_back({"launcher-other", json ? out + "]" : out, json ? JsonKind::Raw : JsonKind::String});
}

// Where the game runs and where its registry value is kept.
std::vector<ShownValue> WineValues(bool json)
{
    namespace w = wine;
    const w::GameWine g = modRegistry::InstallationWine();
    std::vector<ShownValue> values = {
        {"wine-prefix", g.hasPrefix() ? g.prefix.folder : "none", JsonKind::String},
        {"wine-prefix-found-by", w::SourceText(g.prefix.source), JsonKind::String},
        {"wine-prefix-arch", g.hasPrefix() ? w::BitsText(g.prefixBits) : "none", JsonKind::String},
        {"game-bits", w::BitsText(g.gameBits), JsonKind::String},
        {"wine", g.wineProgram.empty() ? "not found" : g.wineProgram, JsonKind::String},
        {"wine-server", w::GameServerRunning(g) ? "running" : "not running",
         JsonKind::String},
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
    AddIgnoredValues(values, g, json);
    if (!g.otherLaunchers.empty())
        AddOtherLauncherValues(values, g, json);
    return values;
}

// How the game starts and where its registry value goes, as the window
// shows it (in the interface language).
std::vector<ShownValue> StartValues()
{
    const wine::GameWine gw = modRegistry::InstallationWine();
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
        // "defaults": the names whose values are defaults, not read from a file.
        std::string defaults;
        for (const auto& v : values)
            if (v.isDefault)
                defaults += (defaults.empty() ? "" : ", ") + JsonQuote(v.name);
        std::string out = "{\n";
        for (const auto& v : values)
            out += "  " + JsonQuote(v.name) + ": " + JsonValue(v) + ",\n";
        out += "  \"defaults\": [" + defaults + "]\n}\n";
        std::fputs(out.c_str(), stdout);
        return;
    }
    for (const auto& v : values)
        std::printf("%s = %s%s\n", v.name.c_str(), TextValue(v.text).c_str(), v.isDefault ? " (default)" : "");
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
    for (auto& v : ContentValues())
        values.push_back(std::move(v));
    for (auto& v : WineValues(inv.json))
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
        const wine::GameWine gw = modShell::GameWineOf(g::AppDir);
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
    const modShell::StartResult started = modShell::StartGame(g::AppDir, s.GlDriver, s.Fullscreen, s.GlMode, inv.map);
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
    for (auto& v : WineValues(false))
        if (v.name != "wine")
            values.push_back(std::move(v));
    for (auto& v : StartValues())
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
