// The wine command and the registry value in a chosen Wine prefix.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "cli_runner.h"
#include "support/fake_prefix.h"
#include "support/steam_layout.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/reg_syntax.h"
#include "wine/wine_hive.h"

namespace {

namespace fs = std::filesystem;
using zemtest::CliInstall;
using zemtest::CliRun;

// PATH with a folder of ours in front, for one test.
struct PathInFront {
    // PATH as it was at construction, restored by the destructor; an unset PATH is saved as the
    // empty string.
    std::string saved;
    explicit PathInFront(const std::string& folder)
    {
        const char* old = std::getenv("PATH");
        saved = old ? old : "";
        ::setenv("PATH", (folder + ":" + saved).c_str(), 1);
    }
    // Restoring on scope exit keeps the fake programs out of PATH for later tests in the same
    // process.
    ~PathInFront() { ::setenv("PATH", saved.c_str(), 1); }
};

// A program called name in folder that does nothing; the folder.
std::string FakeProgram(const std::string& folder, const std::string& name)
{
    fs::create_directories(folder);
    zemtest::WriteAll(folder + "/" + name, "#!/bin/sh\nexit 0\n");
    ::chmod((folder + "/" + name).c_str(), 0755);
    // Returning the folder lets the call sit directly inside PathInFront's constructor, as in
    // PathInFront path(FakeProgram(bin, "steam")).
    return folder;
}

// Keys of a Wine system.reg. Appended to WineHiveHeader() they form kHive, the hive written into
// each prefix these tests choose, and SteamGame passes them to its Steam prefix and ~/.wine.
const std::string kWineKeys = "[Software\\\\Wine] 1797123748\n#time=1dd8a9d9f6dfe9c\n\"Version\"=\"win10\"\n";
const std::string kHive = zemtest::WineHiveHeader() + kWineKeys;

std::string Contains(const std::string& text, const std::string& part)
{
    // Returns empty when part is found and otherwise a message holding the whole text, so
    // EXPECT_EQ(Contains(...), "") prints the output on failure.
    return text.find(part) == std::string::npos ? "missing \"" + part + "\" in:\n" + text : "";
}

TEST(CliWine, TheChoiceIsCheckedSavedAndUsed)
{
    CliInstall cli;
    zemtest::TempDir dirs;
    // The root is canonical so the paths built here compare equal, as text, with the paths the
    // tool prints and saves.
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
    // rfind at position 0 returning 0 means the output begins with these three lines. With nothing
    // chosen, the prefix is auto and no prefix is found.
    EXPECT_EQ(shown.out.rfind("prefix = auto\nwine = wine from the PATH\nwine-prefix = none\n", 0), 0u) << shown.out;

    // Checked before anything is written.
    const std::string before = cli.snapshot();
    const CliRun notAPrefix = cli.run({"wine", "prefix=" + root + "/plain"});
    EXPECT_EQ(notAPrefix.status, 2);
    EXPECT_EQ(Contains(notAPrefix.err, "holds no system.reg"), "");
    const CliRun noWine = cli.run({"wine", "prefix=" + prefix, "wine=" + root + "/no-such-wine"});
    EXPECT_EQ(noWine.status, 2);
    EXPECT_EQ(Contains(noWine.err, "was not found"), "");
    // An empty prefix= value is rejected as well rather than taken as a reset.
    EXPECT_EQ(cli.run({"wine", "prefix="}).status, 2);
    EXPECT_EQ(cli.snapshot(), before);

    // The path runs through plain/.. and ends in a slash; the saved and shown prefix must still be
    // the normalized root/prefix.
    const CliRun chosen = cli.run({"wine", "prefix=" + root + "/plain/../prefix/", "wine=" + wine});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    const std::string ini = cli.inst().read("ZEM Setup.ini");
    // ProfileLookup reads the saved choices from the ini text: Prefix in normalized form, Wine as
    // given.
    EXPECT_EQ(platform::ProfileLookup(ini, "Wine", "Prefix"), prefix);
    EXPECT_EQ(platform::ProfileLookup(ini, "Wine", "Wine"), wine);
    EXPECT_EQ(Contains(chosen.out, "prefix = " + prefix + "\nwine = " + wine + "\nwine-prefix = " + prefix +
                                       "\nwine-prefix-found-by = saved choice\nwine-prefix-arch = 64-bit\n"),
              "");

    // The value goes into the chosen prefix, not into the tool's own file.
    ASSERT_EQ(cli.run({"content", "swearing=off"}).status, 0);
    const std::string hive = zemtest::ReadAll(prefix + "/system.reg");
    // The first kHive.size() bytes must be the original hive unchanged, with the new value after
    // them.
    EXPECT_EQ(hive.compare(0, kHive.size(), kHive), 0);
    auto value = wine::hive::Lookup(hive, "Software\\Palimor Interactive\\Quellmark", "Swearing Off");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, platform::regsyntax::DwordBytes(1));
    EXPECT_FALSE(fs::exists(cli.configHome() + "/zem-setup/registry.reg"));
    EXPECT_EQ(Contains(cli.run({"show"}).out, "swearing = off\n"), "");

