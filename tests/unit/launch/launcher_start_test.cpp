// The game start of a launcher's game: through the launcher where it passes
// the game's arguments on (or, for a start that needs none, takes the
// launcher's own shortcut), directly with the launcher's Wine build where
// it cannot, was not found or the player chose the direct start. Each row is
// the exact program, arguments, environment and working folder, and the
// shell line "start --dry-run" prints for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/globals.h"
#include "launch/command_line.h"
#include "launch/run_and_wait.h"
#include "launch/wine_summary.h"
#include "support/fake_prefix.h"
#include "support/temp_install.h"
#include "wine/launchers/heroic.h"
#include "wine/start.h"
#include "wine/wine.h"

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

struct StartCase {
    const char* name;
    wine::Launcher launcher;
    const char* id;
    const char* flatpakApp;
    const char* heroicRunner;
    const char* start;     // the player's [Wine] Start choice
    bool launcherOnPath;   // the launcher's program (or flatpak / xdg-open) is installed
    // Expected; @BIN the folder of the launchers' programs, @WINE the
    // launcher's wine, @APP the installation, @PFX the prefix.
    const char* program;
    std::vector<std::string> args;
    bool winePrefixSet;
    const char* shell;
    const char* summaryStart;
    const char* map = "x&y%z \xC3\xA9"; // the test map; empty: a plain start
};

// The game's arguments as today's command line gives them, for the test map
// "x&y%z é" (split at its blank, as the game always received it).
#define GAME_ARGS "+set", "gl_driver", "opengl32", "+set", "vid_fullscreen", "1", "+set", "u_vid_fullscreen", "1", \
                  "+set", "gl_mode", "3", "+set", "u_gl_mode", "3", "+map", "x&y%z", "\xC3\xA9"
#define GAME_SHELL "+set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1 +set gl_mode 3 " \
                   "+set u_gl_mode 3 +map 'x&y%z' '\xC3\xA9'"
// The same for the map "harbor-dusk", whose name no shell reads.
#define PLAIN_ARGS "+set", "gl_driver", "opengl32", "+set", "vid_fullscreen", "1", "+set", "u_vid_fullscreen", "1", \
                   "+set", "gl_mode", "3", "+set", "u_gl_mode", "3", "+map", "harbor-dusk"
#define PLAIN_SHELL "+set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1 +set gl_mode 3 " \
                    "+set u_gl_mode 3 +map harbor-dusk"
#define HEROIC_ARGS "&arg=%2Bset&arg=gl_driver&arg=opengl32&arg=%2Bset&arg=vid_fullscreen&arg=1&arg=%2Bset" \
                    "&arg=u_vid_fullscreen&arg=1&arg=%2Bset&arg=gl_mode&arg=3&arg=%2Bset&arg=u_gl_mode&arg=3" \
                    "&arg=%2Bmap&arg=x%26y%25z&arg=%C3%A9"

