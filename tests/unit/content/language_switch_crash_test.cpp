#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "content/language_switch.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/temp_install.h"

namespace fs = std::filesystem;

// A switch or a restore killed at any moment, followed by a restore, must
// give back the base installation byte for byte with nothing left over.
namespace {

std::vector<std::string> Leftovers(const std::string& dataDir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dataDir)) {
        const std::string name = e.path().filename().string();
        if ((name.size() > 4 && platform::EqualsNoCase(name.substr(name.size() - 4), ".zem")) ||
            name == modLanguage::kSwitchTempName || name.find("zemtmp") != std::string::npos)
            out.push_back(e.path().string());
    }
    return out;
}

// A fresh folder in memory (tmpfs) where there is one: the many syncs of
// these runs then cost nothing, and kills behave the same as on a disk.
class ScratchDir {
public:
    ScratchDir()
    {
        const std::string top =
            fs::is_directory("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string();
        std::string pattern = top + "/zemcrash-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& dir() const { return dir_; }
    std::string path(std::string_view rel) const { return dir_ + "/" + std::string(rel); }

private:
    std::string dir_;
};

// A data folder of three levels and a pack over it: half of the pack's files
// replace data files (named in another letter case), the others are new.
void MakeInstallation(const ScratchDir& dir, unsigned seed)
{
    std::mt19937 rng(seed);
    const char* dataFolders[] = {"", "Text", "Text/Menus", "Text/Menus/Deep", "Maps", "Maps/Sub"};
    const char* packFolders[] = {"", "TEXT", "text/menus", "Text/MENUS/deep", "maps", "MAPS/sub"};
    auto content = [&](size_t size) {
        std::string s(size, '\0');
        for (char& c : s)
            c = static_cast<char>('a' + rng() % 26);
        return s;
    };
    for (size_t f = 0; f < std::size(dataFolders); ++f) {
        fs::create_directories(dir.path("queldata/") + dataFolders[f]);
        fs::create_directories(dir.path("quelger/") + packFolders[f]);
        for (int i = 0; i < 40; ++i) {
            const std::string dataName = "File" + std::to_string(i) + ".txt";
            const std::string packName = "file" + std::to_string(i) + ".TXT";
            const size_t size = rng() % 4 == 0 ? rng() % 100000 : rng() % 4000;
            if (i % 2 == 0 || i % 7 == 0)
                zemtest::WriteAll(dir.path("queldata/") + dataFolders[f] + "/" + dataName, content(size));
            if (i % 2 == 0 || i % 3 == 0)
                zemtest::WriteAll(dir.path("quelger/") + packFolders[f] + "/" + packName, content(size / 2 + 1));
        }
    }
    zemtest::WriteAll(dir.path("queldata/version.quel"), "[Version]\r\nLanguage=English\r\n");
    zemtest::WriteAll(dir.path("quelger/version.quel"), "[Version]\r\nLanguage=German\r\n");
    ::chmod(dir.path("queldata/Text/File0.txt").c_str(), 0444);
}

enum class Run { Apply, Restore };

// Runs the switch (or the restore) in a child, which dies by SIGKILL after
// `files` files, or at its `step`th step between a file's backup, listing
// line and copy, or, with both < 0, when the parent kills it after `delay`.
// Returns whether the child was killed before it finished.
bool RunAndKill(const std::string& app, Run run, int files, std::chrono::microseconds delay, int step = -1)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int steps = 0;
        modLanguage::testing::SetStepProbe([&steps, step] {
            if (++steps == step)
                ::raise(SIGKILL);
        });
        try {
            auto progress = [files](size_t done, size_t) {
                if (static_cast<int>(done) == files)
                    ::raise(SIGKILL);
            };
            if (run == Run::Apply)
                modLanguage::ApplyLanguagePack(app, "ger", progress);
            else
                modLanguage::RestoreBaseLanguage(app);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    if (files < 0 && step < 0) {
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "child failed with " << WEXITSTATUS(status);
    return WIFSIGNALED(status);
}

class SwitchCrash : public testing::Test {
protected:
    ScratchDir inst;
    std::string app = inst.dir();
    std::string data = inst.path("queldata");
    std::string base;
    size_t packFiles = 0;

    void SetUp() override
    {
        MakeInstallation(inst, 7);
        base = zemtest::SnapshotTree(data);
        for (const auto& e : fs::recursive_directory_iterator(inst.path("quelger")))
            packFiles += e.is_regular_file() ? 1 : 0;
    }

    // The restore after a crash: the base, nothing left over.
    void ExpectBaseAfterRestore(const std::string& what)
    {
        platform::ClearPathCache();
        modLanguage::RestoreBaseLanguage(app);
        EXPECT_EQ(zemtest::SnapshotTree(data), base) << what;
        EXPECT_EQ(Leftovers(data), std::vector<std::string>{}) << what;
    }

    std::chrono::microseconds TimeOneApply()
    {
        const auto t0 = std::chrono::steady_clock::now();
        modLanguage::ApplyLanguagePack(app, "ger");
        const auto t = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        modLanguage::RestoreBaseLanguage(app);
        return t;
    }
};

TEST_F(SwitchCrash, KilledAfterAnyNumberOfFiles)
{
    ASSERT_GT(packFiles, 100u);
    // From the base, and from a switched state (the restore runs first).
    for (bool switched : {false, true}) {
        for (size_t n = 1; n <= packFiles; n += packFiles / 16) {
            if (switched)
                modLanguage::ApplyLanguagePack(app, "ger");
            EXPECT_TRUE(RunAndKill(app, Run::Apply, static_cast<int>(n), {}))
                << "the switch finished before its file " << n;
            ExpectBaseAfterRestore("after " + std::to_string(n) + " files, switched before " + std::to_string(switched));
        }
    }
}

TEST_F(SwitchCrash, KilledBetweenTheStepsOfAFile)
{
    // The steps of a whole switch, counted in a run that is not killed.
    int total = 0;
    modLanguage::testing::SetStepProbe([&total] { ++total; });
    modLanguage::ApplyLanguagePack(app, "ger");
    modLanguage::testing::SetStepProbe(nullptr);
    modLanguage::RestoreBaseLanguage(app);
    ASSERT_GT(total, static_cast<int>(packFiles)) << "a step after the listing and after each file";
    // Files 0..2 of the pack's top folder have a counterpart or not in turn;
    // every step of the first files, a spread of later ones and the last.
    std::vector<int> steps;
    for (int s = 1; s <= 24; ++s)
        steps.push_back(s);
    for (int s = 30; s < total; s += 23)
        steps.push_back(s);
    steps.push_back(total);
    for (int s : steps) {
        EXPECT_TRUE(RunAndKill(app, Run::Apply, -1, {}, s)) << "the switch ended before its step " << s;
        ExpectBaseAfterRestore("at step " + std::to_string(s));
        if (HasFailure())
            return;
    }
}

TEST_F(SwitchCrash, KilledAtRandomMomentsOfASwitchAndOfARestore)
{
    const auto full = TimeOneApply();
    std::mt19937 rng(42);
    std::uniform_int_distribution<long> at(0, full.count());
    int killed = 0;
    for (int i = 0; i < 40; ++i) {
        const std::chrono::microseconds delay(at(rng));
        // Every other switch starts from a switched state, so the kill may
        // also land in the restore that runs first.
        if (i % 2 == 1) {
            modLanguage::ApplyLanguagePack(app, "ger");
        }
        killed += RunAndKill(app, Run::Apply, -1, delay);
        ExpectBaseAfterRestore("switch killed after " + std::to_string(delay.count()) + " us");
        if (HasFailure())
            return;
    }
    for (int i = 0; i < 20; ++i) {
        modLanguage::ApplyLanguagePack(app, "ger");
        const std::chrono::microseconds delay(at(rng) / 3);
        killed += RunAndKill(app, Run::Restore, -1, delay);
        ExpectBaseAfterRestore("restore killed after " + std::to_string(delay.count()) + " us");
        if (HasFailure())
            return;
    }
    // Most runs must really have been cut off, or the test proves little.
    EXPECT_GT(killed, 30) << "full switch takes " << full.count() << " us";
}

// The states a kill can leave inside one file's steps, built by hand: the
// listing (with the backup's record) is written before the first change.
TEST_F(SwitchCrash, EachStepOfOneFileIsUndone)
{
    const std::string target = data + "/Text/File2.txt";
    const std::string temp = data + "/Text/" + modLanguage::kSwitchTempName;
    const std::string header = "*zem listing 2\r\n";
    const std::string line = app + "\\queldata\\TEXT\\file2.TXT";
    const std::string record = "*backup\t" + line + "\tFile2.txt\tFile2.txt.zem\r\n";
    const std::string replaced = header + record + line + "\r\n";
    const std::string newFile = header + app + "\\queldata\\TEXT\\file3.TXT\r\n";
    const std::string halfNew = data + "/Text/file3.TXT";
    const struct {
        const char* name;
        std::string listing;
        bool movedAside;
        const std::string* halfWritten;
        bool linkBackup; // as earlier versions made backups
        bool strayTemp;
    } cases[] = {
        {"listed, nothing done yet", replaced, false, nullptr, false, false},
        {"moved aside, not yet written", replaced, true, nullptr, false, false},
        {"moved aside, half written", replaced, true, &target, false, false},
        {"new file listed, half written", newFile, false, &halfNew, false, false},
        // A line cut off while the listing was written is no file the
        // switch wrote, even where what was written names a base file.
        {"torn last line", header + line, false, nullptr, false, false},
        {"earlier version, killed while replacing", line + "\r\n", false, nullptr, true, true},
    };
    for (const auto& c : cases) {
        zemtest::WriteAll(inst.path("filelist.quel"), c.listing);
        if (c.movedAside)
            fs::rename(target, target + ".zem");
        if (c.halfWritten)
            zemtest::WriteAll(*c.halfWritten, "half");
        if (c.linkBackup) {
            ASSERT_EQ(::link(target.c_str(), (target + ".zem").c_str()), 0);
        }
        if (c.strayTemp)
            zemtest::WriteAll(temp, "half");
        ExpectBaseAfterRestore(c.name);
        EXPECT_EQ(zemtest::ReadAll(inst.path("filelist.quel")), "") << c.name;
    }
}

} // namespace
