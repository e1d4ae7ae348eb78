#include "cli/commands.h"

#include <cstdio>

#include "cli/json.h"
#include "config/game_settings.h"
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

// The settings as saved, or nothing after the failure has been shown.
std::optional<g::GameSettings> LoadSavedSettings()
{
    try {
        return g::ReadGameSettings();
    } catch (const zem::Error& e) {
        // The window's "LoadFailed.Message" also says that the window closes.
        g::ShowErrorMessage("ReadFailed.Message", e);
        return std::nullopt;
    }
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
        std::string out = "{\n";
        for (std::size_t i = 0; i < values.size(); ++i)
            out += "  " + JsonQuote(values[i].name) + ": " + JsonValue(values[i]) +
                   (i + 1 < values.size() ? ",\n" : "\n");
        out += "}\n";
        std::fputs(out.c_str(), stdout);
        return;
    }
    for (const auto& v : values)
        std::printf("%s = %s\n", v.name.c_str(), v.text.c_str());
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
    const auto s = LoadSavedSettings();
    if (!s)
        return ExitFailed;
    std::vector<ShownValue> values;
    for (const auto& setting : CliSettings)
        values.push_back({std::string(setting.name), FormatValue(setting.kind, GetValue(*s, setting)),
                          JsonKindOf(setting.kind)});
    values.push_back({"language", InstalledLanguageName(), JsonKind::String});
    for (auto& v : ContentValues())
        values.push_back(std::move(v));
    PrintValues(values, inv.json);
    return ExitOk;
}

int RunSet(const Invocation& inv)
{
    auto s = LoadSavedSettings();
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
    auto s = LoadSavedSettings();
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
    auto s = LoadSavedSettings();
    if (!s)
        return ExitFailed;
    *s = g::ClampedToRanges(*s);
    if (inv.dryRun) {
        const std::string line = modShell::BuildGameCommandLine(g::AppDir, s->GlDriver, s->Fullscreen, s->GlMode, inv.map);
        std::printf("%s\n", line.c_str());
        return ExitOk;
    }
    std::fflush(stdout);
    const modShell::StartResult started = modShell::StartGame(g::AppDir, s->GlDriver, s->Fullscreen, s->GlMode, inv.map);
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