const StartCase kStarts[] = {
    {"SteamAppLaunch", wine::Launcher::Steam, "2231450", "", "", "", true, "@BIN/steam",
     {"-applaunch", "2231450", GAME_ARGS}, false, "cd '@APP' && @BIN/steam -applaunch 2231450 " GAME_SHELL,
     "Start: through Steam"},
    {"SteamFlatpak", wine::Launcher::Steam, "2231450", "com.valvesoftware.Steam", "", "launcher", true,
     "@BIN/flatpak", {"run", "com.valvesoftware.Steam", "-applaunch", "2231450", GAME_ARGS}, false,
     "cd '@APP' && @BIN/flatpak run com.valvesoftware.Steam -applaunch 2231450 " GAME_SHELL,
     "Start: through Steam"},
    {"HeroicGog", wine::Launcher::Heroic, "1207658924", "", "gog", "", true, "@BIN/xdg-open",
     {"heroic://launch?appName=1207658924&runner=gog" HEROIC_ARGS}, false,
     "cd '@APP' && @BIN/xdg-open 'heroic://launch?appName=1207658924&runner=gog" HEROIC_ARGS "'",
     "Start: through Heroic"},
    {"HeroicLegendaryFlatpak", wine::Launcher::Heroic, "Quail Mark", "com.heroicgameslauncher.hgl", "legendary", "",
     true, "@BIN/flatpak",
     {"run", "com.heroicgameslauncher.hgl", "heroic://launch?appName=Quail%20Mark&runner=legendary" HEROIC_ARGS},
     false,
     "cd '@APP' && @BIN/flatpak run com.heroicgameslauncher.hgl "
     "'heroic://launch?appName=Quail%20Mark&runner=legendary" HEROIC_ARGS "'",
     "Start: through Heroic"},
    // Every value in one argument: a bottle named "-x" is no option.
    {"BottlesCli", wine::Launcher::Bottles, "Quel Bottle", "", "", "", true, "@BIN/bottles-cli",
     {"run", "--bottle=Quel Bottle", "--executable=@APP/quel.exe", PLAIN_ARGS}, false,
     "cd '@APP' && @BIN/bottles-cli run '--bottle=Quel Bottle' '--executable=@APP/quel.exe' " PLAIN_SHELL,
     "Start: through Bottles", "harbor-dusk"},
    {"BottlesFlatpakNameLikeAnOption", wine::Launcher::Bottles, "-Quel", "com.usebottles.bottles", "", "", true,
     "@BIN/flatpak",
     {"run", "--command=bottles-cli", "com.usebottles.bottles", "run", "--bottle=-Quel",
      "--executable=@APP/quel.exe", PLAIN_ARGS},
     false,
     "cd '@APP' && @BIN/flatpak run --command=bottles-cli com.usebottles.bottles run --bottle=-Quel "
     "'--executable=@APP/quel.exe' " PLAIN_SHELL,
     "Start: through Bottles", "harbor-dusk"},
    // Lutris takes no free arguments; a non-Steam game has no app to launch.
    {"LutrisDirect", wine::Launcher::Lutris, "quellmark", "", "", "", true, "@WINE",
     {"@APP/quel.exe", GAME_ARGS}, true, "cd '@APP' && WINEPREFIX='@PFX' '@WINE' '@APP/quel.exe' " GAME_SHELL,
     "Start: directly with GE 9-1"},
    // Steam starts a non-Steam game by its shortcut, which takes no
    // arguments: a plain start goes through it (the settings are in the
    // game's files), a test map starts directly.
    {"SteamShortcutThroughItsGameId", wine::Launcher::SteamShortcut, "3123456789", "", "", "", true, "@BIN/steam",
     {"steam://rungameid/13415144759257726976"}, false,
     "cd '@APP' && @BIN/steam steam://rungameid/13415144759257726976", "Start: through Steam (non-Steam game)", ""},
    {"SteamShortcutFlatpak", wine::Launcher::SteamShortcut, "3123456789", "com.valvesoftware.Steam", "", "", true,
     "@BIN/flatpak", {"run", "com.valvesoftware.Steam", "steam://rungameid/13415144759257726976"}, false,
     "cd '@APP' && @BIN/flatpak run com.valvesoftware.Steam steam://rungameid/13415144759257726976",
     "Start: through Steam (non-Steam game)", ""},
    {"SteamShortcutTestMapDirect", wine::Launcher::SteamShortcut, "3123456789", "", "", "", true, "@WINE",
     {"@APP/quel.exe", GAME_ARGS}, true, "cd '@APP' && WINEPREFIX='@PFX' '@WINE' '@APP/quel.exe' " GAME_SHELL,
     "Start: directly with GE 9-1"},
    {"SteamShortcutDirectChosen", wine::Launcher::SteamShortcut, "3123456789", "", "", "direct", true, "@WINE",
     {"@APP/quel.exe", "+set", "gl_driver", "opengl32", "+set", "vid_fullscreen", "1", "+set", "u_vid_fullscreen",
      "1", "+set", "gl_mode", "3", "+set", "u_gl_mode", "3"},
     true,
     "cd '@APP' && WINEPREFIX='@PFX' '@WINE' '@APP/quel.exe' +set gl_driver opengl32 +set vid_fullscreen 1 "
     "+set u_vid_fullscreen 1 +set gl_mode 3 +set u_gl_mode 3",
     "Start: directly with GE 9-1", ""},
    {"SteamDirectChosen", wine::Launcher::Steam, "2231450", "", "", "Direct", true, "@WINE",
     {"@APP/quel.exe", GAME_ARGS}, true, "cd '@APP' && WINEPREFIX='@PFX' '@WINE' '@APP/quel.exe' " GAME_SHELL,
     "Start: directly with GE 9-1"},
    {"SteamNotInstalled", wine::Launcher::Steam, "2231450", "", "", "", false, "@WINE",
     {"@APP/quel.exe", GAME_ARGS}, true, "cd '@APP' && WINEPREFIX='@PFX' '@WINE' '@APP/quel.exe' " GAME_SHELL,
     "Start: steam was not found, so the game starts directly with GE 9-1"},
};

