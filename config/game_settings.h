#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

// The twelve game settings the main window edits, and how each is stored in
// the game's configuration files.
namespace modZEM_Setup_Main {

// Slider settings hold tenths of the game value (gamma 13 is 1.3). The record
// carries what the files say, also outside the control ranges below.
struct GameSettings {
    std::int16_t GlDriver = 0; // 0 = "opengl32", 1 = any other driver
    bool Fullscreen = false;
    std::int16_t GlMode = 0; // resolution list index
    std::int32_t Gamma = 0;
    bool FancyMenu = false;
    std::int32_t AmbientVolume = 0;
    std::int32_t DialogVolume = 0; // shown by the window as the cinematic volume
    std::int32_t InterfaceVolume = 0;
    std::int32_t MasterVolume = 0;
    std::int32_t MusicVolume = 0;
    std::int16_t Sound3DProvider = 0; // 0 = off, 1 = EAX, 2 = A3D, 3 = automatic
    bool Debug = false;

    bool operator==(const GameSettings&) const = default;
};

// Ranges of the window's controls; clamping into them is the window's job.
struct ValueRange {
    int min;
    int max;
};
inline constexpr ValueRange GlDriverRange{0, 1};
inline constexpr ValueRange GlModeRange{0, 9};
inline constexpr ValueRange GammaRange{3, 40};
inline constexpr ValueRange VolumeRange{0, 10};
inline constexpr ValueRange Sound3DProviderRange{0, 3};

// The record as the window's controls can hold it: every list index and
// slider position moved into its range. The window shows and saves this, so
// whatever else acts on the saved settings (a start) uses it too.
GameSettings ClampedToRanges(GameSettings s);

enum class CfgFile { Settings, Default };

// How a field's value is spelt in the file.
enum class Encoding {
    Driver, // "opengl32" <-> 0, anything else -> 1, written "metagl"
    Flag,   // "1" or "1.0" -> true; written "1.0" / "0.0"
    Index,  // leading number rounded; written in decimal digits
    Tenths, // leading number times 10 rounded; written as FormatDecimal(field / 10)
    Debug,  // "1" -> true; written "1" / "0"
};

using FieldRef = std::variant<std::int16_t GameSettings::*, std::int32_t GameSettings::*, bool GameSettings::*>;

struct SettingRow {
    std::string_view field; // the field's name
    FieldRef member;
    CfgFile file;
    std::string_view key;
    bool plain; // value form: true plain, false quoted
    Encoding encoding;
};

// The twelve settings, in the order they are written.
extern const std::array<SettingRow, 12> GameSettingRows;

// Decoding (file text -> field) and encoding (field -> file text).
// The leading number of a text: optional sign, digits, at most one "." (".5"
// counts); a text that does not start with one reads as 0. Scaled by
// 10^decimals and rounded to the nearest whole number, halfway to even, in
// exact decimal arithmetic; saturates at the int64 range.
std::int64_t LeadingNumberScaled(std::string_view text, int decimals);

// Numbers beyond the field's type saturate at its limits.
std::int16_t DecodeDriver(std::string_view text);
std::string EncodeDriver(std::int16_t index);
bool DecodeFlag(std::string_view text);
std::string EncodeFlag(bool on);
std::int16_t DecodeIndex(std::string_view text);
std::string EncodeIndex(std::int16_t index);
std::int32_t DecodeTenths(std::string_view text);
std::string EncodeTenths(std::int32_t tenths);
bool DecodeDebug(std::string_view text);
std::string EncodeDebug(bool on);

// One row applied to a record.
void DecodeField(const SettingRow& row, GameSettings& s, std::string_view text);
std::string EncodeField(const SettingRow& row, const GameSettings& s);

// Reads the record from SettingsCfgPath and DefaultCfgPath, or from the two
// given game paths. Throws zem::Error when a file is missing or unreadable.
// Values are taken as read: a line the save could not rewrite (a setting's
// key without its separator) is reported by the save, not here.
GameSettings ReadGameSettings();
GameSettings ReadGameSettings(const std::string& settingsCfg, const std::string& defaultCfg);

// Which of the two files are there. The game writes both at its first start;
// until then the tool shows defaults and saves nothing into a missing file.
struct CfgFilesFound {
    bool settings = true; // Settings.cfg
    bool defaults = true; // Default.cfg
    bool all() const { return settings && defaults; }
    bool has(CfgFile f) const { return f == CfgFile::Settings ? settings : defaults; }
    bool operator==(const CfgFilesFound&) const = default;
};

struct LoadedGameSettings {
    GameSettings values;
    CfgFilesFound found;
};

// As ReadGameSettings, but a missing file (or folder on its way) gives the
// fields of that file their defaults (DefaultGameSettings) and is marked as
// not found. A file that exists but cannot be read still throws zem::Error.
LoadedGameSettings LoadGameSettings();
LoadedGameSettings LoadGameSettings(const std::string& settingsCfg, const std::string& defaultCfg);

// The record the default buttons would give: video and audio defaults,
// debug off.
GameSettings DefaultGameSettings();

// Writes the twelve settings of the files marked in `files`: each file is
// read, every line of its settings rewritten in memory, and replaced once
// (temporary file, flush, rename), Settings.cfg before Default.cfg. Every
// line of both files is checked before the first write: a missing or
// unreadable file, a read-only file or a setting's line without its value
// separator (zem::ErrBadLine, naming the file and the line) throws
// zem::Error with both files unchanged. Keys without a line are not added.
void WriteGameSettings(const GameSettings& s, CfgFilesFound files = {});
void WriteGameSettings(const GameSettings& s, const std::string& settingsCfg, const std::string& defaultCfg,
                       CfgFilesFound files = {});
// For crash tests: called before each file a save replaces and once after
// the last (a test kills the process there). Empty: nothing is called.
void SetSaveStepProbeForTests(std::function<void()> probe);

// The two default sets of the window's default buttons.
inline constexpr std::int32_t DefaultGamma = 13;
inline constexpr bool DefaultFancyMenu = true;
inline constexpr bool DefaultFullscreen = true;
inline constexpr std::int16_t DefaultGlMode = 3;
inline constexpr std::int16_t DefaultGlDriver = 0;
inline constexpr std::int32_t DefaultVolume = 5;
inline constexpr std::int16_t DefaultSound3DProvider = 0;

// Gamma, menu graphics, full screen, resolution and driver; nothing else.
void ApplyVideoDefaults(GameSettings& s);
// The five volumes and the 3D-sound provider; nothing else.
void ApplyAudioDefaults(GameSettings& s);

} // namespace modZEM_Setup_Main
