/*
 * Converts the twelve game settings between a GameSettings record and their lines in Settings.cfg
 * and Default.cfg. GameSettingRows ties each field to its file, key, value form and encoding, and
 * DecodeField and EncodeField pick a converter from the member's type and that encoding. Reading
 * looks up every row in one in-memory copy of each file. Loading starts from the defaults and
 * skips a missing file. Saving rewrites the marked files in memory, checks that each can be
 * replaced, and only then replaces each one, calling the probe between steps.
 */
#include "config/game_settings.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <type_traits>

#include "config/cfg_file.h"
#include "core/globals.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace modZEM_Setup_Main {

namespace {
// Internal to this file and set only through SetSaveStepProbeForTests; while it is empty, SaveStep
// does nothing.
std::function<void()> g_saveStepProbe;

void SaveStep()
{
    if (g_saveStepProbe)
        g_saveStepProbe();
}
} // namespace

void SetSaveStepProbeForTests(std::function<void()> probe)
{
    g_saveStepProbe = std::move(probe);
}

// Rows of one file are applied in this order to the same bytes. Debug is the only row read from
// Default.cfg and the only one in plain form.
const std::array<SettingRow, 12> GameSettingRows = {{
    {"GlDriver", &GameSettings::GlDriver, CfgFile::Settings, "set gl_driver", false, Encoding::Driver},
    {"Fullscreen", &GameSettings::Fullscreen, CfgFile::Settings, "set u_vid_fullscreen", false, Encoding::Flag},
    {"GlMode", &GameSettings::GlMode, CfgFile::Settings, "set u_gl_mode", false, Encoding::Index},
    {"Gamma", &GameSettings::Gamma, CfgFile::Settings, "set u_gl_gamma", false, Encoding::Tenths},
    {"FancyMenu", &GameSettings::FancyMenu, CfgFile::Settings, "set u_usefancy2dgraphics", false, Encoding::Flag},
    {"AmbientVolume", &GameSettings::AmbientVolume, CfgFile::Settings, "set u_msound_ambientvolume", false,
     Encoding::Tenths},
    {"DialogVolume", &GameSettings::DialogVolume, CfgFile::Settings, "set u_msound_dialogvolume", false,
     Encoding::Tenths},
    {"InterfaceVolume", &GameSettings::InterfaceVolume, CfgFile::Settings, "set u_msound_interfacevolume", false,
     Encoding::Tenths},
    {"MasterVolume", &GameSettings::MasterVolume, CfgFile::Settings, "set u_msound_mastervolume", false,
     Encoding::Tenths},
    {"MusicVolume", &GameSettings::MusicVolume, CfgFile::Settings, "set u_msound_musicvolume", false,
     Encoding::Tenths},
    {"Sound3DProvider", &GameSettings::Sound3DProvider, CfgFile::Settings, "set u_msound_3d_provider", false,
     Encoding::Index},
    {"Debug", &GameSettings::Debug, CfgFile::Default, "set debug", true, Encoding::Debug},
}};

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Clamps before narrowing so an out-of-range value sticks at the limit instead of wrapping: 40000
// as int16 gives 32767.
template <typename T> T Saturate(std::int64_t v) {
    return static_cast<T>(std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

} // namespace

// Parsing stops at the first character that does not fit the pattern, so "1.3abc" reads as 1.3.
// Example with decimals 1: "1.25" pushes 1 and 2 to give 12, and the rest "5" is exactly half with
// 12 even, so the result stays 12; "1.35" gives 13, which is odd, so it rounds to 14.
std::int64_t LeadingNumberScaled(std::string_view text, int decimals) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t wholeStart = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    const std::string_view whole = text.substr(wholeStart, i - wholeStart);
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        fraction = text.substr(fracStart, i - fracStart);
    }
    // A lone sign, a lone "." or text with no leading digit reads as 0.
    if (whole.empty() && fraction.empty())
        return 0;

    // Magnitude times 10^decimals as a whole number, saturating at 2^63;
    // the fraction digits beyond it decide the rounding.
    constexpr std::uint64_t cap = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    auto push = [&](char digit) {
        const std::uint64_t d = static_cast<std::uint64_t>(digit - '0');
        // Once magnitude reaches cap it stays there, because cap > (cap - d) / 10 for every digit,
        // so later digits cannot wrap it.
        magnitude = magnitude > (cap - d) / 10 ? cap : magnitude * 10 + d;
    };
    for (char c : whole)
        push(c);
    // A negative decimals value is treated as 0.
    const std::size_t shift = static_cast<std::size_t>(std::max(decimals, 0));
    for (std::size_t k = 0; k < shift; ++k)
        push(k < fraction.size() ? fraction[k] : '0');

    const std::string_view rest = fraction.size() > shift ? fraction.substr(shift) : std::string_view{};
    if (!rest.empty() && rest[0] >= '5') {
        // Rounds up when the first dropped digit is above 5 or any later dropped digit is nonzero.
        // An exact half rounds to the even neighbour: "0.5" at decimals 0 gives 0, and "1.5" gives
        // 2.
        const bool beyondHalf = rest[0] > '5' || rest.find_first_not_of('0', 1) != std::string_view::npos;
        // The cap check keeps rounding from carrying magnitude past 2^63.
        if ((beyondHalf || magnitude % 2 == 1) && magnitude < cap)
            ++magnitude;
    }

    if (negative)
        return magnitude >= cap ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return magnitude >= cap ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(magnitude);
}