std::string Filled(std::string text, const std::string& bin, const std::string& wine, const std::string& app,
                   const std::string& pfx)
{
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@BIN", bin}, {"@WINE", wine},
                                      {"@APP", app}, {"@PFX", pfx}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    return text;
}

void Executable(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    zemtest::WriteAll(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
}

class LauncherStart : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override
    {
        root_ = fs::canonical(tmp_.dir()).string();
        // No blanks in the launchers' folder, so that the shell line shows
        // them unquoted; blanks in the installation and the wine build.
        bin_ = root_ + "/bin";
        pfx_ = root_ + "/compat data/pfx";
        wine_ = root_ + "/GE Proton/files/bin/wine";
        app_ = root_ + "/Steam Library/common/Quel Mark";
        zemtest::MakeFakePrefix(pfx_);
        fs::create_directories(app_);
        std::string exe(0x100, '\0');
        exe.replace(0, 2, "MZ");
        zemtest::WriteAll(app_ + "/quel.exe", exe);
        zemtest::WriteAll(app_ + "/ZEM Setup.ini", "[English]\r\nForm.Caption=Q\r\n");
        Executable(wine_);
        modZEM_Setup_Main::SetPathGlobals(app_);
    }
    void TearDown() override { wine::SetEnvironmentForTests(std::nullopt); }

    wine::GameWine Game(const StartCase& c) const
    {
        wine::GameWine g;
        g.choice.start = c.start;
        g.prefix = {pfx_, wine::Source::Launcher, {}};
        g.gameProgram = app_ + "/quel.exe";
        g.wineProgram = wine_;
        wine::LauncherGame l;
        l.launcher = c.launcher;
        l.id = c.id;
        l.prefix = pfx_;
        l.wineProgram = wine_;
        l.wineName = "GE 9-1";
        l.flatpakApp = c.flatpakApp;
        l.heroicRunner = c.heroicRunner;
        g.launcher = l;
        return g;
    }

    zemtest::TempDir tmp_;
    std::string root_, bin_, pfx_, wine_, app_;
};

