/*
 * Checks how a GameSettings record is loaded from and saved to two cfg files, Settings.cfg with
 * quoted keys and Default.cfg with the plain debug key. A fixture writes both files into a
 * temporary folder, and tests load, save and compare them byte for byte, also when a file is
 * missing, unreadable or holds a line a save cannot rewrite. LoadGameSettings reports which files
 * it found and the save then writes only those, while ReadGameSettings needs both. The remaining
 * tests run decoders over tables, encoders through round trips, and the defaults and clamping
 * helpers.
 */
#include "config/game_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "config/cfg_file.h"
#include "core/globals.h"
#include "platform/error.h"
#include "support/temp_install.h"

using namespace modZEM_Setup_Main;

namespace {

// Limits that the saturation cases and the extreme record are checked against.
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Settings.cfg as the tool writes it, with lines of the game around the keys
// and the keys in another order than the tool writes them.
const std::string kCanonicalSettings = "// Quellmark user settings\r\n"
                                       "bind w \"+forward\"\r\n"
                                       "set u_msound_3d_provider \"2\"\r\n"
                                       "set gl_driver \"metagl\"\r\n"
                                       "set u_vid_fullscreen \"0.0\"\r\n"
                                       "set u_gl_mode \"5\"\r\n"
                                       "\r\n"
                                       "set u_gl_gamma \"1.7\"\r\n"
                                       "set u_usefancy2dgraphics \"1.0\"\r\n"
                                       "set u_msound_ambientvolume \"0.1\"\r\n"
                                       "set u_msound_dialogvolume \"0.2\"\r\n"
                                       "set u_msound_interfacevolume \"0.3\"\r\n"
                                       "set u_msound_mastervolume \"1.0\"\r\n"
                                       "set u_msound_musicvolume \"0.0\"\r\n"
                                       "set u_name \"Spieler\"\r\n";
// Default.cfg holds the only plain key, "set debug", written without quotes as "1" or "0". The
// sv_maxclients line is not ours and must survive every save.
const std::string kCanonicalDefault = "// defaults\r\nset debug 1\r\nset sv_maxclients 1\r\n";

// The values the two canonical files must decode to. GlDriver is 1 because the driver text is not
// "opengl32". Volumes "0.1" to "1.0" become tenths 1 to 10, gamma "1.7" becomes 17, and Debug
// comes from "set debug 1".
GameSettings CanonicalRecord() {
    GameSettings s;
    s.GlDriver = 1;
    s.Fullscreen = false;
    s.GlMode = 5;
    s.Gamma = 17;
    s.FancyMenu = true;
    s.AmbientVolume = 1;
    s.DialogVolume = 2;
    s.InterfaceVolume = 3;
    s.MasterVolume = 10;
    s.MusicVolume = 0;
    s.Sound3DProvider = 2;
    s.Debug = true;
    return s;
}

// write replaces both files and read uses the strict ReadGameSettings. save passes a found-files
// set; left at its default, that set makes the save expect both files, as its throw in the
// missing-file test shows.
class GameSettingsFiles : public ::testing::Test {
protected:
    void write(const std::string& settings, const std::string& defaults) {
        zemtest::WriteAll(settingsCfg, settings);
        zemtest::WriteAll(defaultCfg, defaults);
    }
    GameSettings read() { return ReadGameSettings(settingsCfg, defaultCfg); }
    void save(const GameSettings& s, CfgFilesFound files = {}) { WriteGameSettings(s, settingsCfg, defaultCfg, files); }

