// show, set and defaults of zem-setup-cli against temporary installations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "platform/process.h"

namespace {

using zemtest::CliInstall;
using zemtest::CliRun;

constexpr const char* kSettingsCfg = "queldata/SAVE/GLOBAL/Settings.cfg";
constexpr const char* kDefaultCfg = "queldata/CONFIGS/Default.cfg";

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("missing: " + from);
    return text.replace(at, from.size(), to);
}

// What show names as the wine program: wine on the PATH, if any.
std::string WineShown()
{
    const std::string wine = platform::FindOnPath("wine");
    return wine.empty() ? "not found" : wine;
}

TEST(CliShow, PrintsSettingsLanguageAndContentAndChangesNothing)
{
    CliInstall cli;
    const std::string before = cli.snapshot();
    const CliRun run = cli.run({"show"});
    EXPECT_EQ(run.status, 0) << run.err;
    // No Wine prefix: the value stays in the tool's own registry file.
    EXPECT_EQ(run.out, std::string(zemtest::kMinimalShow) + "language = english\nscript = off\nswearing = on\n" +
                           "wine-prefix = none\nwine-prefix-found-by = none\nwine-prefix-arch = none\n"
                           "game-bits = unknown\nwine = " + WineShown() + "\nwine-server = not running\n" +
                           "registry-store = " + cli.configHome() +
                           "/zem-setup/registry.reg, key HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark\n"
                           "launcher = none\nlauncher-id = none\nignored = none\nsteam-shortcut = no Steam account\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(cli.snapshot(), before);
}

// The same names and values in the same order, each name once, lists as
// JSON arrays.
TEST(CliShow, JsonHoldsTheSameValues)
{
    CliInstall cli;
    const CliRun run = cli.run({"show", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string duplicate;
    const nlohmann::ordered_json got = zemtest::ParseCliJson(run.out, duplicate);
    EXPECT_EQ(duplicate, "");
    const nlohmann::ordered_json expected = {
        {"driver", "opengl"},
        {"fullscreen", true},
        {"resolution", "640x480"},
        {"gamma", 1.3},
        {"fancy-menu", true},
        {"ambient-volume", 0.5},
        {"dialog-volume", 0.7},
        {"interface-volume", 0.5},
        {"master-volume", 0.8},
        {"music-volume", 0.4},
        {"sound-3d", "off"},
        {"debug", false},
        {"language", "english"},
        {"script", false},
        {"swearing", true},
        {"wine-prefix", "none"},
        {"wine-prefix-found-by", "none"},
        {"wine-prefix-arch", "none"},
        {"game-bits", "unknown"},
        {"wine", WineShown()},
        {"wine-server", "not running"},
        {"registry-store", cli.configHome() +
                               "/zem-setup/registry.reg, key HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark"},
        {"launcher", "none"},
        {"launcher-id", "none"},
        {"ignored", nlohmann::ordered_json::array()},
        {"steam-shortcut", "no Steam account"},
        {"defaults", nlohmann::ordered_json::array()},
    };
    EXPECT_EQ(got, expected) << run.out;
    // Indented by two, a member a line.
    EXPECT_EQ(run.out.rfind("{\n  \"driver\": \"opengl\",\n  \"fullscreen\": true,\n", 0), 0u) << run.out;
}

TEST(CliShow, ValuesOutsideTheListsShowAsNumbersAndOtherLanguagesAsWritten)
{
    CliInstall cli;
    auto& inst = cli.inst();
    inst.write(kSettingsCfg, Replace(Replace(inst.read(kSettingsCfg), "set u_gl_mode \"3\"", "set u_gl_mode \"12\""),
                                     "set u_msound_3d_provider \"0\"", "set u_msound_3d_provider \"7\""));
    inst.write("queldata/version.quel", "[Version]\r\nLanguage=French \"Quebec\"\r\n");
    const CliRun text = cli.run({"show"});
    EXPECT_NE(text.out.find("resolution = 12\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("sound-3d = 7\n"), std::string::npos) << text.out;
    const CliRun json = cli.run({"show", "--json"});
    EXPECT_NE(json.out.find("\"language\": \"French \\\"Quebec\\\"\""), std::string::npos) << json.out;
}

struct SetCase {
    const char* arg;
    const char* file;
    const char* line; // the line as saved
    const char* shown; // the line of `show` afterwards
};

class CliSet : public testing::TestWithParam<SetCase> {};

TEST_P(CliSet, SavesTheValueInTheGameFormatAndShowsItBack)
{
    const SetCase& c = GetParam();
    CliInstall cli;
    const CliRun run = cli.run({"set", c.arg});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "The settings have been saved.\n");
    EXPECT_NE(cli.inst().read(c.file).find(std::string(c.line) + "\r\n"), std::string::npos) << cli.inst().read(c.file);
    EXPECT_NE(cli.run({"show"}).out.find(std::string(c.shown) + "\n"), std::string::npos);
}

const SetCase kSetCases[] = {
    {"driver=3dfx", kSettingsCfg, "set gl_driver \"metagl\"", "driver = 3dfx"},
    {"fullscreen=off", kSettingsCfg, "set u_vid_fullscreen \"0.0\"", "fullscreen = off"},
    {"resolution=1280x960", kSettingsCfg, "set u_gl_mode \"8\"", "resolution = 1280x960"},
    {"resolution=1280x960 (HighRes)", kSettingsCfg, "set u_gl_mode \"8\"", "resolution = 1280x960"},
    {"resolution=320x200", kSettingsCfg, "set u_gl_mode \"0\"", "resolution = 320x200"},
    {"gamma=2.5", kSettingsCfg, "set u_gl_gamma \"2.5\"", "gamma = 2.5"},
    {"gamma=0.3", kSettingsCfg, "set u_gl_gamma \"0.3\"", "gamma = 0.3"},
    {"gamma=4", kSettingsCfg, "set u_gl_gamma \"4.0\"", "gamma = 4.0"},
    {"fancy-menu=off", kSettingsCfg, "set u_usefancy2dgraphics \"0.0\"", "fancy-menu = off"},
    {"ambient-volume=.9", kSettingsCfg, "set u_msound_ambientvolume \"0.9\"", "ambient-volume = 0.9"},
    {"dialog-volume=0.2", kSettingsCfg, "set u_msound_dialogvolume \"0.2\"", "dialog-volume = 0.2"},
    {"interface-volume=0.10", kSettingsCfg, "set u_msound_interfacevolume \"0.1\"", "interface-volume = 0.1"},
    {"master-volume=1", kSettingsCfg, "set u_msound_mastervolume \"1.0\"", "master-volume = 1.0"},
    {"music-volume=0.0", kSettingsCfg, "set u_msound_musicvolume \"0.0\"", "music-volume = 0.0"},
    {"sound-3d=a3d", kSettingsCfg, "set u_msound_3d_provider \"2\"", "sound-3d = a3d"},
    {"sound-3d=automatic", kSettingsCfg, "set u_msound_3d_provider \"3\"", "sound-3d = automatic"},
    {"debug=on", kDefaultCfg, "set debug 1", "debug = on"},
    // The window's labels as names, in any letter case, blanks for hyphens.
    {"cinematics=0.2", kSettingsCfg, "set u_msound_dialogvolume \"0.2\"", "dialog-volume = 0.2"},
    {"Menu style=off", kSettingsCfg, "set u_usefancy2dgraphics \"0.0\"", "fancy-menu = off"},
    {"graphics_driver=3dfx", kSettingsCfg, "set gl_driver \"metagl\"", "driver = 3dfx"},
    {"Ambient-Sounds=0.9", kSettingsCfg, "set u_msound_ambientvolume \"0.9\"", "ambient-volume = 0.9"},
    {"interface-sounds=0.1", kSettingsCfg, "set u_msound_interfacevolume \"0.1\"", "interface-volume = 0.1"},
    {"music=0.0", kSettingsCfg, "set u_msound_musicvolume \"0.0\"", "music-volume = 0.0"},
    {"3D sound=eax", kSettingsCfg, "set u_msound_3d_provider \"1\"", "sound-3d = eax"},
    {"debug-mode=on", kDefaultCfg, "set debug 1", "debug = on"},
};

// help set names every setting both ways.
TEST(CliSetHelp, NamesEachSettingByItsNameAndTheWindowsLabel)
{
    CliInstall cli;
    const CliRun run = cli.run({"help", "set"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"driver, graphics-driver", "fancy-menu, menu-style", "ambient-volume, ambient-sounds",
                             "dialog-volume, cinematics", "interface-volume, interface-sounds", "music-volume, music",
                             "sound-3d, 3d-sound", "debug, debug-mode", "master-volume", "fullscreen", "gamma",
                             "resolution"})
        EXPECT_NE(run.out.find(name), std::string::npos) << name << "\n" << run.out;
}
INSTANTIATE_TEST_SUITE_P(Values, CliSet, testing::ValuesIn(kSetCases),
                         [](const auto& row) { return zemtest::CaseName(row.index, row.param.arg); });

TEST(CliSetFiles, OnlyTheNamedLinesChangeAndTheGuiLanguageSpeaks)
{
    CliInstall cli;
    auto& inst = cli.inst();
    inst.write("ZEM Setup.ini", Replace(inst.read("ZEM Setup.ini"), "[GUI_Language]\r\nLanguage=English",
                                        "[GUI_Language]\r\nLanguage=German"));
    const std::string settings = inst.read(kSettingsCfg);
    const std::string defaults = inst.read(kDefaultCfg);
    const CliRun run = cli.run({"set", "gamma=2.0", "music-volume=1.0", "sound-3d=eax", "debug=on"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Die Einstellungen wurden gespeichert.\n");
    std::string expected = Replace(settings, "set u_gl_gamma \"1.3\"", "set u_gl_gamma \"2.0\"");
    expected = Replace(expected, "set u_msound_musicvolume \"0.4\"", "set u_msound_musicvolume \"1.0\"");
    expected = Replace(expected, "set u_msound_3d_provider \"0\"", "set u_msound_3d_provider \"1\"");
    EXPECT_EQ(inst.read(kSettingsCfg), expected);
    EXPECT_EQ(inst.read(kDefaultCfg), Replace(defaults, "set debug 0", "set debug 1"));
}

TEST(CliSetFiles, AnInterfaceLanguageWithoutTextsSpeaksEnglish)
{
    CliInstall cli;
    auto& inst = cli.inst();
    inst.write("ZEM Setup.ini", Replace(inst.read("ZEM Setup.ini"), "[GUI_Language]\r\nLanguage=English",
                                        "[GUI_Language]\r\nLanguage=Klingon"));
    const CliRun run = cli.run({"set", "gamma=2.0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "The settings have been saved.\n");
}

struct BadCase {
    const char* arg;
    const char* names;   // the setting the message names
    const char* allowed; // part of what it says is allowed
};

class CliSetInvalid : public testing::TestWithParam<BadCase> {};

// A valid value comes first: one bad value must keep it from being written.
TEST_P(CliSetInvalid, WritesNothingAndExitsWithUsageStatus)
{
    const BadCase& c = GetParam();
    CliInstall cli;
    const std::string before = cli.snapshot();
    const CliRun run = cli.run({"set", "master-volume=0.3", c.arg});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.allowed), std::string::npos) << run.err;
    EXPECT_EQ(cli.snapshot(), before);
}

const BadCase kBadCases[] = {
    {"gamma=4.1", "gamma", "0.3 to 4.0 in steps of 0.1"},
    {"gamma=0.2", "gamma", "0.3 to 4.0"},
    {"gamma=1.25", "gamma", "steps of 0.1"},
    {"gamma=1,3", "gamma", "0.3 to 4.0"},
    {"gamma=", "gamma", "0.3 to 4.0"},
    {"master-volume=1.1", "master-volume", "0.0 to 1.0 in steps of 0.1"},
    {"music-volume=-0.1", "music-volume", "0.0 to 1.0"},
    {"resolution=641x480", "resolution", "640x480"},
    {"resolution=3", "resolution", "1600x1200"},
    {"driver=vulkan", "driver", "opengl or 3dfx"},
    {"fullscreen=yes", "fullscreen", "on or off"},
    {"debug=1", "debug", "on or off"},
    {"sound-3d=dolby", "sound-3d", "off, eax, a3d or automatic"},
    {"colour=red", "colour", "master-volume"},
    {"gamma", "gamma", "NAME=VALUE"},
    {"master-volume=0.5", "master-volume", "more than once"},
};
INSTANTIATE_TEST_SUITE_P(Values, CliSetInvalid, testing::ValuesIn(kBadCases),
                         [](const auto& row) { return zemtest::CaseName(row.index, row.param.arg); });

struct DefaultsCase {
    const char* set;
    const char* expectedShow;
};

class CliDefaults : public testing::TestWithParam<DefaultsCase> {};

TEST_P(CliDefaults, ResetsOneGroupAndLeavesTheOther)
{
    CliInstall cli;
    auto& inst = cli.inst();
    inst.write(kSettingsCfg, "set gl_driver \"metagl\"\r\n"
                             "set u_vid_fullscreen \"0.0\"\r\n"
                             "set u_gl_mode \"9\"\r\n"
                             "set u_gl_gamma \"2.2\"\r\n"
                             "set u_usefancy2dgraphics \"0.0\"\r\n"
                             "set u_msound_ambientvolume \"0.1\"\r\n"
                             "set u_msound_dialogvolume \"0.2\"\r\n"
                             "set u_msound_interfacevolume \"0.3\"\r\n"
                             "set u_msound_mastervolume \"0.9\"\r\n"
                             "set u_msound_musicvolume \"1.0\"\r\n"
                             "set u_msound_3d_provider \"3\"\r\n");
    inst.write(kDefaultCfg, "set debug 1\r\n");
    const CliRun run = cli.run({"defaults", GetParam().set});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "The settings have been saved.\n");
    const std::string shown = cli.run({"show"}).out;
    EXPECT_EQ(shown.substr(0, shown.find("language =")), GetParam().expectedShow);
}

const DefaultsCase kDefaultsCases[] = {
    {"video", "driver = opengl\nfullscreen = on\nresolution = 640x480\ngamma = 1.3\nfancy-menu = on\n"
              "ambient-volume = 0.1\ndialog-volume = 0.2\ninterface-volume = 0.3\nmaster-volume = 0.9\n"
              "music-volume = 1.0\nsound-3d = automatic\ndebug = on\n"},
    {"audio", "driver = 3dfx\nfullscreen = off\nresolution = 1600x1200\ngamma = 2.2\nfancy-menu = off\n"
              "ambient-volume = 0.5\ndialog-volume = 0.5\ninterface-volume = 0.5\nmaster-volume = 0.5\n"
              "music-volume = 0.5\nsound-3d = off\ndebug = on\n"},
};
INSTANTIATE_TEST_SUITE_P(Groups, CliDefaults, testing::ValuesIn(kDefaultsCases),
                         [](const auto& row) { return std::string(row.param.set); });

// A game never started has no Settings.cfg or Default.cfg yet: `show` gives
// the defaults of the missing file's settings, marked, and says why; the
// commands that save refuse with the same explanation and write nothing.
struct MissingCase {
    const char* name;
    bool settingsMissing;
    bool defaultMissing;
    const char* show;      // `show` without the language and content lines
    const char* defaults;  // the "defaults" field of `show --json`
};

const MissingCase kMissingCases[] = {
    {"Settings", true, false,
     "driver = opengl (default)\nfullscreen = on (default)\nresolution = 640x480 (default)\n"
     "gamma = 1.3 (default)\nfancy-menu = on (default)\nambient-volume = 0.5 (default)\n"
     "dialog-volume = 0.5 (default)\ninterface-volume = 0.5 (default)\nmaster-volume = 0.5 (default)\n"
     "music-volume = 0.5 (default)\nsound-3d = off (default)\ndebug = off\n",
     "[\"driver\", \"fullscreen\", \"resolution\", \"gamma\", \"fancy-menu\", \"ambient-volume\", "
     "\"dialog-volume\", \"interface-volume\", \"master-volume\", \"music-volume\", \"sound-3d\"]"},
    {"Default", false, true,
     "driver = opengl\nfullscreen = on\nresolution = 640x480\ngamma = 1.3\nfancy-menu = on\n"
     "ambient-volume = 0.5\ndialog-volume = 0.7\ninterface-volume = 0.5\nmaster-volume = 0.8\n"
     "music-volume = 0.4\nsound-3d = off\ndebug = off (default)\n",
     "[\"debug\"]"},
    {"Both", true, true,
     "driver = opengl (default)\nfullscreen = on (default)\nresolution = 640x480 (default)\n"
     "gamma = 1.3 (default)\nfancy-menu = on (default)\nambient-volume = 0.5 (default)\n"
     "dialog-volume = 0.5 (default)\ninterface-volume = 0.5 (default)\nmaster-volume = 0.5 (default)\n"
     "music-volume = 0.5 (default)\nsound-3d = off (default)\ndebug = off (default)\n",
     "[\"driver\", \"fullscreen\", \"resolution\", \"gamma\", \"fancy-menu\", \"ambient-volume\", "
     "\"dialog-volume\", \"interface-volume\", \"master-volume\", \"music-volume\", \"sound-3d\", \"debug\"]"},
};

class CliMissingFiles : public testing::TestWithParam<MissingCase> {};

TEST_P(CliMissingFiles, ShowGivesMarkedDefaultsAndSavingCommandsRefuse)
{
    const MissingCase& c = GetParam();
    CliInstall cli;
    if (c.settingsMissing)
        cli.inst().remove(kSettingsCfg);
    if (c.defaultMissing)
        cli.inst().remove(kDefaultCfg);
    const std::string before = cli.snapshot();
    const std::string explanation = "Start the game once to create it.";

    CliRun run = cli.run({"show"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The settings, then the game language and content options (the Wine
    // lines after them are another test's).
    const std::string shown = std::string(c.show) + "language = english\nscript = off\nswearing = on\n";
    EXPECT_EQ(run.out.substr(0, shown.size()), shown);
    EXPECT_NE(run.err.find(explanation), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Settings.cfg") != std::string::npos, c.settingsMissing) << run.err;
    EXPECT_EQ(run.err.find("Default.cfg") != std::string::npos, c.defaultMissing) << run.err;

    run = cli.run({"show", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string duplicate;
    const nlohmann::ordered_json json = zemtest::ParseCliJson(run.out, duplicate);
    EXPECT_EQ(json["defaults"], nlohmann::ordered_json::parse(c.defaults)) << run.out;
    EXPECT_EQ(json["gamma"], 1.3) << run.out;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", "gamma=2.0"}, std::vector<std::string>{"defaults", "audio"}}) {
        run = cli.run(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_NE(run.err.find(explanation), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << args[0];
    }
    // The start uses the values `show` gives.
    run = cli.run({"start", "--dry-run"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(cli.snapshot(), before);
}
INSTANTIATE_TEST_SUITE_P(Files, CliMissingFiles, testing::ValuesIn(kMissingCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CliSettingsFiles, AnOddLineShowsAndRefusesTheSaveWithItsFileAndLine)
{
    CliInstall cli;
    // The game reads "set debugger" as its own variable; the tool's save
    // would have to rewrite it as the line of "set debug".
    cli.inst().write(kDefaultCfg, "// defaults\r\nset debugger\r\nset debug 1\r\n");
    const std::string before = cli.snapshot();
    CliRun run = cli.run({"show"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("debug = off\n"), std::string::npos) << run.out;

    run = cli.run({"set", "gamma=2.0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The game settings could not be saved."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Default.cfg:2\n"), std::string::npos) << run.err;
    EXPECT_EQ(cli.snapshot(), before) << "Settings.cfg, written first, stays too";
}

TEST(CliSettingsFiles, AFileThatCannotBeReadStillFailsWithItsName)
{
    CliInstall cli;
    cli.inst().remove(kDefaultCfg);
    cli.inst().write(std::string(kDefaultCfg) + "/inside", "a folder where the file should be");
    for (const char* command : {"show", "set"}) {
        std::vector<std::string> args{command};
        if (std::string(command) == "set")
            args.push_back("gamma=2.0");
        const std::string before = cli.snapshot();
        const CliRun run = cli.run(args);
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_NE(run.err.find("The game settings could not be read."), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Default.cfg"), std::string::npos) << run.err;
        EXPECT_EQ(cli.snapshot(), before) << command;
    }
}

} // namespace