TEST_P(LauncherStart, ExactProgramAndDryRunLine)
{
    const StartCase& c = GetParam();
    for (const char* name : {"steam", "flatpak", "xdg-open", "bottles-cli"})
        if (c.launcherOnPath)
            Executable(bin_ + "/" + name);
    wine::Environment env;
    env.path = bin_ + ":relative/bin";
    wine::SetEnvironmentForTests(env);

    const wine::GameWine g = Game(c);
    const std::string line = modShell::BuildGameCommandLine(app_, 0, true, 3, c.map);
    const modShell::StartRequest plan = modShell::PlanGameStart(app_, line, g);
    ASSERT_TRUE(plan.exact);
    EXPECT_EQ(plan.refused, "");
    const auto fill = [&](const std::string& t) { return Filled(t, bin_, wine_, app_, pfx_); };
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(fill(a));
    EXPECT_EQ(plan.exact->program, fill(c.program));
    EXPECT_EQ(plan.exact->args, args);
    const Env expectedEnv = c.winePrefixSet ? Env{{"WINEPREFIX", pfx_}} : Env{};
    EXPECT_EQ(plan.exact->environment, expectedEnv);
    EXPECT_EQ(plan.exact->workingDir, app_);
    EXPECT_EQ(modShell::ShellCommand(*plan.exact), fill(c.shell));
    EXPECT_EQ(plan.missingLauncher, c.launcherOnPath ? "" : "steam");

    // What the window and "wine" say about it.
    const modShell::WineSummary summary = modShell::DescribeWine(g, plan);
    EXPECT_EQ(summary.start, c.summaryStart);
    EXPECT_EQ(summary.registry, "Registry: " +
                                    std::string(c.launcher == wine::Launcher::SteamShortcut
                                                    ? "Steam (non-Steam game)"
                                                    : wine::LauncherText(c.launcher)) +
                                    " \u00B7 GE 9-1 \u00B7 prefix " + pfx_);
}

INSTANTIATE_TEST_SUITE_P(Launchers, LauncherStart, ::testing::ValuesIn(kStarts),
                         [](const auto& row) { return std::string(row.param.name); });

// Starts that cannot be made as set up are refused with the reason, and
// nothing runs: no launcher asked to start an empty id, no game in ~/.wine,
// no shell reading the game's path or arguments.
struct RefusedCase {
    const char* name;
    wine::Launcher launcher;
    const char* id;
    bool hasPrefix;
    const char* start;       // the player's [Wine] Start choice
    const char* program;     // the launcher's own entry for the game ("" none); @APP the installation
    const char* installName; // the installation folder's name
    const char* map;
    const char* reason;      // part of the reason
};

const RefusedCase kRefused[] = {
    {"SteamManifestUnreadable", wine::Launcher::Steam, "", false, "", "", "Quel Mark", "harbor-dusk",
     "Steam runs this game, but its Wine prefix cannot be used (@MANIFEST: malformed"},
    {"SteamManifestUnreadableDirectChosen", wine::Launcher::Steam, "", false, "direct", "", "Quel Mark",
     "harbor-dusk", "the game is not started in another prefix"},
    {"LutrisEntryUnusable", wine::Launcher::Lutris, "", false, "", "", "Quel Mark", "harbor-dusk",
     "Lutris runs this game, but its Wine prefix cannot be used (@MANIFEST: malformed"},
    {"BottlesPathTheShellReads", wine::Launcher::Bottles, "Quel", true, "", "@APP/quel.exe", "Quel$(id)`x`",
     "harbor-dusk", "choose the direct start"},
    {"BottlesMapTheShellReads", wine::Launcher::Bottles, "Quel", true, "", "", "Quel Mark", "x&y%z",
     "would read characters in its arguments"},
};

class RefusedStart : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStart, SaysWhyAndStartsNothing)
{
    const RefusedCase& c = GetParam();
    zemtest::TempDir tmp;
    const std::string root = fs::canonical(tmp.dir()).string();
    const std::string app = root + "/" + c.installName;
    const std::string bin = root + "/bin";
    const std::string manifest = root + "/steamapps/appmanifest_2400.acf";
    for (const char* name : {"steam", "flatpak", "xdg-open", "bottles-cli", "wine"})
        Executable(bin + "/" + name);
    std::string exe(0x100, '\0');
    exe.replace(0, 2, "MZ");
    fs::create_directories(app);
    zemtest::WriteAll(app + "/quel.exe", exe);
    modZEM_Setup_Main::SetPathGlobals(app);
    wine::Environment env;
    env.path = bin;
    wine::SetEnvironmentForTests(env);

