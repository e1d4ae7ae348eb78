// Rules that hold across all commands: letter case does not matter in command
// words and values, and every failure line carries the program's name and
// says what failed, never what a window would do.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "cli_runner.h"
#include "platform/app.h"

namespace {

using zemtest::CliInstall;
using zemtest::CliRun;

// Replaces left to right and resumes after the inserted text, so a "to" that contains "from" is
// not replaced again: ReplaceAll("aa", "a", "ab") gives "aba" with at 2, then "abab" with at 4,
// and stops. An empty "from" returns the text unchanged.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Every ordinary file below dir with its bytes (a switch may leave empty
// folders behind).
std::map<std::string, std::string> FilesBelow(const std::string& dir)
{
    // Keyed by relative path and sorted, so listings from two runs can be compared with ==.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).string()] = zemtest::ReadAll(e.path().string());
    return files;
}

// Each argument followed by a space, trailing one included; only used to build readable test
// names.
std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args)
        text += a + " ";
    return text;
}

// A command in other letter cases and the lower-case form it must behave exactly like.
struct CaseRow {
    std::vector<std::string> mixed;
    std::vector<std::string> lower;
};

class CliLetterCase : public testing::TestWithParam<CaseRow> {};

// The same command in other letter cases does exactly what the lower-case
// one does: same status, same output, same files afterwards.
TEST_P(CliLetterCase, AnyCaseDoesWhatLowerCaseDoes)
{
    const CaseRow& c = GetParam();
    // Two separate demo installations, so neither run sees the other's changes.
    CliInstall mixed(zemtest::TempInstall::Layout::Demo);
    CliInstall lower(zemtest::TempInstall::Layout::Demo);
    const CliRun m = mixed.run(c.mixed);
    const CliRun l = lower.run(c.lower);
    // The lower-case form must itself succeed, or an equal failure in both runs would prove
    // nothing.
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(m.status, l.status) << m.err;
    // Each installation has its own registry file, which show names.
    EXPECT_EQ(ReplaceAll(ReplaceAll(m.out, mixed.appDir(), "DIR"), mixed.configHome(), "HOME"),
              ReplaceAll(ReplaceAll(l.out, lower.appDir(), "DIR"), lower.configHome(), "HOME"));
    // stderr is compared without replacing paths, so neither run may put its own folder into it.
    EXPECT_EQ(m.err, l.err);
    // The switch's listing names files by their full path.
    EXPECT_EQ(ReplaceAll(mixed.snapshot(), mixed.appDir(), "DIR"), ReplaceAll(lower.snapshot(), lower.appDir(), "DIR"));
}

// The rows cover command words, setting names and values, a resolution with its parenthesised
// label, and a map with its ending in other cases; options stay lower-case here because --JSON is
// an error.
const CaseRow kCaseRows[] = {
    {{"SHOW"}, {"show"}},
    {{"Show", "--json"}, {"show", "--json"}},
    {{"set", "Driver=OpenGL", "FULLSCREEN=Off", "Resolution=1024X768", "Sound-3D=EAX", "Debug=ON"},
     {"set", "driver=opengl", "fullscreen=off", "resolution=1024x768", "sound-3d=eax", "debug=on"}},
    {{"SET", "resolution=1280x960 (HIGHRES)"}, {"set", "resolution=1280x960"}},
    {{"defaults", "VIDEO"}, {"defaults", "video"}},
    {{"Defaults", "Audio"}, {"defaults", "audio"}},
    {{"LANGUAGE", "German"}, {"language", "german"}},
    {{"Language"}, {"language"}},
    {{"content", "Script=ON", "SWEARING=Off"}, {"content", "script=on", "swearing=off"}},
    {{"START", "--map", "ABBEY-RUINS", "--dry-run"}, {"start", "--map", "abbey-ruins", "--dry-run"}},
    {{"start", "--map", "Abbey-Ruins.BSP", "--dry-run"}, {"start", "--map", "abbey-ruins", "--dry-run"}},
    {{"MAPS"}, {"maps"}},
    {{"Help", "SET"}, {"help", "set"}},
};
// Test names come from the row index and the mixed-case words.
INSTANTIATE_TEST_SUITE_P(Rows, CliLetterCase, testing::ValuesIn(kCaseRows),
                         [](const auto& row) { return zemtest::CaseName(row.index, Joined(row.param.mixed)); });

// How each message case spoils or holds the installation before the run.
enum class Prep { None, NoGame, NoIni, NoGameNoIni, DefaultCfgFolder, DefaultCfgFolderGerman, NoPack, Held };

