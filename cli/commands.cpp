#include "cli/commands.h"

#include <cstdio>

#include "cli/json.h"
#include "config/game_settings.h"
#include "config/missing_cfg.h"
#include "content/content_options.h"
#include "content/language_switch.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "launch/command_line.h"
#include "launch/map_list.h"
#include "launch/run_and_wait.h"
#include "platform/error.h"
#include "platform/ui_hooks.h"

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
        std::printf("%s = %s%s\n", v.name.c_str(), v.text.c_str(), v.isDefault ? " (default)" : "");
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
        const std::string line = modShell::BuildGameCommandLine(g::AppDir, s.GlDriver, s.Fullscreen, s.GlMode, inv.map);
        std::printf("%s\n", line.c_str());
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
    case Command::Help:
        break; // answered before the start-up checks
    }
    return ExitUsage;
}

} // namespace zemcli