    wine::GameWine g;
    g.choice.start = c.start;
    g.gameProgram = app + "/quel.exe";
    g.wineProgram = bin + "/wine";
    wine::LauncherGame l;
    l.launcher = c.launcher;
    l.id = c.id;
    l.program = Filled(c.program, bin, "", app, "");
    if (c.hasPrefix) {
        fs::create_directories(root + "/pfx/drive_c");
        zemtest::WriteAll(root + "/pfx/system.reg", "WINE REGISTRY Version 2\n");
        g.prefix = {root + "/pfx", wine::Source::Launcher, {}};
        l.prefix = root + "/pfx";
    }
    g.launcher = l;
    g.ignored.push_back({manifest, "malformed: no AppState installdir"});

    int started = 0;
    const modShell::ProcessStarter previous = modShell::SetProcessStarter(
        [&](const modShell::StartRequest&, int32_t) { return modShell::StartResult{true, "x", 0, "", ++started}; });
    const std::string line = modShell::BuildGameCommandLine(app, 0, true, 3, c.map);
    const modShell::StartRequest plan = modShell::PlanGameStart(app, line, g);
    const modShell::StartResult result = modShell::RunAndWait(plan, 0);
    modShell::SetProcessStarter(previous);
    wine::SetEnvironmentForTests(std::nullopt);

    std::string reason = c.reason;
    if (const size_t at = reason.find("@MANIFEST"); at != std::string::npos)
        reason.replace(at, 9, manifest);
    EXPECT_NE(plan.refused.find(reason), std::string::npos) << plan.refused;
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, plan.refused);
    EXPECT_EQ(started, 0);
    // The window and "wine" say there is no start.
    EXPECT_EQ(modShell::DescribeWine(g, plan).start,
              "Start: none (" + wine::LauncherText(c.launcher) + " cannot start the game as set up)");
}

INSTANTIATE_TEST_SUITE_P(Launchers, RefusedStart, ::testing::ValuesIn(kRefused),
                         [](const auto& row) { return std::string(row.param.name); });

// A bottle's entry for the game written as a Windows path (backslashes a
// shell would read) is handed over as the same file's path on the host.
TEST(BottlesStart, WindowsPathOfTheEntryGoesAsTheHostPath)
{
    wine::GameWine g;
    g.prefix = {"/pfx", wine::Source::Launcher, {}};
    wine::LauncherGame l;
    l.launcher = wine::Launcher::Bottles;
    l.id = "Games";
    l.prefix = "/pfx";
    l.program = "D:\\Quellmark\\Quel.exe";
    g.launcher = l;
    zemtest::TempDir tmp;
    Executable(tmp.dir() + "/bottles-cli");
    wine::Environment env;
    env.path = tmp.dir();
    const wine::GameStartPlan plan =
        wine::PlanWindowsStart(g, "/games/Quellmark/Quel.exe", {"+map", "harbor"}, "/games", env);
    EXPECT_EQ(plan.refused, "");
    EXPECT_EQ(plan.program.args, (std::vector<std::string>{"run", "--bottle=Games", "--executable=/games/Quellmark/Quel.exe",
                                                           "+map", "harbor"}));
}

TEST(HeroicLaunchUrl, EncodesEveryArgumentWhole)
{
    EXPECT_EQ(wine::HeroicLaunchUrl("Quail", "legendary", {"foo", "a b", "x=1&y", "100%", "+map", "\xC3\xBC", ""}),
              "heroic://launch?appName=Quail&runner=legendary&arg=foo&arg=a%20b&arg=x%3D1%26y&arg=100%25"
              "&arg=%2Bmap&arg=%C3%BC&arg=");
}