    zemtest::TempDir tmp;
    std::string settingsCfg = tmp.path("Settings.cfg");
    std::string defaultCfg = tmp.path("Default.cfg");
};

TEST_F(GameSettingsFiles, ReadsEveryFieldFromItsKey) {
    write(kCanonicalSettings, kCanonicalDefault);
    EXPECT_EQ(read(), CanonicalRecord());
}

// Every key starts with another value or spelling: "1,3" for gamma, a trailing comment on the
// ambient volume, and no final line end. The save must still give kCanonicalSettings byte for
// byte, so only our values change while the comment, bind and blank lines stay.
TEST_F(GameSettingsFiles, WritesEveryFieldToItsKey) {
    // Start from other values on every line; the save must give the canonical file.
    write("// Quellmark user settings\r\n"
          "bind w \"+forward\"\r\n"
          "set u_msound_3d_provider \"0\"\r\n"
          "set gl_driver \"opengl32\"\r\n"
          "set u_vid_fullscreen \"1\"\r\n"
          "set u_gl_mode \"3\"\r\n"
          "\r\n"
          "set u_gl_gamma \"1,3\"\r\n"
          "set u_usefancy2dgraphics \"0\"\r\n"
          "set u_msound_ambientvolume \"0.5\" // keep low\r\n"
          "set u_msound_dialogvolume \"0.5\"\r\n"
          "set u_msound_interfacevolume \"0.5\"\r\n"
          "set u_msound_mastervolume \"0.5\"\r\n"
          "set u_msound_musicvolume \"0.5\"\r\n"
          "set u_name \"Spieler\"",
          "// defaults\r\nset debug 0\r\nset sv_maxclients 1\r\n");
    save(CanonicalRecord());
    EXPECT_EQ(zemtest::ReadAll(settingsCfg), kCanonicalSettings);
    EXPECT_EQ(zemtest::ReadAll(defaultCfg), kCanonicalDefault);
}

// Covers the canonical record, the defaults, and values at the type limits, such as Gamma at the
// int32 maximum. A save then read must return the same record, and saving that read record again
// must leave both files byte-identical.
TEST_F(GameSettingsFiles, OwnWritesReadBackAndRewriteIdentically) {
    GameSettings a = CanonicalRecord();
    GameSettings b;
    ApplyVideoDefaults(b);
    ApplyAudioDefaults(b);
    GameSettings extremes;
    extremes.GlDriver = 0;
    extremes.Fullscreen = true;
    extremes.GlMode = std::numeric_limits<std::int16_t>::min();
    extremes.Gamma = kInt32Max;
    extremes.AmbientVolume = kInt32Min;
    extremes.DialogVolume = -5;
    extremes.InterfaceVolume = 41;
    extremes.MasterVolume = 123456789;
    extremes.Sound3DProvider = std::numeric_limits<std::int16_t>::max();
    extremes.Debug = false;
    for (const GameSettings& s : {a, b, extremes}) {
        write(kCanonicalSettings, kCanonicalDefault);
        save(s);
        EXPECT_EQ(read(), s);
        const std::string settingsBytes = zemtest::ReadAll(settingsCfg);
        const std::string defaultBytes = zemtest::ReadAll(defaultCfg);
        save(read());
        EXPECT_EQ(zemtest::ReadAll(settingsCfg), settingsBytes);
        EXPECT_EQ(zemtest::ReadAll(defaultCfg), defaultBytes);
    }
}

// Values already in the tool's spelling survive a load and save untouched, and others take the
// encoder's form. Fullscreen "1" decodes true and is written as "1.0", "1.30" becomes "1.3", "0,7"
// becomes "0.7" and "03" becomes "3".
TEST_F(GameSettingsFiles, LoadThenSaveNormalisesOnlyForeignSpellings) {
    write(kCanonicalSettings, kCanonicalDefault);
    save(read());
    EXPECT_EQ(zemtest::ReadAll(settingsCfg), kCanonicalSettings) << "the tool's own spelling is kept";
    EXPECT_EQ(zemtest::ReadAll(defaultCfg), kCanonicalDefault);

    write("set u_vid_fullscreen \"1\"\r\n"
          "set u_gl_gamma \"1.30\"\r\n"
          "set u_msound_dialogvolume \"0,7\"\r\n"
          "set u_gl_mode \"03\"\r\n"
          "set gl_driver \"opengl32\"\r\n"
          "set u_usefancy2dgraphics \"1.0\"\r\n",
          "set debug 1\r\n");
    save(read());
    EXPECT_EQ(zemtest::ReadAll(settingsCfg), "set u_vid_fullscreen \"1.0\"\r\n"
                                             "set u_gl_gamma \"1.3\"\r\n"
                                             "set u_msound_dialogvolume \"0.7\"\r\n"
                                             "set u_gl_mode \"3\"\r\n"
                                             "set gl_driver \"opengl32\"\r\n"
                                             "set u_usefancy2dgraphics \"1.0\"\r\n");
    EXPECT_EQ(zemtest::ReadAll(defaultCfg), "set debug 1\r\n");
}

// Each missing key decodes from empty text, which matches a default-constructed record apart from
// GlDriver. Saving changed values afterwards must not add a line for any absent key.
TEST_F(GameSettingsFiles, MissingKeysLoadAsEmptyTextAndAreNotAdded) {
    write("// nothing of ours\r\n", "set sv_maxclients 1\r\n");
    GameSettings s = read();
    GameSettings expected;
    expected.GlDriver = 1; // the empty text is not "opengl32"
    EXPECT_EQ(s, expected);
    ApplyVideoDefaults(s);
    ApplyAudioDefaults(s);
    s.Debug = true;
    save(s);
    EXPECT_EQ(zemtest::ReadAll(settingsCfg), "// nothing of ours\r\n");
    EXPECT_EQ(zemtest::ReadAll(defaultCfg), "set sv_maxclients 1\r\n");
}

// LoadGameSettings takes a missing file's fields from DefaultGameSettings and the others from the
// files, while ReadGameSettings still throws. A save given loaded.found writes only existing
// files; with the default set it throws and changes nothing.
TEST_F(GameSettingsFiles, MissingFilesGiveDefaultsAndTheSaveLeavesThemMissing) {
    // A game never started has written neither file, or only one of them.
    struct Case {
        const char* name;
        bool settings;
        bool defaults;
    };
    const Case cases[] = {
        {"Settings.cfg missing", false, true},
        {"Default.cfg missing", true, false},
        {"both missing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first so no case inherits the files of the one before.
        std::filesystem::remove(settingsCfg);
        std::filesystem::remove(defaultCfg);
        if (c.settings)
            zemtest::WriteAll(settingsCfg, kCanonicalSettings);
        if (c.defaults)
            zemtest::WriteAll(defaultCfg, kCanonicalDefault);

        const LoadedGameSettings loaded = LoadGameSettings(settingsCfg, defaultCfg);
        EXPECT_EQ(loaded.found.settings, c.settings);
        EXPECT_EQ(loaded.found.defaults, c.defaults);
        // Fields of a missing file show the default buttons' values, the
        // others what their file says.
        GameSettings expected = DefaultGameSettings();
        for (const SettingRow& row : GameSettingRows) {
            // GameSettingRows ties each field to its file. Encoding a canonical field and decoding
            // it into the defaults copies just that field, giving what the present file holds.
            if (loaded.found.has(row.file))
                DecodeField(row, expected, EncodeField(row, CanonicalRecord()));
        }
        EXPECT_EQ(loaded.values, expected);
        EXPECT_THROW(read(), zem::Error) << "the strict read still needs both files";

        // The save writes the file that is there and creates no other.
        GameSettings s = loaded.values;
        s.GlMode = 9;
        s.Debug = false;
        save(s, loaded.found);
        EXPECT_EQ(std::filesystem::exists(settingsCfg), c.settings);
        EXPECT_EQ(std::filesystem::exists(defaultCfg), c.defaults);
        if (c.settings) {
            EXPECT_EQ(CfgLookup(zemtest::ReadAll(settingsCfg), "set u_gl_mode", false), "9");
        }
        if (c.defaults) {
            EXPECT_EQ(zemtest::ReadAll(defaultCfg), "// defaults\r\nset debug 0\r\nset sv_maxclients 1\r\n");
        }

        // A save that expects both files writes nothing when one is gone.
        if (!loaded.found.all()) {
            const std::string before = zemtest::SnapshotTree(tmp.dir());
            EXPECT_THROW(save(CanonicalRecord()), zem::Error);
            EXPECT_EQ(zemtest::SnapshotTree(tmp.dir()), before);
        }
    }
}

// A folder stands under the Default.cfg name, so the path exists but cannot be read. The load must
// fail with EISDIR naming it, rather than treating it as a missing file.
TEST_F(GameSettingsFiles, ExistingButUnreadableFileStillFailsTheLoad) {
    write(kCanonicalSettings, kCanonicalDefault);
    std::filesystem::remove(defaultCfg);
    std::filesystem::create_directory(defaultCfg); // there, but no file to read
    try {
        LoadGameSettings(settingsCfg, defaultCfg);
        ADD_FAILURE() << "load returned";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.code(), EISDIR);
        EXPECT_NE(e.file().find("Default.cfg"), std::string::npos) << e.file();
    }
}

TEST_F(GameSettingsFiles, LineWithoutSeparatorLoadsAsReadAndFailsTheWholeSave) {
    // Lines a save could not rewrite: the load shows what it reads; the save
    // names the file and the line and leaves both files as they were, also
    // when the odd line is in the file written second.
    struct Case {
        const char* name;
        std::string settings;
        std::string defaults;
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"quoted key without quote", "set u_gl_gamma 1.3\r\n", kCanonicalDefault, "Settings.cfg", "1"},
        {"second line of a key", kCanonicalSettings + "set u_gl_mode\r\n", kCanonicalDefault, "Settings.cfg",
         "16"},
        {"longer name sharing the key", "set u_gl_modes\r\n", kCanonicalDefault, "Settings.cfg", "1"},
        {"plain key without space", kCanonicalSettings, "set debug\r\n", "Default.cfg", "1"},
        {"longer plain name", kCanonicalSettings, "// defaults\r\nset debugger\r\nset debug 1\r\n", "Default.cfg",
         "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.settings, c.defaults);
        const LoadedGameSettings loaded = LoadGameSettings(settingsCfg, defaultCfg);
        EXPECT_TRUE(loaded.found.all());
        // With both files present, the strict read and the tolerant load must agree, odd lines
        // included.
        EXPECT_EQ(read(), loaded.values);
        const std::string before = zemtest::SnapshotTree(tmp.dir());
        try {
            save(CanonicalRecord());
            ADD_FAILURE() << "save returned";
        } catch (const zem::Error& e) {
            EXPECT_EQ(e.code(), zem::ErrBadLine);
            EXPECT_NE(e.file().find(std::string(c.file) + ":" + c.line), std::string::npos) << e.file();
        }
        EXPECT_EQ(zemtest::SnapshotTree(tmp.dir()), before);
    }
    // "set debugger" is read as the line of "set debug" (as the game's own
    // look-up does) and gives debug off.
    write(kCanonicalSettings, "set debugger\r\nset debug 1\r\n");
    EXPECT_FALSE(read().Debug);
    // Lines that only look like a key (another letter case, a leading blank)
    // are no key's and stay as they are; a key's line with its separator but
    // an odd value is rewritten to the value the load read from it.
    write("Set gl_driver\r\n set u_gl_mode\r\nset u_gl_gamma \"\r\n", "set debug 1 2\r\n");
    const GameSettings loaded = read();
    EXPECT_EQ(loaded.Gamma, 0);
    EXPECT_FALSE(loaded.Debug);
    ASSERT_NO_THROW(save(loaded));
    EXPECT_EQ(zemtest::ReadAll(settingsCfg), "Set gl_driver\r\n set u_gl_mode\r\nset u_gl_gamma \"0.0\"\r\n");
    EXPECT_EQ(zemtest::ReadAll(defaultCfg), "set debug 0\r\n");
    EXPECT_EQ(read(), loaded);
}

// The argument-less read and write reach the two files inside a TempInstall. Gamma 30 tenths must
// be written as "3.0", and Debug false as "set debug 0" with the other Default.cfg lines kept.
TEST(GameSettingsGlobals, UseTheInstallationPaths) {
    zemtest::TempInstall install(zemtest::TempInstall::Layout::Empty);
    install.write("queldata/save/global/settings.cfg", kCanonicalSettings);
    install.write("queldata/configs/DEFAULT.CFG", kCanonicalDefault);
    EXPECT_EQ(ReadGameSettings(), CanonicalRecord());
    GameSettings s = CanonicalRecord();
    s.Debug = false;
    s.Gamma = 30;
    WriteGameSettings(s);
    EXPECT_EQ(CfgLookup(install.read("queldata/save/global/settings.cfg"), "set u_gl_gamma", false), "3.0");
    EXPECT_EQ(install.read("queldata/configs/DEFAULT.CFG"), "// defaults\r\nset debug 0\r\nset sv_maxclients 1\r\n");
}

// index is what DecodeIndex must return for text, and tenths what DecodeTenths must return, both
// after saturation.
struct DecodeCase {
    const char* text;
    std::int64_t index;  // DecodeIndex
    std::int64_t tenths; // DecodeTenths
};

// The leading number, rounded halfway to even: as a list index, and times ten.
const DecodeCase kNumberCases[] = {
    {"3", 3, 30},
    {"1.3", 1, 13},
    {"1.30", 1, 13},
    {"0.7", 1, 7},
    {"2.5", 2, 25},
    {"3.5", 4, 35},
    {"0.05", 0, 0},
    {"0.15", 0, 2},
    {"0.25", 0, 2},
    {"0.35", 0, 4},
    {"0.251", 0, 3},
    {"0.0500001", 0, 1},
    {"-1", -1, -10},
    {"-2.5", -2, -25},
    {"-0.05", 0, 0},
    {"+2", 2, 20},
    {".6", 1, 6},
    {"5.", 5, 50},
    {"7x", 7, 70},
    {"1.2.3", 1, 12},
    {"1e3", 1, 10},
    {"03", 3, 30},
    {"", 0, 0},
    {"abc", 0, 0},
    {" 1", 0, 0},
    {"-", 0, 0},
    {".", 0, 0},
    {"-.", 0, 0},
    {"- 1", 0, 0},
    {"32767", 32767, 327670},
    {"32767.5", 32767, 327675},
    {"99999", 32767, 999990},
    {"-99999", -32768, -999990},
    {"214748364.7", 32767, kInt32Max},
    {"214748364.8", 32767, kInt32Max},
    {"-214748364.8", -32768, kInt32Min},
    {"123456789012345678901234567890", 32767, kInt32Max},
    {"-123456789012345678901234567890", -32768, kInt32Min},
};

// Only a number at the very start is read, with an optional sign and at most one point: "7x" gives
// 7, "1e3" gives 1, and a leading blank or bare sign gives 0. Ties are judged on the exact text,
// so "0.251" gives 3 tenths. Indexes saturate to -32768..32767 and tenths to the int32 limits, so
// "99999" gives index 32767 but tenths 999990.
TEST(Encodings, LeadingNumbersSaturateIntoTheFieldType) {
    for (const DecodeCase& c : kNumberCases) {
        EXPECT_EQ(DecodeIndex(c.text), c.index) << '"' << c.text << '"';
        EXPECT_EQ(DecodeTenths(c.text), c.tenths) << '"' << c.text << '"';
    }
}

// The second argument is the power of ten to scale by before rounding, so "922337203685477580.7"
// at 1 is exactly the int64 maximum. Results saturate at both int64 limits, 5000 nines included,
// and 5000 fraction zeros before a 1 round to 0.
TEST(Encodings, LeadingNumberAtTheInt64Limits) {
    EXPECT_EQ(LeadingNumberScaled("9223372036854775807", 0), kInt64Max);
    EXPECT_EQ(LeadingNumberScaled("9223372036854775807.9", 0), kInt64Max);
    EXPECT_EQ(LeadingNumberScaled("9223372036854775808", 0), kInt64Max);
    EXPECT_EQ(LeadingNumberScaled("-9223372036854775808", 0), kInt64Min);
    EXPECT_EQ(LeadingNumberScaled("-9223372036854775809", 0), kInt64Min);
    EXPECT_EQ(LeadingNumberScaled("922337203685477580.7", 1), kInt64Max);
    EXPECT_EQ(LeadingNumberScaled(std::string(5000, '9'), 1), kInt64Max);
    EXPECT_EQ(LeadingNumberScaled("0." + std::string(5000, '0') + "1", 1), 0);
}

// Only the exact text "opengl32" decodes to driver 0; another case, a trailing blank or any other
// text gives 1, and every driver but 0 encodes as the second text. Flags accept only "1" and
// "1.0", so "1.00" is off, and debug accepts only "1". Tenths encode with one decimal and a sign,
// so -5 gives "-0.5".
TEST(Encodings, TextsOfTheFlagsAndTheDriver) {
    const struct {
        const char* text;
        std::int16_t driver;
        bool flag;
        bool debug;
    } cases[] = {
        {"opengl32", 0, false, false}, {"OpenGL32", 1, false, false}, {"opengl32 ", 1, false, false},
        {"metagl", 1, false, false},   {"", 1, false, false},         {"1", 1, true, true},
        {"1.0", 1, true, false},       {"1.00", 1, false, false},     {"0", 1, false, false},
        {"0.0", 1, false, false},      {" 1", 1, false, false},       {"1 ", 1, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeDriver(c.text), c.driver) << '"' << c.text << '"';
        EXPECT_EQ(DecodeFlag(c.text), c.flag) << '"' << c.text << '"';
        EXPECT_EQ(DecodeDebug(c.text), c.debug) << '"' << c.text << '"';
    }
    EXPECT_EQ(EncodeDriver(0), "opengl32");
    EXPECT_EQ(EncodeDriver(1), "metagl");
    EXPECT_EQ(EncodeDriver(-1), "metagl");
    EXPECT_EQ(EncodeFlag(true), "1.0");
    EXPECT_EQ(EncodeFlag(false), "0.0");
    EXPECT_EQ(EncodeDebug(true), "1");
    EXPECT_EQ(EncodeDebug(false), "0");
    EXPECT_EQ(EncodeIndex(3), "3");
    EXPECT_EQ(EncodeIndex(-2), "-2");
    EXPECT_EQ(EncodeTenths(13), "1.3");
    EXPECT_EQ(EncodeTenths(5), "0.5");
    EXPECT_EQ(EncodeTenths(10), "1.0");
    EXPECT_EQ(EncodeTenths(0), "0.0");
    EXPECT_EQ(EncodeTenths(-5), "-0.5");
}

// Each encoder's text must decode back to its value. This covers all 65536 int16 indexes, every
// tenth from -200000 to 200000, a sampled sweep of the whole int32 range, and its ends. ASSERT_EQ
// ends the test at the first mismatch instead of reporting thousands.
TEST(Encodings, EveryWrittenNumberReadsBackToItsField) {
    for (int v = std::numeric_limits<std::int16_t>::min(); v <= std::numeric_limits<std::int16_t>::max(); ++v)
        ASSERT_EQ(DecodeIndex(EncodeIndex(static_cast<std::int16_t>(v))), v);
    for (std::int32_t v = -200000; v <= 200000; ++v)
        ASSERT_EQ(DecodeTenths(EncodeTenths(v)), v);
    // v is int64, so adding the stride past the int32 maximum cannot overflow and simply ends the
    // loop.
    for (std::int64_t v = kInt32Min; v <= kInt32Max; v += 65521) // a prime stride across the range
        ASSERT_EQ(DecodeTenths(EncodeTenths(static_cast<std::int32_t>(v))), v);
    for (std::int32_t v : {kInt32Min, kInt32Min + 1, kInt32Max - 1, kInt32Max})
        ASSERT_EQ(DecodeTenths(EncodeTenths(v)), v);
    for (bool b : {false, true}) {
        EXPECT_EQ(DecodeFlag(EncodeFlag(b)), b);
        EXPECT_EQ(DecodeDebug(EncodeDebug(b)), b);
    }
    EXPECT_EQ(DecodeDriver(EncodeDriver(0)), 0);
    EXPECT_EQ(DecodeDriver(EncodeDriver(1)), 1);
}

// Video defaults set Gamma 13, FancyMenu, Fullscreen, GlMode 3 and GlDriver 0. Audio defaults set
// every volume to 5 tenths and Sound3DProvider to 0. Every start value differs from these, so a
// field changed by the wrong set would show.
TEST(Defaults, EachSetTouchesOnlyItsOwnFields) {
    GameSettings start;
    start.GlDriver = 1;
    start.Fullscreen = false;
    start.GlMode = 7;
    start.Gamma = 22;
    start.FancyMenu = false;
    start.AmbientVolume = 1;
    start.DialogVolume = 2;
    start.InterfaceVolume = 3;
    start.MasterVolume = 4;
    start.MusicVolume = 6;
    start.Sound3DProvider = 3;
    start.Debug = true;

    GameSettings video = start;
    ApplyVideoDefaults(video);
    GameSettings expectedVideo = start;
    expectedVideo.Gamma = 13;
    expectedVideo.FancyMenu = true;
    expectedVideo.Fullscreen = true;
    expectedVideo.GlMode = 3;
    expectedVideo.GlDriver = 0;
    EXPECT_EQ(video, expectedVideo);

    GameSettings audio = start;
    ApplyAudioDefaults(audio);
    GameSettings expectedAudio = start;
    expectedAudio.AmbientVolume = expectedAudio.DialogVolume = expectedAudio.InterfaceVolume =
        expectedAudio.MasterVolume = expectedAudio.MusicVolume = 5;
    expectedAudio.Sound3DProvider = 0;
    EXPECT_EQ(audio, expectedAudio);
}

} // namespace

