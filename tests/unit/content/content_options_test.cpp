/*
 * Tests the options that swap game files for alternatives inside a temporary demo installation.
 * The script swap keeps the game script under a marker name and puts the alternative in its place.
 * The list swap renames the game list with a suffix and copies the alternative in. Other tests
 * cover clearing file attributes and the "Swearing Off" registry value. Each test gets a fresh
 * install, a registry file redirected into a temporary folder, and a MessageScript that catches
 * message boxes so error reports can be counted. Tests also show that a swap killed at any step
 * can be completed either way, and that a repeated OK writes nothing.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "content/content_options.h"
#include "content/registry.h"
#include "platform/app.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/ui_hooks.h"
#include "support/message_script.h"
#include "support/temp_install.h"

namespace fs = std::filesystem;

namespace {

namespace opt = modContentOptions;

// Registry key under which the "Swearing Off" value is written and read.
const char* const kKey = "SOFTWARE\\Palimor Interactive\\Quellmark";

// Members are built in declaration order: the install and registry folder first, then the registry
// redirection that needs the folder's path.
class ContentOptions : public testing::Test {
protected:
    zemtest::TempInstall inst{zemtest::TempInstall::Layout::Demo};
    zemtest::TempDir regDir;
    // Keeps the registry file in use before the redirect so the destructor can put it back and
    // later tests see the usual registry.
    std::string previousRegistry = platform::SetRegistryFileForTests(regDir.path("registry.reg"));
    zemtest::MessageScript boxes;
    std::string app = inst.dir();

    // The four original contents are read before any swap, so later checks can tell which file
    // ended up under which name.
    const std::string gameScript = inst.read("queldata/gameflow/global77.ape");
    const std::string altScript = inst.read("queldata/gameflow/global77.ape.quel");
    const std::string gameList = inst.read("queldata/Save/Global/quelcin.lst");
    const std::string altList = inst.read("quelger/Additions/quelcin.lst");

    ~ContentOptions() override { platform::SetRegistryFileForTests(previousRegistry); }

    bool Has(const char* rel) const { return inst.exists(rel); }
};

// ---- script swap ----

TEST_F(ContentOptions, ScriptSwapOnAndOffForAnEnglishGame)
{
    // Switching on with an English game returns box 1: the game script is kept as the .fix marker
    // and the alternative is copied over the game's name.
    EXPECT_EQ(opt::ApplyScriptSwap(app, "English", true, 1), 1);
    EXPECT_EQ(inst.read("queldata/gameflow/global77.ape.fix"), gameScript);
    EXPECT_EQ(inst.read("queldata/gameflow/global77.ape"), altScript);
    EXPECT_EQ(inst.read("queldata/gameflow/global77.ape.quel"), altScript); // the alternative stays
    EXPECT_TRUE(opt::ScriptSwapOn(app));

    // Box 0 puts the game script back from the marker and removes the marker, returning 0.
    EXPECT_EQ(opt::ApplyScriptSwap(app, "English", true, 0), 0);
    EXPECT_EQ(inst.read("queldata/gameflow/global77.ape"), gameScript);
    EXPECT_FALSE(Has("queldata/gameflow/global77.ape.fix"));
    // A swap that succeeds both ways shows no message box.
    EXPECT_TRUE(boxes.boxes().empty());
}

// One row: installed language record, whether the English option is chosen, box before, swap on
// disk before, expected box returned and expected swap state after.
struct ScriptCase {
    const char* name;
    const char* installed;
    bool english;
    int box;
    bool swappedBefore;
    int boxAfter;
    bool swappedAfter;
};

// Rows show that only the exact text "English" allows a swap; any other language forces the box to
// 0 yet leaves an existing swap on disk. With the option off or the box greyed (2), the box comes
// back unchanged and no file moves.
const ScriptCase kScriptCases[] = {
    {"german game clears the box and keeps the files", "German", true, 1, false, 0, false},
    {"german game keeps an earlier swap", "German", true, 0, true, 0, true},
    {"missing record is not English", "", true, 1, false, 0, false},
    {"letter case counts", "english", true, 1, false, 0, false},
    {"another option selected: nothing", "English", false, 1, false, 1, false},
    {"another option selected keeps a swap", "English", false, 0, true, 0, true},
    {"box and disk agree on", "English", true, 1, true, 1, true},
    {"box and disk agree off", "English", true, 0, false, 0, false},
    {"greyed box changes nothing", "English", true, 2, true, 2, true},
    {"greyed box does not swap in", "English", true, 2, false, 2, false},
};

class ScriptSwap : public ContentOptions, public testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptSwap, DecidedByLanguageOptionAndBox)
{
    const ScriptCase& c = GetParam();
    // Starts from a real on state made by the same call, so "swappedBefore" matches what the code
    // would find on disk.
    if (c.swappedBefore) {
        ASSERT_EQ(opt::ApplyScriptSwap(app, "English", true, 1), 1);
    }
    const std::string before = zemtest::SnapshotTree(app);
    EXPECT_EQ(opt::ApplyScriptSwap(app, c.installed, c.english, c.box), c.boxAfter);
    EXPECT_EQ(opt::ScriptSwapOn(app), c.swappedAfter);
    // When the swap state should not change, the snapshot of the whole installation must match: no
    // file may be rewritten.
    if (c.swappedBefore == c.swappedAfter) {
        EXPECT_EQ(zemtest::SnapshotTree(app), before);
    }
}

// Test names may hold only letters, digits and underscores, so each other character becomes '_',
// e.g. "another option selected: nothing" becomes "another_option_selected__nothing".
INSTANTIATE_TEST_SUITE_P(Cases, ScriptSwap, testing::ValuesIn(kScriptCases), [](const auto& row) {
    std::string n = row.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// ---- list swap ----

TEST_F(ContentOptions, ListSwapFollowsTheBoxOnlyWhereDiskDisagrees)
{
    // On: the game list moves to the .quel name and the alternative is copied into its place.
    opt::ApplyListSwap(app, 1);
    EXPECT_EQ(inst.read("queldata/Save/Global/quelcin.lst"), altList);
    EXPECT_EQ(inst.read("queldata/Save/Global/quelcin.lst.quel"), gameList);
    EXPECT_TRUE(opt::ListSwapOn(app));

    const std::string on = zemtest::SnapshotTree(app);
    // Disk already agrees with box 1, so the second call must leave the tree exactly as it was.
    opt::ApplyListSwap(app, 1);
    EXPECT_EQ(zemtest::SnapshotTree(app), on);

    opt::ApplyListSwap(app, 2); // anything but 1 is off
    // Off renames the game list back and leaves no .quel file.
    EXPECT_EQ(inst.read("queldata/Save/Global/quelcin.lst"), gameList);
    EXPECT_FALSE(Has("queldata/Save/Global/quelcin.lst.quel"));
    EXPECT_TRUE(boxes.boxes().empty());
}

// ---- a swap never leaves the game without its file ----

TEST_F(ContentOptions, FailedCopyRenamesTheGameFileBack)
{
    // Without the quelger folder the alternative list is missing, so the copy fails after the game
    // list was renamed; the rename must be undone.
    fs::remove_all(inst.path("quelger"));
    opt::ApplyListSwap(app, 1);
    EXPECT_EQ(inst.read("queldata/Save/Global/quelcin.lst"), gameList);
    EXPECT_FALSE(opt::ListSwapOn(app));

    // With the alternative script gone, switching on fails and returns box 0, keeping the game
    // script in place.
    inst.remove("queldata/gameflow/global77.ape.quel");
    EXPECT_EQ(opt::ApplyScriptSwap(app, "English", true, 1), 0);
    EXPECT_EQ(inst.read("queldata/gameflow/global77.ape"), gameScript);
    EXPECT_FALSE(opt::ScriptSwapOn(app));

    // Each failed copy was reported by the shell's error box.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    // Both failures use the stop style of the error box.
    for (const auto& b : boxes.boxes())
        EXPECT_EQ(b.style, platform::MbStop);
}

// A read-only game file must become writable; a missing one is skipped rather than stopping the
// call.
TEST_F(ContentOptions, ClearSwapAttributesMakesTheGameFilesWritable)
{
    const std::string list = inst.path("queldata/Save/Global/quelcin.lst");
    ASSERT_EQ(::chmod(list.c_str(), 0444), 0);
    inst.remove("queldata/gameflow/global77.ape"); // a missing file is no obstacle
    opt::ClearSwapAttributes(app);
    struct stat st{};
    ASSERT_EQ(::stat(list.c_str(), &st), 0);
    // The owner's write bit shows the file was made writable again.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

// ---- OK twice ----

// Identity, times and mode of every file: a second OK must touch none of them.
std::map<std::string, std::string> FileStamps(const std::string& dir)
{
    // For each entry, a stamp made from inode, mode and the modification and status-change times
    // to the nanosecond; any write, rename, replacement or chmod changes one of them.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st{};
        ::lstat(e.path().c_str(), &st);
        out[e.path().string()] = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " +
                                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                                 " " + std::to_string(st.st_ctim.tv_sec) + "." +
                                 std::to_string(st.st_ctim.tv_nsec);
    }
    return out;
}

// The game script starts read-only, so the first OK has real work to do while the second should
// find nothing to change.
TEST_F(ContentOptions, SecondOkTouchesNoFile)
{
    ASSERT_EQ(::chmod(inst.path("queldata/gameflow/global77.ape").c_str(), 0444), 0);
    // One OK as the options dialog runs it: attributes, list swap, script swap, then the registry
    // value.
    auto ok = [&] {
        opt::ClearSwapAttributes(app);
        opt::ApplyListSwap(app, 1);
        EXPECT_EQ(opt::ApplyScriptSwap(app, "English", true, 1), 1);
        opt::WriteSwearingOff(1);
    };
    ok();
    ASSERT_TRUE(opt::ScriptSwapOn(app));
    ASSERT_TRUE(opt::ListSwapOn(app));
    const auto stamps = FileStamps(app);
    ok();
    // Equal stamps mean the second run left every file untouched; a chmod even to the same mode
    // would change the status time, so ClearSwapAttributes must leave already writable files
    // alone.
    EXPECT_EQ(FileStamps(app), stamps);
}

// ---- a swap cut short ----

const char* const kScript = "queldata/gameflow/global77.ape";
// Name under which the game script is kept while the swap is on.
const char* const kMarker = "queldata/gameflow/global77.ape.fix";
// A temporary file name of the kind a killed copy leaves beside the script; tests plant it and
// expect it gone after a completed swap.
const char* const kLeftover = "queldata/gameflow/.global77.ape.zemtmp-Ab12Cd";

// Fixture for interrupted swaps, run in a forked child and resumed in the parent.
class SwapCut : public ContentOptions {
protected:
    ~SwapCut() override
    {
        // Hard links are switched back on and the instance lock released, since the tests change
        // both and they outlive a single test.
        opt::testing::SetHardLinksAllowed(true);
        platform::ReleaseInstanceLock();
    }

    // The script swap off (the game's own file, a fresh one) or on.
    void Reset(bool on)
    {
        // Every iteration starts from the same state: marker gone and a fresh game script, then
        // the path cache is cleared because files changed outside the code under test.
        inst.remove(kMarker);
        inst.remove(kScript);
        inst.write(kScript, gameScript);
        platform::ClearPathCache();
        if (on) {
            ASSERT_EQ(opt::ApplyScriptSwap(app, "English", true, 1), 1);
        }
    }

    // Runs the swap to `box` in a child killed after its `step`th step.
    // false when the swap had fewer steps (the child ended by itself).
    bool CutAt(int box, int step, bool hardLinks)
    {
        // The child counts steps through the probe and kills itself with SIGKILL at the chosen
        // step, so nothing is cleaned up, as in a crash between two steps.
        const pid_t pid = ::fork();
        if (pid == 0) {
            opt::testing::SetHardLinksAllowed(hardLinks);
            int steps = 0;
            opt::testing::SetStepProbe([&] {
                if (++steps == step)
                    ::raise(SIGKILL);
            });
            // If the swap has fewer steps than `step`, it finishes and the child leaves with
            // _exit, skipping the test framework's exit handlers in the forked copy.
            opt::ApplyScriptSwap(app, "English", true, box);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        platform::ClearPathCache();
        // True only when the child was killed; e.g. switching on has two steps, so step 3 runs to
        // the end, returns false and ends the step loop.
        return WIFSIGNALED(status);
    }

    // The end state of a swap to `on`, with nothing left over.
    void ExpectSwapped(bool on, const std::string& what)
    {
        // On means the alternative under the game's name and the game script in the marker; off
        // means the game script back and no marker; in both the leftover must be gone.
        if (on) {
            EXPECT_EQ(inst.read(kScript), altScript) << what;
            EXPECT_EQ(inst.read(kMarker), gameScript) << what;
            EXPECT_EQ(opt::ScriptSwapState(app), opt::SwapState::On) << what;
        } else {
            EXPECT_EQ(inst.read(kScript), gameScript) << what;
            EXPECT_FALSE(Has(kMarker)) << what;
            EXPECT_EQ(opt::ScriptSwapState(app), opt::SwapState::Off) << what;
        }
        EXPECT_FALSE(Has(kLeftover)) << what;
    }
};

// Killed after every step of a swap either way, with and without hard links:
// the game's file is there and whole at once, and each direction asked for
// afterwards completes.
TEST_F(SwapCut, KilledAfterEachStepTheGameFileIsThereAndEitherDirectionCompletes)
{
    // Loops over hard links on and off, both directions and every step until the swap outruns the
    // probe; each cut is then repaired both ways.
    int cuts = 0;
    for (bool hardLinks : {true, false}) {
        for (bool fromOn : {false, true}) {
            for (int step = 1;; ++step) {
                bool cut = false;
                for (bool repairOn : {true, false}) {
                    opt::testing::SetHardLinksAllowed(hardLinks);
                    Reset(fromOn);
                    // Starting from on, the cut swap switches off (box 0); starting from off, it
                    // switches on (box 1).
                    cut = CutAt(fromOn ? 0 : 1, step, hardLinks);
                    // The child finished by itself, so there is no such step; the outer break then
                    // moves to the next direction.
                    if (!cut)
                        break;
                    const std::string what = std::string(fromOn ? "off" : "on") + " cut at step " +
                                             std::to_string(step) + (hardLinks ? "" : " without hard links") +
                                             ", then " + (repairOn ? "on" : "off");
                    ASSERT_TRUE(Has(kScript)) << what;
                    const std::string now = inst.read(kScript);
                    // Whatever step was cut, the game's name holds one whole file, never a partial
                    // one.
                    EXPECT_TRUE(now == gameScript || now == altScript) << what;
                    // The box shows on only when the alternative is in place.
                    EXPECT_EQ(opt::ScriptSwapOn(app), now == altScript && Has(kMarker)) << what;
                    bool ok = false;
                    // The optional flag reports whether every step succeeded.
                    EXPECT_EQ(opt::ApplyScriptSwap(app, "English", true, repairOn ? 1 : 0, &ok), repairOn ? 1 : 0);
                    EXPECT_TRUE(ok) << what;
                    ExpectSwapped(repairOn, what);
                    ++cuts;
                }
                if (!cut)
                    break;
            }
        }
    }
    // 2 hard-link settings times (2 steps on plus 1 step off) times 2 repairs gives 12 cuts.
    EXPECT_EQ(cuts, 2 * (2 + 1) * 2) << "two steps on, one step off";
    EXPECT_TRUE(boxes.boxes().empty());
}

// The states a cut can leave (or an older version left), built by hand,
// with a temporary file of a killed copy beside them: each counts as off,
// and on and off each complete it while the installation is locked.
TEST_F(SwapCut, EachHalfDoneStateIsCompletedEitherWay)
{
    // Each state is made from the fresh game script: the marker as a hard link to it, as a copy of
    // it, or the script renamed to the marker.
    const std::string game = inst.path(kScript), marker = inst.path(kMarker);
    const struct {
        const char* name;
        void (*make)(const std::string& game, const std::string& marker);
    } states[] = {
        {"marker a second name of the game's file",
         [](const std::string& g, const std::string& m) { fs::create_hard_link(g, m); }},
        {"marker a copy of the game's file", [](const std::string& g, const std::string& m) { fs::copy_file(g, m); }},
        {"marker without the game's file (older version)",
         [](const std::string& g, const std::string& m) { fs::rename(g, m); }},
    };
    // Held for the whole loop and released by the SwapCut destructor.
    ASSERT_TRUE(platform::AcquireInstanceLock(app));
    for (const auto& state : states) {
        for (bool on : {true, false}) {
            const std::string what = std::string(state.name) + ", then " + (on ? "on" : "off");
            Reset(false);
            state.make(game, marker);
            // A leftover is planted each time so ExpectSwapped can check the completing call
            // removes it.
            inst.write(kLeftover, "half");
            platform::ClearPathCache();
            EXPECT_EQ(opt::ScriptSwapState(app), opt::SwapState::Unfinished) << what;
            EXPECT_FALSE(opt::ScriptSwapOn(app)) << what;
            bool ok = false;
            EXPECT_EQ(opt::ApplyScriptSwap(app, "English", true, on ? 1 : 0, &ok), on ? 1 : 0) << what;
            EXPECT_TRUE(ok) << what;
            ExpectSwapped(on, what);
        }
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// A step that fails is shown with its file and reported to the caller; the
// game's file stays where it was.
TEST_F(SwapCut, AFailedStepIsReportedNeverDone)
{
    // Switching on from an older version's half-done state without the
    // alternative: nothing can complete it.
    fs::rename(inst.path(kScript), inst.path(kMarker));
    // With the script already renamed to the marker and the alternative removed, switching on
    // cannot find the file it must copy.
    inst.remove("queldata/gameflow/global77.ape.quel");
    platform::ClearPathCache();
    bool ok = true;
    // The call returns box 0, clears the flag, keeps the game script in the marker and shows one
    // stop box naming the missing alternative.
    EXPECT_EQ(opt::ApplyScriptSwap(app, "English", true, 1, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(inst.read(kMarker), gameScript);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, platform::MbStop);
    EXPECT_NE(boxes.boxes()[0].text.find("global77.ape.quel"), std::string::npos) << boxes.boxes()[0].text;

    // Switching off where a folder has taken the game file's name.
    fs::create_directories(inst.path(kScript) + "/inside");
    // A folder now sits at the game's name, so switching off cannot rename the marker back; the
    // marker keeps the game script and a second box is shown.
    platform::ClearPathCache();
    ok = true;
    EXPECT_EQ(opt::ApplyScriptSwap(app, "English", true, 0, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(inst.read(kMarker), gameScript);
    EXPECT_EQ(boxes.boxes().size(), 2u);

    // The list swap reports the same way.
    fs::remove_all(inst.path("quelger"));
    // The list swap reports failure through its return value and a third box, and the game list
    // stays under its own name with no .quel file.
    EXPECT_FALSE(opt::ApplyListSwap(app, 1));
    EXPECT_EQ(inst.read("queldata/Save/Global/quelcin.lst"), gameList);
    EXPECT_FALSE(Has("queldata/Save/Global/quelcin.lst.quel"));
    EXPECT_EQ(boxes.boxes().size(), 3u);
}

// ---- "Swearing Off" ----

TEST_F(ContentOptions, SwearingOffIsWrittenAsANumber)
{
    // Written as a four-byte number with the low byte first, so 1 is stored as bytes 1, 0, 0, 0.
    for (int v : {0, 1}) {
        opt::WriteSwearingOff(v);
        const auto got = platform::RegQueryValue(platform::HiveLocalMachine, kKey, "Swearing Off");
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->type, platform::RegDword);
        EXPECT_EQ(got->data, std::string({static_cast<char>(v), 0, 0, 0}));
        // Only 1 ticks the box after a write.
        EXPECT_EQ(opt::SwearingOffTicks(), v == 1);
    }
}

// Numbers tick only when equal to 1; text ticks only when, apart from blanks around it, it is
// exactly "1".
TEST_F(ContentOptions, OnlyTheNumberOneTicksTheBox)
{
    const struct {
        const char* name;
        modRegistry::RegValue stored;
        bool ticks;
    } cases[] = {
        {"number 1", modRegistry::RegValue(int32_t{1}), true},
        {"text 1", modRegistry::RegValue("1"), true},
        {"text 1 with blanks", modRegistry::RegValue(" 1 "), true},
        {"number 0", modRegistry::RegValue(int32_t{0}), false},
        {"number 2", modRegistry::RegValue(int32_t{2}), false},
        {"number -1", modRegistry::RegValue(int32_t{-1}), false},
        {"text yes", modRegistry::RegValue("yes"), false},
        {"text 1.0", modRegistry::RegValue("1.0"), false},
        {"empty text", modRegistry::RegValue(""), false},
    };
    // Before anything is written the value is missing, which does not tick the box.
    EXPECT_FALSE(opt::SwearingOffTicks()) << "missing key";
    for (const auto& c : cases) {
        if (c.stored.isNumber()) {
            modRegistry::RegWriteString(modRegistry::HKEY_LOCAL_MACHINE, kKey, "Swearing Off", c.stored);
        } else {
            // Stored as a text value whatever it reads as.
            const std::string text = std::get<std::string>(c.stored.value);
            // Text is stored raw as a string value with its terminating zero byte added, so it is
            // read back as text and not converted first.
            platform::RegSetValue(platform::HiveLocalMachine, kKey, "Swearing Off",
                                  {platform::RegSz, text + std::string(1, '\0')});
        }
        EXPECT_EQ(opt::SwearingOffTicks(), c.ticks) << c.name;
    }
}

} // namespace