// Lutris starts the game by its number, with its own settings and no
// arguments (the settings reach the game through its files); a test map,
// which needs "+map", starts directly: through umu with the build Lutris
// uses, in the game's prefix.
TEST(LutrisStart, ByGameIdOrDirectlyForATestMap)
{
    zemtest::TempDir tmp;
    const std::string root = fs::canonical(tmp.dir()).string();
    const std::string bin = root + "/bin", app = root + "/Games/Quel Mark", pfx = root + "/prefix";
    const std::string umu = root + "/umu/umu-run", build = root + "/GE-Proton9-20";
    for (const char* name : {"lutris", "flatpak"})
        Executable(bin + "/" + name);
    Executable(umu);
    Executable(build + "/files/bin/wine");
    fs::create_directories(pfx + "/drive_c");
    zemtest::WriteAll(pfx + "/system.reg", "WINE REGISTRY Version 2\n\n#arch=win64\n");
    fs::create_directories(app);
    std::string exe(0x100, '\0');
    exe.replace(0, 2, "MZ");
    zemtest::WriteAll(app + "/quel.exe", exe);
    zemtest::WriteAll(app + "/ZEM Setup.ini", "[English]\r\nForm.Caption=Q\r\n");
    modZEM_Setup_Main::SetPathGlobals(app);
    wine::Environment env;
    env.path = bin;
    wine::SetEnvironmentForTests(env);

    struct Case {
        const char* name;
        const char* flatpakApp;
        const char* start; // [Wine] Start
        const char* map;
        const char* shell; // @BIN, @APP, @PFX, @UMU, @BUILD
        wine::Launcher through;
        const char* note;
    };
    const char* const note = "Lutris passes the game no arguments; its settings reach it through its files";
    const Case cases[] = {
        {"native", "", "", "", "cd '@APP' && @BIN/lutris lutris:rungameid/42", wine::Launcher::Lutris, note},
        {"flatpak", "net.lutris.Lutris", "launcher", "",
         "cd '@APP' && @BIN/flatpak run net.lutris.Lutris lutris:rungameid/42", wine::Launcher::Lutris, note},
        {"test map", "", "", "harbor-dusk",
         "cd '@APP' && WINEPREFIX=@PFX PROTONPATH=@BUILD GAMEID=umu-default @UMU '@APP/quel.exe' +set gl_driver opengl32 "
         "+set vid_fullscreen 1 +set u_vid_fullscreen 1 +set gl_mode 3 +set u_gl_mode 3 +map harbor-dusk",
         wine::Launcher::None, ""},
        {"direct chosen", "", "direct", "",
         "cd '@APP' && WINEPREFIX=@PFX PROTONPATH=@BUILD GAMEID=umu-default @UMU '@APP/quel.exe' +set gl_driver opengl32 "
         "+set vid_fullscreen 1 +set u_vid_fullscreen 1 +set gl_mode 3 +set u_gl_mode 3",
         wine::Launcher::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wine::GameWine g;
        g.choice.start = c.start;
        g.prefix = {pfx, wine::Source::Launcher, {}};
        g.gameProgram = app + "/quel.exe";
        g.wineProgram = build + "/files/bin/wine";
        wine::LauncherGame l;
        l.launcher = wine::Launcher::Lutris;
        l.id = "quellmark";
        l.launchId = "42";
        l.prefix = pfx;
        l.wineProgram = g.wineProgram;
        l.wineName = "GE-Proton9-20";
        l.umu = umu;
        l.protonPath = build;
        l.flatpakApp = c.flatpakApp;
        g.launcher = l;

        const std::string line = modShell::BuildGameCommandLine(app, 0, true, 3, c.map);
        const modShell::StartRequest plan = modShell::PlanGameStart(app, line, g);
        ASSERT_TRUE(plan.exact);
        std::string shell = Filled(c.shell, bin, "", app, pfx);
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@UMU", umu}, {"@BUILD", build}})
            for (size_t at = shell.find(mark); at != std::string::npos; at = shell.find(mark))
                shell.replace(at, mark.size(), value);
        EXPECT_EQ(modShell::ShellCommand(*plan.exact), shell);
        EXPECT_EQ(plan.through, c.through);
        EXPECT_EQ(modShell::DescribeWine(g, plan).note, c.note);
    }
    wine::SetEnvironmentForTests(std::nullopt);
}

} // namespace