    // prefix=auto drops the saved choice; with no launcher set up in this home, the tool then
    // finds no prefix.
    ASSERT_EQ(cli.run({"wine", "prefix=auto"}).status, 0);
    EXPECT_EQ(Contains(cli.run({"show"}).out, "wine-prefix = none\n"), "");
}

TEST(CliWine, AHiveThatIsNotWinesIsRefusedInTheInterfaceLanguage)
{
    CliInstall cli;
    zemtest::TempDir dirs;
    const std::string prefix = fs::canonical(dirs.dir()).string();
    // The header names version 3. The prefix choice still accepts it because a system.reg is
    // there; the failure comes only when a value is written.
    const std::string notWine = "WINE REGISTRY Version 3\n\n[Software] 1\n";
    zemtest::WriteAll(prefix + "/system.reg", notWine);
    ASSERT_EQ(cli.run({"wine", "prefix=" + prefix}).status, 0);
    cli.inst().write("ZEM Setup.ini", [&] {
        std::string ini = cli.inst().read("ZEM Setup.ini");
        // 16 is the length of "Language=English", so exactly that entry is swapped for the German
        // one.
        return ini.replace(ini.find("Language=English"), 16, "Language=German");
    }());

    const CliRun run = cli.run({"content", "swearing=off"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Contains(run.err, "konnte nicht in der Registry des Spiels gespeichert werden"), "");
    EXPECT_EQ(Contains(run.err, prefix + "/system.reg"), "");
    // The error quotes the header it expected; the file is then compared byte for byte with what
    // was written.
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
    // The install is copied into drive_c so the game folder lies inside the prefix, and --dir
    // points the tool there.
    fs::copy(cli.inst().dir(), game, fs::copy_options::recursive);
    // A minimal PE image: MZ at the start, the offset stored at 0x3C pointing to 0x80, and at 0x80
    // the PE signature followed by the machine field.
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
    // Every call here targets the copy inside the prefix, not the install, by putting --dir game
    // first.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--dir", game});
        return zemtest::RunCli(args, cli.configHome());
    };
    ASSERT_EQ(run({"wine", "wine=" + wine}).status, 0);
    auto waitForRecord = [&] {
        // Polls up to 500 times at 10 ms, 5 s in all, because start may return before the program
        // has written its record. The record is then removed, so the next wait sees only the next
        // run.
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string text = fs::exists(record) ? zemtest::ReadAll(record) : "(not started)";
        fs::remove(record);
        return text;
    };

    // --dry-run prints the command as one shell line instead of starting it.
    const CliRun dry = run({"start", "--dry-run", "--map", "harbor-dusk"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    // Paths are in single quotes because the wine path holds a space; the +set arguments come
    // before +map.
    EXPECT_EQ(dry.out, "cd '" + game + "' && WINEPREFIX=" + prefix + " '" + wine + "' '" + game +
                           "/quel.exe' +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1 "
                           "+set gl_mode 3 +set u_gl_mode 3 +map harbor-dusk\n");
    ASSERT_EQ(run({"start", "--map", "harbor-dusk"}).status, 0);
    const std::string started = waitForRecord();
    EXPECT_EQ(started, "WINEPREFIX=" + prefix + "\npwd=" + game + "\narg=" + game +
                           "/quel.exe\narg=+set\narg=gl_driver\narg=opengl32\narg=+set\narg=vid_fullscreen\narg=1\n"
                           "arg=+set\narg=u_vid_fullscreen\narg=1\narg=+set\narg=gl_mode\narg=3\narg=+set\n"
                           "arg=u_gl_mode\narg=3\narg=+map\narg=harbor-dusk\n");
    // /bin/sh runs the dry-run line itself; getting the same record proves the printed command
    // does exactly what start does.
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

    // Direct with a capital letter is accepted and saved as "direct".
    const CliRun direct = cli.run({"wine", "start=Direct"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(platform::GetProfileString(cli.inst().path("ZEM Setup.ini"), "Wine", "Start"), "direct");
    // With no prefix found, the summary lines say the registry goes to ZEM Setup's own file and
    // the game starts directly.
    for (const char* line : {"\nstart = direct\n", "\nstart-through = direct\n",
                             "\nsummary-registry = Registry: ZEM Setup's own file (no Wine prefix)\n",
                             "\nsummary-start = Start: quel.exe directly\n"})
        EXPECT_EQ(Contains(direct.out, line), "");

    // A choice and --json together: the output is JSON and still shows prefix auto, while the
    // start choice is saved.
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
    // A folder name that, printed raw, would add a forged wine-server line and a terminal escape
    // sequence.
    const std::string forged = "pfx\nwine-server = running\x1b[2J";
    const std::string prefix = root + "/" + forged;
    const std::string game = prefix + "/drive_c/Quellmark";
    fs::create_directories(game);
    zemtest::WriteAll(prefix + "/system.reg", kHive);
    CliInstall cli;
    fs::copy(cli.inst().dir(), game, fs::copy_options::recursive);
    const std::string shown = "\"" + root + "/pfx\\nwine-server = running\\u001b[2J\"";

    // The same checks run for show and for wine, with --dir naming the game inside the forged
    // prefix.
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
            // A line without " = " would mean that a raw line break from the folder name split a
            // value.
            ASSERT_NE(eq, std::string::npos) << command[0] << ": a line that is no pair: " << line;
            // A repeated name would mean the forged text produced a second wine-server line.
            EXPECT_TRUE(names.insert(line.substr(0, eq)).second) << command[0] << ": a second " << line;
            for (char c : line)
                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << command[0] << ": " << line;
        }
        // The real wine-server line still says not running, unaffected by the forged text.
        EXPECT_EQ(Contains(run.out, "wine-server = not running\n"), "");
        EXPECT_EQ(Contains(run.out, "wine-prefix = " + shown + "\n"), "") << command[0];
    }
}

} // namespace

namespace {

// The game installed by Steam (app 2400, Proton 9.0) in the home folder the
// command line runs with, beside an unrelated ~/.wine, another game in the
// same library and a broken manifest of a third app.
struct SteamGame {
    // Layout under the CliInstall's config home, built first because the other fields come from
    // its paths.
    zemtest::SteamLayout layout;
    // home is the layout's home, steam the Steam root, game the copied install, pfx the prefix
    // from Compat, wine Proton's wine, and manifest the broken manifest of app 10.
    std::string home, steam, game, pfx, wine, manifest;
    explicit SteamGame(CliInstall& cli) : layout(cli.configHome())
    {
        home = layout.home();
        steam = layout.at(".local/share/Steam");
        // The Steam root is its own only library; manifest 2400 names the game, whose folder is a
        // copy of the install.
        layout.Libraries(steam, {steam});
        layout.Manifest(steam, "2400");
        game = steam + "/steamapps/common/Quellmark";
        fs::create_directories(steam + "/steamapps/common");
        fs::copy(cli.inst().dir(), game, fs::copy_options::recursive);
        layout.Neighbour(steam);
        manifest = steam + "/steamapps/appmanifest_10.acf";
        // The text stops inside a quoted key. The opening quote of "inst is at byte 29, which the
        // show test expects in its why text.
        zemtest::WriteAll(manifest, "\"AppState\"\n{\n\t\"appid\"\t\t\"10\"\n\t\"inst");
        pfx = layout.Compat(steam, "2400", 0, kWineKeys);
        wine = layout.Proton(steam + "/steamapps/common/Proton 9.0");
        layout.ConfigInfo(pfx, steam + "/steamapps/common/Proton 9.0/files/share/fonts/");
        // An unrelated ~/.wine with the same keys, so tests can check that it stays untouched.
        zemtest::MakeFakePrefix(home + "/.wine", {.keys = kWineKeys});
    }
    CliRun run(const CliInstall& cli, std::vector<std::string> args) const
    {
        // Puts --dir game first, so every command works on the Steam copy.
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
    // Mode 0777 on the prefix makes it writable by others. Afterwards both other places are
    // checked: ~/.wine byte-identical and no registry.reg.
    const CliRun refused = s.run(cli, {"content", "swearing=on"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Contains(refused.err, "Steam (id 2400) runs this game, but its Wine prefix cannot be used (" + s.pfx +
                                        ": writable by others); nothing is written to another prefix"),
              "");
    EXPECT_EQ(zemtest::ReadAll(s.home + "/.wine/system.reg"), homeWine);
    EXPECT_FALSE(fs::exists(cli.configHome() + "/zem-setup/registry.reg"));
    const CliRun after = s.run(cli, {"show"});
    EXPECT_EQ(Contains(after.out, "wine-prefix = none\n"), "");
    // After the refusal, show lists the prefix under ignored with its reason and reports no
    // prefix.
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
    // A second broken manifest, app 11, so ignored must hold two entries in one array, app 10
    // first.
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
    // Only the first two bytes are set here, unlike the full PE header of the dry-run test.
    std::string pe(0x100, '\0');
    pe.replace(0, 2, "MZ");
    zemtest::WriteAll(s.game + "/quel.exe", pe);
    const std::string bin = s.home + "/bin";
    // The fake steam in front of PATH is what the start command names, as bin/steam.
    const PathInFront path(FakeProgram(bin, "steam"));
    // The arguments the start builds for --map harbor-dusk, expected alike in the Steam and the
    // direct start.
    const std::string args = "+set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1 +set gl_mode 3 "
                             "+set u_gl_mode 3 +map harbor-dusk";

    const CliRun through = s.run(cli, {"start", "--dry-run", "--map", "harbor-dusk"});
    ASSERT_EQ(through.status, 0) << through.err;
    // Through Steam, the game is named by -applaunch 2400, the id from its app manifest, followed
    // by the game's arguments.
    EXPECT_EQ(through.out, "cd " + s.game + " && " + bin + "/steam -applaunch 2400 " + args + "\n");
    const CliRun described = s.run(cli, {"wine"});
    EXPECT_EQ(Contains(described.out, "\nstart-through = Steam\n"), "");
    EXPECT_EQ(Contains(described.out, "\nsummary-registry = Registry: Steam \u00B7 "), "");
    EXPECT_EQ(Contains(described.out, " \u00B7 prefix " + s.pfx + "\n"), "");
    EXPECT_EQ(Contains(described.out, "\nsummary-start = Start: through Steam\n"), "");

    // After start=direct, the same start uses Proton's wine with the Steam prefix as WINEPREFIX.
    ASSERT_EQ(s.run(cli, {"wine", "start=direct"}).status, 0);
    const CliRun direct = s.run(cli, {"start", "--dry-run", "--map", "harbor-dusk"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(direct.out, "cd " + s.game + " && WINEPREFIX=" + s.pfx + " '" + s.wine + "' " + s.game + "/quel.exe " +
                              args + "\n");
    EXPECT_EQ(Contains(s.run(cli, {"wine"}).out, "\nsummary-start = Start: directly with "), "");
}

} // namespace

namespace {

// Quellmark added to Steam as a non-Steam game (app id 2400): a start goes
// through Steam's own shortcut, which passes no arguments (and says so);
// a test map, which needs its "+map", starts directly with the build the
// next start uses.
TEST(CliWine, NonSteamGameStartsThroughItsShortcutAndATestMapDirectly)
{
    using namespace std::string_literals;
    CliInstall cli;
    const SteamGame s(cli);
    // Both manifests are removed, so Steam knows the game only through the shortcut in userdata.
    fs::remove(s.steam + "/steamapps/appmanifest_2400.acf");
    fs::remove(s.manifest);
    // One binary shortcut entry for the game's quel.exe, with its folder as StartDir; the file
    // written below wraps it in a shortcuts list and closing bytes.
    const std::string entry = "\x00"s + "0\x00"s + "\x02" "appid\x00"s + std::string("\x60\x09\x00\x00", 4) +
                              "\x01" "AppName\x00Quellmark\x00"s + "\x01" "Exe\x00\""s + s.game + "/quel.exe\"\x00"s +
                              "\x01" "StartDir\x00\""s + s.game + "\"\x00"s + "\x08"s;
    fs::create_directories(s.steam + "/userdata/12345/config");
    zemtest::WriteAll(s.steam + "/userdata/12345/config/shortcuts.vdf", "\x00shortcuts\x00"s + entry + "\x08\x08"s);
    std::string pe(0x100, '\0');
    pe.replace(0, 2, "MZ");
    zemtest::WriteAll(s.game + "/quel.exe", pe);
    const std::string bin = s.home + "/bin";
    const PathInFront path(FakeProgram(bin, "steam"));

    const CliRun through = s.run(cli, {"start", "--dry-run"});
    ASSERT_EQ(through.status, 0) << through.err;
    // 2400 << 32 | 0x02000000
    EXPECT_EQ(through.out, "cd " + s.game + " && " + bin + "/steam steam://rungameid/10307955064832\n");
    // The warning goes to stderr, since this start cannot pass the game's arguments.
    EXPECT_EQ(Contains(through.err, "passes the game no arguments; its settings reach it through its files"), "");
    const CliRun described = s.run(cli, {"wine"});
    EXPECT_EQ(Contains(described.out, "\nstart-through = Steam (non-Steam game)\n"), "");

    // The player has switched the game to GE-Proton since it last ran: the
    // test map starts with that, and both builds are shown.
    const std::string tool = s.steam + "/compatibilitytools.d/GE-Proton9-20";
    // A GE-Proton build in compatibilitytools.d with its own wine and a compatibilitytool.vdf
    // naming it GE-Proton 9-20.
    fs::create_directories(tool + "/files/bin");
    zemtest::WriteAll(tool + "/files/bin/wine", "#!/bin/sh\nexit 0\n");
    ::chmod((tool + "/files/bin/wine").c_str(), 0755);
    zemtest::WriteAll(tool + "/compatibilitytool.vdf",
                      "\"compatibilitytools\"\n{\n\"compat_tools\"\n{\n\"GE-Proton9-20\"\n{\n\"install_path\" \".\"\n"
                      "\"display_name\" \"GE-Proton 9-20\"\n}\n}\n}\n");
    fs::create_directories(s.steam + "/config");
    // config.vdf maps the app to GE-Proton9-20, the tool folder's name, so that build is the one
    // the next start uses.
    zemtest::WriteAll(s.steam + "/config/config.vdf",
                      "\"InstallConfigStore\"\n{\n\"Software\"\n{\n\"Valve\"\n{\n\"Steam\"\n{\n\"CompatToolMapping\"\n{\n"
                      "\"2400\"\n{\n\"name\" \"GE-Proton9-20\"\n}\n}\n}\n}\n}\n}\n");
    const CliRun shown = s.run(cli, {"show"});
    EXPECT_EQ(Contains(shown.out, "\nwine = " + tool + "/files/bin/wine\n"), "");
    // The prefix's own record still names Proton 9.0, so show gives both the build the next start
    // uses and the one that last ran.
    EXPECT_EQ(Contains(shown.out, "\nwine-build = GE-Proton 9-20\nwine-build-running = Proton 9.0 (" + s.wine + ")\n"),
              "");

    const CliRun map = s.run(cli, {"start", "--dry-run", "--map", "harbor-dusk"});
    ASSERT_EQ(map.status, 0) << map.err;
    EXPECT_EQ(map.out, "cd " + s.game + " && WINEPREFIX=" + s.pfx + " " + tool + "/files/bin/wine " + s.game +
                           "/quel.exe +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1 "
                           "+set gl_mode 3 +set u_gl_mode 3 +map harbor-dusk\n");
    // With --map the start is direct, so no note about unpassed arguments appears.
    EXPECT_EQ(map.err, "");
}

// A file with its folders.
void Write(const std::string& path, const std::string& text)
{
    // Creates every missing parent folder first, so callers can write deep paths in one step.
    fs::create_directories(fs::path(path).parent_path());
    zemtest::WriteAll(path, text);
}

void Program(const std::string& path)
{
    // An executable no-op shell script, enough for a program to exist at that path.
    Write(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
}

// A Lutris game on Lutris' default Wine version, GE-Proton through umu: the
// start goes through Lutris by the game's number and says that Lutris
// passes no arguments; a test map starts directly through umu in the
// game's prefix.
TEST(CliWine, LutrisGameStartsThroughLutrisAndATestMapThroughUmu)
{
    CliInstall cli;
    // Canonical, since the paths the tool finds and prints are compared as text.
    const std::string home = fs::canonical(cli.configHome()).string();
    const std::string app = cli.appDir();
    std::string pe(0x100, '\0');
    pe.replace(0, 2, "MZ");
    zemtest::WriteAll(app + "/quel.exe", pe);
    const std::string prefix = home + "/Games/quellmark-prefix";
    fs::create_directories(prefix + "/drive_c");
    zemtest::WriteAll(prefix + "/system.reg", kHive);
    // XDG_CONFIG_HOME is the home here, so Lutris' settings are in ~/lutris.
    Write(home + "/lutris/games/quellmark-1700000000.yml",
                      "game:\n  exe: " + app + "/quel.exe\n  prefix: " + prefix + "\nwine:\n  version: ge-proton\n");
    fs::create_directories(home + "/.local/share/lutris");
    sqlite3* db = nullptr;
    // Lutris' game database holds one installed wine game, id 7 and slug quellmark, whose
    // directory is the install and whose configpath names the yml above.
    ASSERT_EQ(sqlite3_open((home + "/.local/share/lutris/pga.db").c_str(), &db), SQLITE_OK);
    const std::string sql = "CREATE TABLE games (id INTEGER PRIMARY KEY, slug TEXT, runner TEXT, directory TEXT, "
                            "installed INTEGER, configpath TEXT, lastplayed INTEGER);"
                            "INSERT INTO games VALUES (7, 'quellmark', 'wine', '" + app +
                            "', 1, 'quellmark-1700000000', 0);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // A GE-Proton build with proton and wine in Steam's compatibilitytools.d; show expects its
    // wine as the wine in use.
    const std::string build = home + "/.local/share/Steam/compatibilitytools.d/GE-Proton9-20";
    Program(build + "/proton");
    Program(build + "/files/bin/wine");
    const std::string bin = home + "/bin";
    Program(bin + "/lutris");
    Program(bin + "/umu-run");
    // lutris and umu-run must be found through PATH for these starts.
    const PathInFront path(bin);

    const CliRun shown = cli.run({"show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(Contains(shown.out, "\nwine-prefix = " + prefix + "\n"), "");
    EXPECT_EQ(Contains(shown.out, "\nwine = " + build + "/files/bin/wine\n"), "");
    EXPECT_EQ(Contains(shown.out, "\nlauncher = Lutris\nlauncher-id = quellmark\n"), "");

    const CliRun through = cli.run({"start", "--dry-run"});
    ASSERT_EQ(through.status, 0) << through.err;
    EXPECT_EQ(through.out.rfind("cd ", 0), 0u) << through.out;
    // Lutris starts the game by its database id, 7, while launcher-id shows the slug.
    EXPECT_EQ(Contains(through.out, " && " + bin + "/lutris lutris:rungameid/7\n"), "");
    EXPECT_EQ(Contains(through.err, "Lutris passes the game no arguments; its settings reach it through its files"),
              "");

    const CliRun map = cli.run({"start", "--dry-run", "--map", "harbor-dusk"});
    ASSERT_EQ(map.status, 0) << map.err;
    // The test map goes through umu-run with the game's prefix, and PROTONPATH names the build.
    EXPECT_EQ(Contains(map.out, " && WINEPREFIX=" + prefix + " PROTONPATH=GE-Proton GAMEID=umu-default " + bin + "/umu-run "), "");
    EXPECT_EQ(Contains(map.out, "/quel.exe +set gl_driver opengl32 +set vid_fullscreen 1 +set u_vid_fullscreen 1 "
                                "+set gl_mode 3 +set u_gl_mode 3 +map harbor-dusk\n"),
              "");
    EXPECT_EQ(map.err, "");
}

// Played through Steam once and through Heroic since (and the other way
// round): the most recent play decides, and show and the window's line name
// the other launcher with what choosing it takes.
TEST(CliWine, TwoLaunchersTheRecentOneWinsAndTheOtherIsNamed)
{
    CliInstall cli;
    const SteamGame s(cli);
    // Heroic's side: a prefix, a Wine-GE wine, a GOG install record pointing at the Steam game
    // folder, a game config naming both, and a last-played time.
    const std::string heroicPfx = s.home + "/Games/Heroic/Prefixes/default/Quellmark";
    fs::create_directories(heroicPfx + "/drive_c");
    zemtest::WriteAll(heroicPfx + "/system.reg", kHive);
    const std::string heroicWine = s.home + "/heroic/tools/wine/Wine-GE-8-26/bin/wine";
    Program(heroicWine);
    Write(s.home + "/heroic/gog_store/installed.json",
                      R"({"installed": [{"appName": "1207658924", "install_path": ")" + s.game + R"("}]})");
    Write(s.home + "/heroic/GamesConfig/1207658924.json",
                      R"({"1207658924": {"winePrefix": ")" + heroicPfx + R"(", "wineVersion": {"bin": ")" +
                          heroicWine + R"(", "name": "Wine - Wine-GE-8-26", "type": "wine"}}})");
    Write(s.home + "/heroic/store/timestamp.json",
                      R"({"1207658924": {"lastPlayed": "2025-03-01T18:04:05.123Z"}})");
    // Rewrites the 2400 manifest with only LastPlayed varying, so the two runs differ in that
    // value alone.
    auto manifest = [&](const char* lastPlayed) {
        zemtest::WriteAll(s.steam + "/steamapps/appmanifest_2400.acf",
                          "\"AppState\"\n{\n\t\"appid\"\t\t\"2400\"\n\t\"StateFlags\"\t\t\"4\"\n"
                          "\t\"installdir\"\t\t\"Quellmark\"\n\t\"LastPlayed\"\t\t\"" + std::string(lastPlayed) +
                              "\"\n}\n");
    };

    // This LastPlayed is earlier than Heroic's lastPlayed, so Heroic becomes the launcher and
    // Steam becomes launcher-other.
    manifest("1700000000");
    const CliRun heroic = s.run(cli, {"show"});
    ASSERT_EQ(heroic.status, 0) << heroic.err;
    EXPECT_EQ(Contains(heroic.out, "\nwine-prefix = " + heroicPfx + "\n"), "");
    EXPECT_EQ(Contains(heroic.out, "\nlauncher = Heroic\nlauncher-id = 1207658924\n"), "");
    EXPECT_EQ(Contains(heroic.out, "\nlauncher-other = Steam (id 2400): prefix " + s.pfx + ", wine " + s.wine + "\n"),
              "");
    EXPECT_EQ(Contains(s.run(cli, {"wine"}).out, " \u00B7 also in Steam\n"), "");
    const CliRun json = s.run(cli, {"show", "--json"});
    std::string duplicate;
    const nlohmann::ordered_json shown = zemtest::ParseCliJson(json.out, duplicate);
    EXPECT_EQ(duplicate, "");
    // In JSON the other launcher is an array of objects, each carrying its last-played value as a
    // number.
    const nlohmann::ordered_json other = {
        {"launcher", "Steam"}, {"id", "2400"}, {"prefix", s.pfx}, {"wine", s.wine}, {"last-played", 1700000000}};
    EXPECT_EQ(shown.value("launcher-other", nlohmann::ordered_json()), nlohmann::ordered_json::array({other}))
        << json.out;

    // This value is later than Heroic's, so Steam wins and Heroic is named as the other.
    manifest("1800000000");
    const CliRun steam = s.run(cli, {"show"});
    ASSERT_EQ(steam.status, 0) << steam.err;
    EXPECT_EQ(Contains(steam.out, "\nwine-prefix = " + s.pfx + "\n"), "");
    EXPECT_EQ(Contains(steam.out, "\nlauncher = Steam\nlauncher-id = 2400\n"), "");
    EXPECT_EQ(Contains(steam.out, "\nlauncher-other = Heroic (id 1207658924): prefix " + heroicPfx + ", wine " +
                                      heroicWine + "\n"),
              "");
}

} // namespace

namespace {

// A pipe in place of the game's app manifest (as another user may leave in
// a shared library): every command returns at once and names it; with the
// app id unknown there is no start through Steam, and nothing is saved in
// another prefix.
TEST(CliWine, PipeAsTheGamesManifestIsNamedNeverWaitedOn)
{
    CliInstall cli;
    const SteamGame s(cli);
    std::string pe(0x100, '\0');
    pe.replace(0, 2, "MZ");
    zemtest::WriteAll(s.game + "/quel.exe", pe);
    const std::string manifest = s.steam + "/steamapps/appmanifest_2400.acf";
    fs::remove(manifest);
    // A FIFO at the manifest's path. Opening it for reading blocks until a writer appears, and the
    // tool must not wait on it.
    ASSERT_EQ(::mkfifo(manifest.c_str(), 0666), 0);
    const std::string bin = s.home + "/bin";
    const PathInFront path(FakeProgram(bin, "steam"));
    // Ended after 20 s (status 124) should a read wait on the pipe.
    const auto run = [&](std::vector<std::string> args) {
        // timeout gets the limit and the CLI binary, then --dir and the command.
        args.insert(args.begin(), {"20", ZEM_CLI_BIN, "--dir", s.game});
        return zemtest::RunCli(args, cli.configHome(), "/usr/bin/timeout");
    };

    const CliRun shown = run({"show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The FIFO is reported as not a regular file; with no app id, the Steam prefix is not found.
    EXPECT_EQ(Contains(shown.out, "ignored = " + manifest + ": unreadable: not a regular file\n"), "");
    EXPECT_EQ(Contains(shown.out, "wine-prefix = none\n"), "");

    const CliRun start = run({"start", "--dry-run"});
    EXPECT_EQ(start.status, 1) << start.out;
    // No -applaunch line can be built without the app id, so the start fails instead of printing
    // one.
    EXPECT_EQ(start.out.find("-applaunch"), std::string::npos) << start.out;
    EXPECT_EQ(Contains(start.err, "Steam runs this game, but its Wine prefix cannot be used"), "");
    EXPECT_EQ(Contains(start.err, manifest + ": unreadable: not a regular file"), "");

    const std::string homeWine = zemtest::ReadAll(s.home + "/.wine/system.reg");
    const CliRun saved = run({"content", "swearing=off"});
    EXPECT_EQ(saved.status, 1) << saved.out;
    // Neither ~/.wine nor the tool's own file may get the value while the Steam prefix is unknown.
    EXPECT_EQ(saved.out.find("saved"), std::string::npos) << saved.out;
    EXPECT_EQ(zemtest::ReadAll(s.home + "/.wine/system.reg"), homeWine);
    EXPECT_FALSE(fs::exists(cli.configHome() + "/zem-setup/registry.reg"));
}

} // namespace