struct MessageCase {
    const char* name;
    Prep prep;
    std::vector<std::string> args;
    int status;
    const char* out; // exact stdout
    const char* err; // exact stderr; DIR stands for the installation folder
};

class CliMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(CliMessages, OnePrefixOnEveryErrorLineAndNoWindowTalk)
{
    const MessageCase& c = GetParam();
    CliInstall cli(zemtest::TempInstall::Layout::Demo);
    auto& inst = cli.inst();
    // Sets the interface language in the setup ini to German; 16 is the length of
    // "Language=English", so exactly that text is replaced.
    const auto germanInterface = [&] {
        std::string ini = inst.read("ZEM Setup.ini");
        ini.replace(ini.find("Language=English"), 16, "Language=German");
        inst.write("ZEM Setup.ini", ini);
    };
    switch (c.prep) {
    case Prep::None:
        break;
    case Prep::NoGame:
        inst.remove("quel.exe");
        break;
    case Prep::NoIni:
        inst.remove("ZEM Setup.ini");
        break;
    case Prep::NoGameNoIni:
        inst.remove("quel.exe");
        inst.remove("ZEM Setup.ini");
        break;
    case Prep::DefaultCfgFolderGerman:
        germanInterface();
        // The German case also turns default.cfg into a folder, through the case below.
        [[fallthrough]];
    case Prep::DefaultCfgFolder:
        // There but unreadable (a missing file gives defaults instead).
        inst.remove("queldata/configs/default.cfg");
        // A folder under the file's name gives the "folder, not a file" reason the expected text
        // names.
        std::filesystem::create_directory(inst.path("queldata/configs/default.cfg"));
        break;
    case Prep::NoPack:
        inst.remove("quelger/version.quel");
        break;
    case Prep::Held:
        // The test process holds the instance lock for the folder, so the run finds the
        // installation busy.
        ASSERT_TRUE(platform::AcquireInstanceLock(cli.appDir()));
        break;
    }
    // Taken before the run; a failing run must leave it unchanged.
    const std::string before = cli.snapshot();
    const CliRun run = cli.run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    // DIR in the expected text is replaced by this run's installation folder.
    EXPECT_EQ(run.err, ReplaceAll(c.err, "DIR", cli.appDir()));
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("zem-setup-cli: ", 0), 0u) << line;
    // Window wording, in English and German, must appear nowhere in stderr.
    for (const char* windowTalk : {"close", "beendet", "reinstall", "Please"})
        EXPECT_EQ(run.err.find(windowTalk), std::string::npos) << windowTalk;
    // Only failing runs are checked for leaving the files as they were.
    if (c.status != 0) {
        EXPECT_EQ(cli.snapshot(), before);
    }
}

