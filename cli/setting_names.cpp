#include "cli/setting_names.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "config/cfg_file.h"

namespace zemcli {

using modZEM_Setup_Main::GameSettings;

const std::array<CliSetting, 12> CliSettings = {{
    {"driver", "GlDriver", ValueKind::Driver, "graphics-driver"},
    {"fullscreen", "Fullscreen", ValueKind::Flag, "fullscreen"},
    {"resolution", "GlMode", ValueKind::Resolution, "resolution"},
    {"gamma", "Gamma", ValueKind::Gamma, "gamma"},
    {"fancy-menu", "FancyMenu", ValueKind::Flag, "menu-style"},
    {"ambient-volume", "AmbientVolume", ValueKind::Volume, "ambient-sounds"},
    {"dialog-volume", "DialogVolume", ValueKind::Volume, "cinematics"},
    {"interface-volume", "InterfaceVolume", ValueKind::Volume, "interface-sounds"},
    {"master-volume", "MasterVolume", ValueKind::Volume, "master-volume"},
    {"music-volume", "MusicVolume", ValueKind::Volume, "music"},
    {"sound-3d", "Sound3DProvider", ValueKind::Sound3D, "3d-sound"},
    {"debug", "Debug", ValueKind::Flag, "debug-mode"},
}};

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

namespace {

// The window's list entries, by list index.
constexpr std::array<std::string_view, 2> kDrivers = {"opengl", "3dfx"};
constexpr std::array<std::string_view, 10> kResolutions = {
    "320x200", "400x300", "512x384",  "640x480 (LowRes)",     "800x600",
    "960x720", "1024x768", "1152x864", "1280x960 (HighRes)", "1600x1200"};
constexpr std::array<std::string_view, 4> kSound3D = {"off", "eax", "a3d", "automatic"};

template <std::size_t N> std::optional<int> IndexOf(const std::array<std::string_view, N>& names, std::string_view text)
{
    for (std::size_t i = 0; i < N; ++i)
        if (SameText(names[i], text))
            return static_cast<int>(i);
    return std::nullopt;
}

template <std::size_t N> std::string NameOr(const std::array<std::string_view, N>& names, int value)
{
    return value >= 0 && static_cast<std::size_t>(value) < N ? std::string(names[static_cast<std::size_t>(value)])
                                                              : std::to_string(value);
}

// "1.3", "1", ".5", "0.50": a plain decimal number in whole tenths.
std::optional<int> ParseTenths(std::string_view text)
{
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    const auto digits = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) || whole.size() > 4)
        return std::nullopt;
    if (fraction.size() > 1 && fraction.find_first_not_of('0', 1) != std::string_view::npos)
        return std::nullopt; // finer than a tenth
    int tenths = 0;
    for (char c : whole)
        tenths = tenths * 10 + (c - '0');
    tenths = tenths * 10 + (fraction.empty() ? 0 : fraction[0] - '0');
    return tenths;
}

std::optional<int> InRange(std::optional<int> v, modZEM_Setup_Main::ValueRange range)
{
    if (v && *v >= range.min && *v <= range.max)
        return v;
    return std::nullopt;
}

std::string TenthsRangeText(modZEM_Setup_Main::ValueRange range)
{
    return "a number from " + modZEM_Setup_Main::FormatDecimal(range.min / 10.0) + " to " +
           modZEM_Setup_Main::FormatDecimal(range.max / 10.0) + " in steps of 0.1";
}

const modZEM_Setup_Main::SettingRow& RowOf(const CliSetting& setting)
{
    for (const auto& row : modZEM_Setup_Main::GameSettingRows)
        if (row.field == setting.field)
            return row;
    throw std::logic_error("no settings row for " + std::string(setting.field));
}

} // namespace

const CliSetting* FindSetting(std::string_view name)
{
    std::string hyphened(name);
    std::replace_if(hyphened.begin(), hyphened.end(), [](char c) { return c == ' ' || c == '_'; }, '-');
    for (const auto& s : CliSettings)
        if (SameText(s.name, hyphened) || SameText(s.windowName, hyphened))
            return &s;
    return nullptr;
}

int GetValue(const GameSettings& s, const CliSetting& setting)
{
    return std::visit([&](auto member) { return static_cast<int>(s.*member); }, RowOf(setting).member);
}

void SetValue(GameSettings& s, const CliSetting& setting, int value)
{
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            s.*member = static_cast<T>(value);
        },
        RowOf(setting).member);
}

std::string FormatValue(ValueKind kind, int value)
{
    switch (kind) {
    case ValueKind::Driver:
        // Every index but 0 starts the game with the second driver.
        return std::string(kDrivers[value == 0 ? 0 : 1]);
    case ValueKind::Flag:
        return value ? "on" : "off";
    case ValueKind::Resolution: {
        // The size as `set` takes it; the list's "(LowRes)" notes are the window's.
        const std::string name = NameOr(kResolutions, value);
        return name.substr(0, name.find(' '));
    }
    case ValueKind::Gamma:
    case ValueKind::Volume:
        return modZEM_Setup_Main::FormatDecimal(value / 10.0);
    case ValueKind::Sound3D:
        return NameOr(kSound3D, value);
    }
    return std::to_string(value);
}

std::optional<bool> ParseOnOff(std::string_view text)
{
    if (SameText(text, "on"))
        return true;
    if (SameText(text, "off"))
        return false;
    return std::nullopt;
}

std::optional<int> ParseValue(ValueKind kind, std::string_view text)
{
    switch (kind) {
    case ValueKind::Driver:
        return IndexOf(kDrivers, text);
    case ValueKind::Flag:
        if (auto on = ParseOnOff(text))
            return *on ? 1 : 0;
        return std::nullopt;
    case ValueKind::Resolution:
        if (auto i = IndexOf(kResolutions, text))
            return i;
        // The size alone: "640x480" for "640x480 (LowRes)".
        for (std::size_t i = 0; i < kResolutions.size(); ++i)
            if (SameText(kResolutions[i].substr(0, kResolutions[i].find(' ')), text))
                return static_cast<int>(i);
        return std::nullopt;
    case ValueKind::Gamma:
        return InRange(ParseTenths(text), modZEM_Setup_Main::GammaRange);
    case ValueKind::Volume:
        return InRange(ParseTenths(text), modZEM_Setup_Main::VolumeRange);
    case ValueKind::Sound3D:
        return IndexOf(kSound3D, text);
    }
    return std::nullopt;
}

std::string AllowedValues(ValueKind kind)
{
    const auto list = [](const auto& names, std::string_view last) {
        std::string out;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string_view name = names[i];
            name = name.substr(0, name.find(' '));
            if (i > 0)
                out += i + 1 == names.size() ? std::string(" ") + std::string(last) + " " : std::string(", ");
            out += name;
        }
        return out;
    };
    switch (kind) {
    case ValueKind::Driver:
        return list(kDrivers, "or");
    case ValueKind::Flag:
        return "on or off";
    case ValueKind::Resolution:
        return list(kResolutions, "or");
    case ValueKind::Gamma:
        return TenthsRangeText(modZEM_Setup_Main::GammaRange);
    case ValueKind::Volume:
        return TenthsRangeText(modZEM_Setup_Main::VolumeRange);
    case ValueKind::Sound3D:
        return list(kSound3D, "or");
    }
    return {};
}

} // namespace zemcli