// Any text other than "opengl32", the empty text included, decodes to 1, and any nonzero index
// encodes as "metagl". Another driver name therefore comes back as "metagl" after a save.
std::int16_t DecodeDriver(std::string_view text) { return text == "opengl32" ? 0 : 1; }
std::string EncodeDriver(std::int16_t index) { return index == 0 ? "opengl32" : "metagl"; }

// Only these exact texts count as true: "1.00" or " 1" decode to false.
bool DecodeFlag(std::string_view text) { return text == "1" || text == "1.0"; }
std::string EncodeFlag(bool on) { return on ? "1.0" : "0.0"; }

// Rounds half to even: "2.5" gives 2, "3.5" gives 4, and "abc" gives 0.
std::int16_t DecodeIndex(std::string_view text) { return Saturate<std::int16_t>(LeadingNumberScaled(text, 0)); }
std::string EncodeIndex(std::int16_t index) { return std::to_string(index); }

// "0,5" arrives as "0.5" from CfgLookup and gives 5; "1.3" gives 13.
std::int32_t DecodeTenths(std::string_view text) { return Saturate<std::int32_t>(LeadingNumberScaled(text, 1)); }
// Tenths 13 becomes 1.3 and is written "1.3"; 5 is written "0.5".
std::string EncodeTenths(std::int32_t tenths) { return FormatDecimal(tenths / 10.0); }

bool DecodeDebug(std::string_view text) { return text == "1"; }
std::string EncodeDebug(bool on) { return on ? "1" : "0"; }

// The member's type chooses the converter family and the row's encoding chooses within it. An
// int32 member always uses tenths.
void DecodeField(const SettingRow& row, GameSettings& s, std::string_view text) {
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                s.*member = row.encoding == Encoding::Debug ? DecodeDebug(text) : DecodeFlag(text);
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                s.*member = row.encoding == Encoding::Driver ? DecodeDriver(text) : DecodeIndex(text);
            } else {
                s.*member = DecodeTenths(text);
            }
        },
        row.member);
}

std::string EncodeField(const SettingRow& row, const GameSettings& s) {
    return std::visit(
        [&](auto member) -> std::string {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                return row.encoding == Encoding::Debug ? EncodeDebug(s.*member) : EncodeFlag(s.*member);
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                return row.encoding == Encoding::Driver ? EncodeDriver(s.*member) : EncodeIndex(s.*member);
            } else {
                return EncodeTenths(s.*member);
            }
        },
        row.member);
}

namespace {

// The bytes of a file, or nothing when it (or a folder on its way) is missing.
std::optional<std::string> ReadIfPresent(const std::string& path) {
    try {
        return platform::ReadFile(path);
    } catch (const zem::Error& e) {
        if (e.code() == ENOENT || e.code() == ENOTDIR)
            return std::nullopt;
        // Any error other than a missing file or folder, such as denied access, still propagates,
        // so an unreadable file is never treated as missing.
        throw;
    }
}

// A key with no line still overwrites its field with what the empty text decodes to: 0, false, or
// driver 1.
void DecodeRows(GameSettings& s, CfgFile file, std::string_view bytes) {
    for (const SettingRow& row : GameSettingRows)
        if (row.file == file)
            DecodeField(row, s, CfgLookup(bytes, row.key, row.plain));
}

} // namespace

GameSettings ReadGameSettings(const std::string& settingsCfg, const std::string& defaultCfg) {
    // One read per file; every key is looked up in the same bytes.
    const std::string settingsBytes = platform::ReadFile(settingsCfg);
    // Both files are read before any decoding, so either one failing throws without a partial
    // record.
    const std::string defaultBytes = platform::ReadFile(defaultCfg);
    GameSettings s;
    DecodeRows(s, CfgFile::Settings, settingsBytes);
    DecodeRows(s, CfgFile::Default, defaultBytes);
    return s;
}

GameSettings ReadGameSettings() { return ReadGameSettings(SettingsCfgPath, DefaultCfgPath); }