// Status 2 marks usage errors, which add the --help hint line; status 1 marks failures on the
// installation. With both the game and the ini missing, the missing game is the one reported.
const MessageCase kMessageCases[] = {
    {"NotAFolder", Prep::None, {"--dir", "/nonexistent/zem-game", "show"}, 1, "",
     "zem-setup-cli: no folder /nonexistent/zem-game\n"},
    {"NoGame", Prep::NoGame, {"show"}, 1, "", "zem-setup-cli: no quel.exe in DIR\n"},
    {"NoIni", Prep::NoIni, {"set", "gamma=2.0"}, 1, "", "zem-setup-cli: no ZEM Setup.ini in DIR\n"},
    {"NeitherGameNorIni", Prep::NoGameNoIni, {"show"}, 1, "", "zem-setup-cli: no quel.exe in DIR\n"},
    {"SettingsUnreadable", Prep::DefaultCfgFolder, {"show"}, 1, "",
     "zem-setup-cli: The game settings could not be read.\n"
     "zem-setup-cli: File: DIR/queldata/configs/default.cfg\n"
     "zem-setup-cli: Reason: It is a folder, not a file.\n"},
    {"SettingsUnreadableGerman", Prep::DefaultCfgFolderGerman, {"set", "gamma=2.0"}, 1, "",
     "zem-setup-cli: Die Spieleinstellungen konnten nicht gelesen werden.\n"
     "zem-setup-cli: Datei: DIR/queldata/configs/default.cfg\n"
     "zem-setup-cli: Grund: Das ist ein Ordner, keine Datei.\n"},
    {"PackMissing", Prep::NoPack, {"language", "german"}, 1, "",
     "zem-setup-cli: The language pack for this language is not installed.\n"},
    {"Held", Prep::Held, {"defaults", "audio"}, 1, "",
     "zem-setup-cli: ZEM Setup is already working on DIR (its window or another zem-setup-cli); nothing was "
     "changed. Try again when it has finished.\n"},
    {"UnknownCommand", Prep::None, {"shoe"}, 2, "",
     "zem-setup-cli: unknown command \"shoe\"; the commands are show, set, defaults, language, content, start, "
     "maps, wine, steam-shortcut, help\nzem-setup-cli: Try 'zem-setup-cli --help'.\n"},
    {"HelpForUnknownCommand", Prep::None, {"help", "frob"}, 2, "",
     "zem-setup-cli: unknown command \"frob\"; the commands are show, set, defaults, language, content, start, "
     "maps, wine, steam-shortcut, help\nzem-setup-cli: Try 'zem-setup-cli --help'.\n"},
    {"BadValueNamesTheSetting", Prep::None, {"set", "GAMMA=9"}, 2, "",
     "zem-setup-cli: invalid value \"9\" for gamma; allowed is a number from 0.3 to 4.0 in steps of 0.1\n"
     "zem-setup-cli: Try 'zem-setup-cli --help'.\n"},
    {"TwiceInOtherCase", Prep::None, {"set", "gamma=2.0", "Gamma=2.1"}, 2, "",
     "zem-setup-cli: gamma is given more than once\nzem-setup-cli: Try 'zem-setup-cli --help'.\n"},
    {"ContentTwiceInOtherCase", Prep::None, {"content", "script=on", "SCRIPT=off"}, 2, "",
     "zem-setup-cli: script is given more than once\nzem-setup-cli: Try 'zem-setup-cli --help'.\n"},
    {"OptionsKeepTheirCase", Prep::None, {"show", "--JSON"}, 2, "",
     "zem-setup-cli: unknown option --JSON\nzem-setup-cli: Try 'zem-setup-cli --help'.\n"},
    {"EnglishWhenEnglish", Prep::None, {"language", "English"}, 0,
     "The game language is english already; nothing was changed.\n", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, CliMessages, testing::ValuesIn(kMessageCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CliLanguageAgain, GermanWhenGermanChangesNothingAndSaysSo)
{
    CliInstall cli(zemtest::TempInstall::Layout::Demo);
    ASSERT_EQ(cli.run({"language", "german"}).status, 0);
    const std::string before = cli.snapshot();
    // A different letter case than the first switch, which must still count as the same language.
    const CliRun again = cli.run({"language", "German"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "The game language is german already; nothing was changed.\n");
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(cli.snapshot(), before);
}

// A switch that was cut short before the version record was replaced leaves
// an English record with German files listed: English must still restore.
TEST(CliLanguageAgain, EnglishRestoresWhatACutShortSwitchLeft)
{
    CliInstall cli(zemtest::TempInstall::Layout::Demo);
    auto& inst = cli.inst();
    const std::string record = inst.read("queldata/version.quel");
    const auto baseFiles = FilesBelow(inst.path("queldata"));
    ASSERT_EQ(cli.run({"language", "german"}).status, 0);
    // Putting back the English record while the German files stay imitates a switch cut short
    // before the record step.
    inst.write("queldata/version.quel", record); // as if the record had not been reached yet
    // The language is reported from the record, so it reads english despite the German files.
    ASSERT_EQ(cli.run({"language"}).out, "english\n");
    const CliRun run = cli.run({"language", "english"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "The game language has been changed.\n");
    // Only the queldata tree is compared, so files at the top of the installation are not part of
    // this check.
    EXPECT_EQ(FilesBelow(inst.path("queldata")), baseFiles);
}

TEST(CliHelp, HelpForACommandIsItsPartOfTheWholeHelp)
{
    CliInstall cli;
    const std::string whole = cli.run({"--help"}).out;
    for (const char* command : {"show", "set", "defaults", "language", "content", "start", "maps", "help"}) {
        const CliRun run = cli.run({"help", command});
        EXPECT_EQ(run.status, 0) << command;
        // The help for a command must begin with the usage line that names it.
        EXPECT_EQ(run.out.rfind(std::string("Usage: zem-setup-cli [--dir PATH] ") + command, 0), 0u) << run.out;
        // Its synopsis is the one the overview shows.
        const std::string synopsis = run.out.substr(34, run.out.find('\n') - 34);
        // The whole help lists each synopsis on a line indented by two spaces.
        EXPECT_NE(whole.find("\n  " + synopsis), std::string::npos) << synopsis;
    }
    // The help for set lists the setting with its alias and its allowed values in aligned columns.
    EXPECT_NE(cli.run({"help", "set"}).out.find("sound-3d, 3d-sound          off, eax, a3d, automatic"),
              std::string::npos);
    // help without a command prints exactly what --help prints.
    EXPECT_EQ(cli.run({"help"}).out, whole);
}

} // namespace
