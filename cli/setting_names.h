#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "config/game_settings.h"

// The twelve game settings under the names the command line uses, and their
// values as text. Storage and encodings stay with GameSettings.
namespace zemcli {

enum class ValueKind { Driver, Flag, Resolution, Gamma, Volume, Sound3D };

struct CliSetting {
    std::string_view name;  // "master-volume"
    std::string_view field; // the GameSettings row it stands for
    ValueKind kind;
    std::string_view windowName; // the window's label as a name: "cinematics"
};

// In the order `show` prints them.
extern const std::array<CliSetting, 12> CliSettings;

// By name or by the window's label, without regard to letter case; blanks
// and underscores count as hyphens ("Menu style" is menu-style).
const CliSetting* FindSetting(std::string_view name);

// Equal but for the letter case of A to Z.
bool SameText(std::string_view a, std::string_view b);

int GetValue(const modZEM_Setup_Main::GameSettings& s, const CliSetting& setting);
void SetValue(modZEM_Setup_Main::GameSettings& s, const CliSetting& setting, int value);

// The value as `show` prints it. Values outside the window's lists print as
// their number, so nothing read from the files is hidden.
std::string FormatValue(ValueKind kind, int value);

// A value as the user writes it, in any letter case; nothing when it is not
// allowed.
std::optional<int> ParseValue(ValueKind kind, std::string_view text);

// What ParseValue accepts, for error messages.
std::string AllowedValues(ValueKind kind);

// "on" / "off", shared by content options.
std::optional<bool> ParseOnOff(std::string_view text);

} // namespace zemcli