GameSettings DefaultGameSettings() {
    GameSettings d;
    ApplyVideoDefaults(d);
    ApplyAudioDefaults(d);
    d.Debug = false;
    return d;
}

LoadedGameSettings LoadGameSettings(const std::string& settingsCfg, const std::string& defaultCfg) {
    const std::optional<std::string> settingsBytes = ReadIfPresent(settingsCfg);
    const std::optional<std::string> defaultBytes = ReadIfPresent(defaultCfg);
    LoadedGameSettings loaded;
    // Defaults go in first, so the fields of a file that is missing keep them.
    loaded.values = DefaultGameSettings();
    loaded.found.settings = settingsBytes.has_value();
    loaded.found.defaults = defaultBytes.has_value();
    if (settingsBytes)
        DecodeRows(loaded.values, CfgFile::Settings, *settingsBytes);
    if (defaultBytes)
        DecodeRows(loaded.values, CfgFile::Default, *defaultBytes);
    return loaded;
}

LoadedGameSettings LoadGameSettings() { return LoadGameSettings(SettingsCfgPath, DefaultCfgPath); }

void WriteGameSettings(const GameSettings& s, const std::string& settingsCfg, const std::string& defaultCfg,
                       CfgFilesFound files) {
    struct Pending {
        CfgFile file;
        // Refers to the caller's settingsCfg or defaultCfg argument, which outlives this call.
        const std::string& path;
        std::string bytes;
    };
    std::vector<Pending> pending;
    // Settings comes first in this list, which is why Settings.cfg is replaced before Default.cfg.
    for (const auto& [file, path] : {std::pair<CfgFile, const std::string&>{CfgFile::Settings, settingsCfg},
                                     std::pair<CfgFile, const std::string&>{CfgFile::Default, defaultCfg}}) {
        // An unmarked file is neither read nor written.
        if (!files.has(file))
            continue;
        // Every line of every setting is rewritten in memory first: a line
        // that cannot be rewritten stops the save before any file changes.
        std::string bytes = platform::ReadFile(path);
        // The resolved disk path names the file in a zem::ErrBadLine error.
        const std::string origin = platform::ResolvePath(path);
        for (const SettingRow& row : GameSettingRows)
            if (row.file == file)
                bytes = CfgRewrite(bytes, row.key, EncodeField(row, s), row.plain, origin);
        // A read-only Default.cfg is caught here, before Settings.cfg has been replaced.
        CheckCfgReplaceable(path);
        pending.push_back({file, path, std::move(bytes)});
    }
    // One replacement per file: a save cut short leaves each file wholly old
    // or wholly new.
    for (const Pending& p : pending) {
        SaveStep();
        ReplaceCfgFile(p.path, p.bytes);
    }
    // With both files marked, the probe runs three times: before Settings.cfg, before Default.cfg,
    // and after the last replacement.
    SaveStep();
}

void WriteGameSettings(const GameSettings& s, CfgFilesFound files) {
    WriteGameSettings(s, SettingsCfgPath, DefaultCfgPath, files);
}

void ApplyVideoDefaults(GameSettings& s) {
    s.Gamma = DefaultGamma;
    s.FancyMenu = DefaultFancyMenu;
    s.Fullscreen = DefaultFullscreen;
    s.GlMode = DefaultGlMode;
    s.GlDriver = DefaultGlDriver;
}

void ApplyAudioDefaults(GameSettings& s) {
    s.AmbientVolume = DefaultVolume;
    s.DialogVolume = DefaultVolume;
    s.InterfaceVolume = DefaultVolume;
    s.MasterVolume = DefaultVolume;
    s.MusicVolume = DefaultVolume;
    s.Sound3DProvider = DefaultSound3DProvider;
}

// Takes the record by value, so the caller's copy is unchanged. The bool fields have no range and
// pass through. Gamma 50 becomes 40, a volume of -2 becomes 0, and GlMode 12 becomes 9.
GameSettings ClampedToRanges(GameSettings s)
{
    // Clamps in int and then narrows. The result lies within the range, so it fits in int16.
    auto clamp16 = [](std::int16_t& v, ValueRange r) { v = static_cast<std::int16_t>(std::clamp<int>(v, r.min, r.max)); };
    auto clamp32 = [](std::int32_t& v, ValueRange r) { v = std::clamp<std::int32_t>(v, r.min, r.max); };
    clamp16(s.GlDriver, GlDriverRange);
    clamp16(s.GlMode, GlModeRange);
    clamp32(s.Gamma, GammaRange);
    for (std::int32_t* v : {&s.AmbientVolume, &s.DialogVolume, &s.InterfaceVolume, &s.MasterVolume, &s.MusicVolume})
        clamp32(*v, VolumeRange);
    clamp16(s.Sound3DProvider, Sound3DProviderRange);
    return s;
}

} // namespace modZEM_Setup_Main
