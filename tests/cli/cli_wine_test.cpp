// The wine command and the registry value in a chosen Wine prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "cli_runner.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/reg_syntax.h"
#include "wine/wine_hive.h"

namespace {

namespace fs = std::filesystem;
using zemtest::CliInstall;
using zemtest::CliRun;

const std::string kHive = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                          "[Software\\\\Wine] 1797123748\n#time=1dd8a9d9f6dfe9c\n\"Version\"=\"win10\"\n";

std::string Contains(const std::string& text, const std::string& part)
{
    return text.find(part) == std::string::npos ? "missing \"" + part + "\" in:\n" + text : "";
}

TEST(CliWine, TheChoiceIsCheckedSavedAndUsed)
{
    CliInstall cli;
    zemtest::TempDir dirs;
    const std::string root = fs::canonical(dirs.dir()).string();
    const std::string prefix = root + "/prefix";
    fs::create_directories(prefix);
    zemtest::WriteAll(prefix + "/system.reg", kHive);
    fs::create_directories(root + "/plain");
    const std::string wine = root + "/my-wine";
    zemtest::WriteAll(wine, "#!/bin/sh\nexit 0\n");
    ::chmod(wine.c_str(), 0755);

    CliRun shown = cli.run({"wine"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind("prefix = auto\nwine = wine from the PATH\nwine-prefix = none\n", 0), 0u) << shown.out;

    // Checked before anything is written.
    const std::string before = cli.snapshot();
    const CliRun notAPrefix = cli.run({"wine", "prefix=" + root + "/plain"});
    EXPECT_EQ(notAPrefix.status, 2);
    EXPECT_EQ(Contains(notAPrefix.err, "holds no system.reg"), "");
    const CliRun noWine = cli.run({"wine", "prefix=" + prefix, "wine=" + root + "/no-such-wine"});
    EXPECT_EQ(noWine.status, 2);
    EXPECT_EQ(Contains(noWine.err, "was not found"), "");
    EXPECT_EQ(cli.run({"wine", "prefix="}).status, 2);
    EXPECT_EQ(cli.snapshot(), before);

    const CliRun chosen = cli.run({"wine", "prefix=" + root + "/plain/../prefix/", "wine=" + wine});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    const std::string ini = cli.inst().read("ZEM Setup.ini");
    EXPECT_EQ(platform::ProfileLookup(ini, "Wine", "Prefix"), prefix);
    EXPECT_EQ(platform::ProfileLookup(ini, "Wine", "Wine"), wine);
    EXPECT_EQ(Contains(chosen.out, "prefix = " + prefix + "\nwine = " + wine + "\nwine-prefix = " + prefix +
                                       "\nwine-prefix-found-by = saved choice\nwine-prefix-arch = 64-bit\n"),
              "");

    // The value goes into the chosen prefix, not into the tool's own file.
    ASSERT_EQ(cli.run({"content", "swearing=off"}).status, 0);
    const std::string hive = zemtest::ReadAll(prefix + "/system.reg");
    EXPECT_EQ(hive.compare(0, kHive.size(), kHive), 0);
    auto value = wine::hive::Lookup(hive, "Software\\Palimor Interactive\\Quellmark", "Swearing Off");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, platform::regsyntax::DwordBytes(1));
    EXPECT_FALSE(fs::exists(cli.configHome() + "/zem-setup/registry.reg"));
    EXPECT_EQ(Contains(cli.run({"show"}).out, "swearing = off\n"), "");

    ASSERT_EQ(cli.run({"wine", "prefix=auto"}).status, 0);
    EXPECT_EQ(Contains(cli.run({"show"}).out, "wine-prefix = none\n"), "");
}

TEST(CliWine, AHiveThatIsNotWinesIsRefusedInTheInterfaceLanguage)
{
    CliInstall cli;
    zemtest::TempDir dirs;
    const std::string prefix = fs::canonical(dirs.dir()).string();
    const std::string notWine = "WINE REGISTRY Version 3\n\n[Software] 1\n";
    zemtest::WriteAll(prefix + "/system.reg", notWine);
    ASSERT_EQ(cli.run({"wine", "prefix=" + prefix}).status, 0);
    cli.inst().write("ZEM Setup.ini", [&] {
        std::string ini = cli.inst().read("ZEM Setup.ini");
        return ini.replace(ini.find("Language=English"), 16, "Language=German");
    }());

    const CliRun run = cli.run({"content", "swearing=off"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Contains(run.err, "konnte nicht in der Registry des Spiels gespeichert werden"), "");
    EXPECT_EQ(Contains(run.err, prefix + "/system.reg"), "");
    EXPECT_EQ(Contains(run.err, "WINE REGISTRY Version 2"), "");
    EXPECT_EQ(run.out.find("gespeichert"), std::string::npos) << run.out;
    EXPECT_EQ(zemtest::ReadAll(prefix + "/system.reg"), notWine);
}

// The game inside its prefix's drive_c starts through the chosen wine with
// WINEPREFIX, in its folder; --dry-run prints exactly that.
TEST(CliWine, DryRunPrintsWhatTheStartRuns)
{
    zemtest::TempDir dirs;
    const std::string root = fs::canonical(dirs.dir()).string();
    const std::string prefix = root + "/pfx";
    const std::string game = prefix + "/drive_c/Program Files/Quellmark";
    fs::create_directories(game);
    zemtest::WriteAll(prefix + "/system.reg", kHive);
    CliInstall cli;
    fs::copy(cli.inst().dir(), game, fs::copy_options::recursive);
    std::string pe(0x100, '\0');
    pe.replace(0, 2, "MZ");
    pe[0x3C] = static_cast<char>(0x80);
    pe.replace(0x80, 6, std::string("PE\0\0\x4c\x01", 6));
    zemtest::WriteAll(game + "/quel.exe", pe);
    const std::string record = root + "/record";
    const std::string wine = root + "/wine stand-in";
    zemtest::WriteAll(wine, "#!/bin/sh\n{ echo \"WINEPREFIX=$WINEPREFIX\"; echo \"pwd=$(pwd -P)\"; "
                            "for a in \"$@\"; do echo \"arg=$a\"; done; } > \"" + record + ".part\"\n"
                            "mv \"" + record + ".part\" \"" + record + "\"\n");
    ::chmod(wine.c_str(), 0755);
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--dir", game});
        return zemtest::RunCli(args, cli.configHome());
    };
    ASSERT_EQ(run({"wine", "wine=" + wine}).status, 0);
    auto waitForRecord = [&] {
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string text = fs::exists(record) ? zemtest::ReadAll(record) : "(not started)";
        fs::remove(record);
        return text;
    };

    const CliRun dry = run({"start", "--dry-run", "--map", "harbor-dusk"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "cd '" + game + "' && WINEPREFIX=" + prefix + " '" + wine + "' '" + game +
                           "/quel.exe' +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1 "
                           "+set gl_mode 3 +set u_gl_mode 3 +map harbor-dusk\n");
    ASSERT_EQ(run({"start", "--map", "harbor-dusk"}).status, 0);
    const std::string started = waitForRecord();
    EXPECT_EQ(started, "WINEPREFIX=" + prefix + "\npwd=" + game + "\narg=" + game +
                           "/quel.exe\narg=+set\narg=gl_driver\narg=opengl32\narg=+set\narg=vid_fullscreen\narg=1\n"
                           "arg=+set\narg=u_vid_fullscreen\narg=1\narg=+set\narg=gl_mode\narg=3\narg=+set\n"
                           "arg=u_gl_mode\narg=3\narg=+map\narg=harbor-dusk\n");
    ASSERT_EQ(zemtest::RunCli({"-c", dry.out}, "/nonexistent", "/bin/sh").status, 0);
    EXPECT_EQ(waitForRecord(), started);
}

// The start choice: checked, saved with the other Wine choices, shown with
// the window's description of the set-up (also as JSON).
TEST(CliWine, StartChoiceSavedAndShown)
{
    CliInstall cli;
    const CliRun bad = cli.run({"wine", "start=steam"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(Contains(bad.err, "allowed is start=launcher or start=direct"), "");

    const CliRun direct = cli.run({"wine", "start=Direct"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(platform::GetProfileString(cli.inst().path("ZEM Setup.ini"), "Wine", "Start"), "direct");
    for (const char* line : {"\nstart = direct\n", "\nstart-through = direct\n",
                             "\nsummary-registry = Registry: ZEM Setup's own file (no Wine prefix)\n",
                             "\nsummary-start = Start: quel.exe directly\n"})
        EXPECT_EQ(Contains(direct.out, line), "");

    const CliRun json = cli.run({"wine", "start=launcher", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(Contains(json.out, "  \"prefix\": \"auto\",\n"), "");
    EXPECT_EQ(Contains(json.out, "  \"start\": \"launcher\",\n"), "");
    EXPECT_EQ(platform::GetProfileString(cli.inst().path("ZEM Setup.ini"), "Wine", "Start"), "launcher");
    EXPECT_EQ(Contains(cli.run({"wine"}).out, "\nstart = launcher\n"), "");
}

// A folder name with a line break or another control character cannot start
// a line of its own in the text output: such a value is shown quoted, with
// the escapes of --json.
TEST(CliWine, ControlCharactersInFolderNamesAreEscapedInTheTextOutput)
{
    zemtest::TempDir dirs;
    const std::string root = fs::canonical(dirs.dir()).string();
    const std::string forged = "pfx\nwine-server = running\x1b[2J";
    const std::string prefix = root + "/" + forged;
    const std::string game = prefix + "/drive_c/Quellmark";
    fs::create_directories(game);
    zemtest::WriteAll(prefix + "/system.reg", kHive);
    CliInstall cli;
    fs::copy(cli.inst().dir(), game, fs::copy_options::recursive);
    const std::string shown = "\"" + root + "/pfx\\nwine-server = running\\u001b[2J\"";

    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{{"show"}, {"wine"}}) {
        std::vector<std::string> args = {"--dir", game};
        args.insert(args.end(), command.begin(), command.end());
        const CliRun run = zemtest::RunCli(args, cli.configHome());
        ASSERT_EQ(run.status, 0) << run.err;
        // Every line is one "name = value" pair, each name once, no control
        // character but the line breaks.
        std::set<std::string> names;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t eq = line.find(" = ");
            ASSERT_NE(eq, std::string::npos) << command[0] << ": a line that is no pair: " << line;
            EXPECT_TRUE(names.insert(line.substr(0, eq)).second) << command[0] << ": a second " << line;
            for (char c : line)
                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << command[0] << ": " << line;
        }
        EXPECT_EQ(Contains(run.out, "wine-server = not running\n"), "");
        EXPECT_EQ(Contains(run.out, "wine-prefix = " + shown + "\n"), "") << command[0];
    }
}

} // namespace

namespace {

// The game installed by Steam (app 2400, Proton 9.0) in the home folder the
// command line runs with, beside an unrelated ~/.wine and a broken manifest
// of another app.
struct SteamGame {
    std::string home, steam, game, pfx, wine, manifest;
    explicit SteamGame(CliInstall& cli)
    {
        home = fs::canonical(cli.configHome()).string();
        steam = home + "/.local/share/Steam";
        game = steam + "/steamapps/common/Quellmark";
        pfx = steam + "/steamapps/compatdata/2400/pfx";
        wine = steam + "/steamapps/common/Proton 9.0/files/bin/wine";
        manifest = steam + "/steamapps/appmanifest_10.acf";
        fs::create_directories(steam + "/steamapps/common");
        fs::copy(cli.inst().dir(), game, fs::copy_options::recursive);
        zemtest::WriteAll(steam + "/steamapps/libraryfolders.vdf",
                          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam + "\"\n\t}\n}\n");
        zemtest::WriteAll(steam + "/steamapps/appmanifest_2400.acf",
                          "\"AppState\"\n{\n\t\"appid\"\t\t\"2400\"\n\t\"StateFlags\"\t\t\"4\"\n"
                          "\t\"installdir\"\t\t\"Quellmark\"\n}\n");
        zemtest::WriteAll(manifest, "\"AppState\"\n{\n\t\"appid\"\t\t\"10\"\n\t\"inst");
        fs::create_directories(pfx + "/drive_c");
        zemtest::WriteAll(pfx + "/system.reg", kHive);
        fs::create_directories(fs::path(wine).parent_path());
        zemtest::WriteAll(wine, "#!/bin/sh\nexit 0\n");
        ::chmod(wine.c_str(), 0755);
        zemtest::WriteAll(steam + "/steamapps/compatdata/2400/config_info",
                          "9.0-203\n" + steam + "/steamapps/common/Proton 9.0/files/share/fonts/\n");
        fs::create_directories(home + "/.wine/drive_c");
        zemtest::WriteAll(home + "/.wine/system.reg", kHive);
    }
    CliRun run(const CliInstall& cli, std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--dir", game});
        return zemtest::RunCli(args, cli.configHome());
    }
};

TEST(CliWine, ShowNamesTheLauncherItsIdAndWhatWasPassedOver)
{
    CliInstall cli;
    const SteamGame s(cli);
    const std::string why = "malformed: unterminated quoted text at byte 29";

    const CliRun shown = s.run(cli, {"show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(Contains(shown.out, "wine-prefix = " + s.pfx + "\nwine-prefix-found-by = launcher\n"), "");
    EXPECT_EQ(Contains(shown.out, "wine = " + s.wine + "\n"), "");
    EXPECT_EQ(Contains(shown.out, "launcher = Steam\nlauncher-id = 2400\nignored = " + s.manifest + ": " + why + "\n"),
              "");

    const CliRun json = s.run(cli, {"show", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::string duplicate;
    const nlohmann::ordered_json shownJson = zemtest::ParseCliJson(json.out, duplicate);
    EXPECT_EQ(shownJson["wine-prefix"], s.pfx);
    EXPECT_EQ(shownJson["launcher"], "Steam");
    EXPECT_EQ(shownJson["launcher-id"], "2400");
    EXPECT_EQ(shownJson["ignored"], nlohmann::ordered_json::parse(R"([{"what": ")" + s.manifest + R"(", "why": ")" +
                                                                  why + R"("}])"));

    // The value goes into Steam's prefix, not ~/.wine.
    const std::string homeWine = zemtest::ReadAll(s.home + "/.wine/system.reg");
    ASSERT_EQ(s.run(cli, {"content", "swearing=off"}).status, 0);
    auto value = wine::hive::Lookup(zemtest::ReadAll(s.pfx + "/system.reg"), "Software\\Palimor Interactive\\Quellmark",
                                    "Swearing Off");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, platform::regsyntax::DwordBytes(1));
    EXPECT_EQ(zemtest::ReadAll(s.home + "/.wine/system.reg"), homeWine);

    // Steam's prefix made writable by others: nothing is written anywhere,
    // and the failure says why.
    ::chmod(s.pfx.c_str(), 0777);
    const CliRun refused = s.run(cli, {"content", "swearing=on"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Contains(refused.err, "Steam (id 2400) runs this game, but its Wine prefix cannot be used (writable by "
                                    "others); nothing is written to another prefix"),
              "");
    EXPECT_EQ(zemtest::ReadAll(s.home + "/.wine/system.reg"), homeWine);
    EXPECT_FALSE(fs::exists(cli.configHome() + "/zem-setup/registry.reg"));
    const CliRun after = s.run(cli, {"show"});
    EXPECT_EQ(Contains(after.out, "wine-prefix = none\n"), "");
    EXPECT_EQ(Contains(after.out, "ignored = " + s.pfx + ": writable by others\n"), "");
}

} // namespace

namespace {

// The game Steam installed starts through "steam -applaunch" with the
// game's arguments, or directly with Proton's wine when the player chose
// so; "wine" describes both as the window does.
// Every file passed over is one entry of one "ignored" list, in show and in
// wine alike; no name appears twice in an object, so every JSON reader
// sees all of them.
TEST(CliWine, JsonOfShowAndWineNamesEachKeyOnce)
{
    CliInstall cli;
    const SteamGame s(cli);
    const std::string second = s.steam + "/steamapps/appmanifest_11.acf";
    zemtest::WriteAll(second, "\"AppState\"\n{\n\t\"appid\"\t\t\"11\"\n\t\"inst");
    for (const char* command : {"show", "wine"}) {
        const CliRun run = s.run(cli, {command, "--json"});
        ASSERT_EQ(run.status, 0) << command << ": " << run.err;
        std::string duplicate;
        nlohmann::ordered_json json;
        ASSERT_NO_THROW(json = zemtest::ParseCliJson(run.out, duplicate)) << run.out;
        EXPECT_EQ(duplicate, "") << command << ": " << run.out;
        ASSERT_TRUE(json["ignored"].is_array()) << run.out;
        ASSERT_EQ(json["ignored"].size(), 2u) << run.out;
        EXPECT_EQ(json["ignored"][0]["what"], s.manifest);
        EXPECT_EQ(json["ignored"][1]["what"], second);
        EXPECT_EQ(json["launcher"], "Steam");
    }
    // The text output keeps one line per file.
    const CliRun text = s.run(cli, {"wine"});
    EXPECT_EQ(Contains(text.out, "\nignored = " + s.manifest + ": "), "");
    EXPECT_EQ(Contains(text.out, "\nignored = " + second + ": "), "");
}

TEST(CliWine, SteamGameStartsThroughSteamOrDirectlyAsChosen)
{
    CliInstall cli;
    const SteamGame s(cli);
    std::string pe(0x100, '\0');
    pe.replace(0, 2, "MZ");
    zemtest::WriteAll(s.game + "/quel.exe", pe);
    const std::string bin = s.home + "/bin";
    fs::create_directories(bin);
    zemtest::WriteAll(bin + "/steam", "#!/bin/sh\nexit 0\n");
    ::chmod((bin + "/steam").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    struct Restore {
        std::string path;
        ~Restore() { ::setenv("PATH", path.c_str(), 1); }
    } restore{savedPath};
    const std::string args = "+set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1 +set gl_mode 3 "
                             "+set u_gl_mode 3 +map harbor-dusk";

    const CliRun through = s.run(cli, {"start", "--dry-run", "--map", "harbor-dusk"});
    ASSERT_EQ(through.status, 0) << through.err;
    EXPECT_EQ(through.out, "cd " + s.game + " && " + bin + "/steam -applaunch 2400 " + args + "\n");
    const CliRun described = s.run(cli, {"wine"});
    EXPECT_EQ(Contains(described.out, "\nstart-through = Steam\n"), "");
    EXPECT_EQ(Contains(described.out, "\nsummary-registry = Registry: Steam \u00B7 "), "");
    EXPECT_EQ(Contains(described.out, " \u00B7 prefix " + s.pfx + "\n"), "");
    EXPECT_EQ(Contains(described.out, "\nsummary-start = Start: through Steam\n"), "");

    ASSERT_EQ(s.run(cli, {"wine", "start=direct"}).status, 0);
    const CliRun direct = s.run(cli, {"start", "--dry-run", "--map", "harbor-dusk"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(direct.out, "cd " + s.game + " && WINEPREFIX=" + s.pfx + " '" + s.wine + "' " + s.game + "/quel.exe " +
                              args + "\n");
    EXPECT_EQ(Contains(s.run(cli, {"wine"}).out, "\nsummary-start = Start: directly with "), "");
}

} // namespace