// Values outside a control move to its nearest end: GlDriver 7 to 1, GlMode 12 to 9, Gamma 0 up to
// 3, volume -3 to 0 and 400 to 10, and Sound3DProvider -1 to 0. In-range values and both flags
// pass unchanged.
TEST(ClampedToRanges, MovesEveryFieldIntoWhatItsControlHolds)
{
    modZEM_Setup_Main::GameSettings s;
    s.GlDriver = 7;
    s.GlMode = 12;
    s.Gamma = 0;
    s.AmbientVolume = -3;
    s.DialogVolume = 11;
    s.InterfaceVolume = 5;
    s.MasterVolume = 400;
    s.MusicVolume = 10;
    s.Sound3DProvider = -1;
    s.Fullscreen = true;
    s.Debug = true;
    const modZEM_Setup_Main::GameSettings c = modZEM_Setup_Main::ClampedToRanges(s);
    EXPECT_EQ(c.GlDriver, 1);
    EXPECT_EQ(c.GlMode, 9);
    EXPECT_EQ(c.Gamma, 3);
    EXPECT_EQ(c.AmbientVolume, 0);
    EXPECT_EQ(c.DialogVolume, 10);
    EXPECT_EQ(c.InterfaceVolume, 5);
    EXPECT_EQ(c.MasterVolume, 10);
    EXPECT_EQ(c.MusicVolume, 10);
    EXPECT_EQ(c.Sound3DProvider, 0);
    EXPECT_TRUE(c.Fullscreen);
    EXPECT_TRUE(c.Debug);
}
