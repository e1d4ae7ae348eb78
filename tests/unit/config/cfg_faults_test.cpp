// Faults from outside: no space left for the new file, a folder the tool may
// not write, a process killed in the middle of a save. Each runs the writer in
// a forked child and checks the file from the parent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "config/cfg_file.h"
#include "config/game_settings.h"
#include "platform/error.h"
#include "support/temp_install.h"

using namespace modZEM_Setup_Main;

namespace {

constexpr const char* kKey = "set u_gl_gamma";

std::string LargeSettings(int lines, const std::string& gamma) {
    std::string bytes = "// Quellmark user settings\r\n";
    bytes += std::string(kKey) + " \"" + gamma + "\"\r\n";
    for (int i = 0; i < lines; ++i)
        bytes += "bind key" + std::to_string(i) + " \"+action_" + std::to_string(i * 7) + "\"\r\n";
    return bytes;
}

// Runs body in a child process and returns its exit status (-signal if killed).
template <typename Body> int RunInChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = body();
        } catch (...) {
            rc = 98;
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// 0 when the write threw zem::Error with the expected code.
int WriteExpectingError(const std::string& file, const std::string& value, int expectedCode) {
    try {
        WriteCfgSetting(file, kKey, value, false);
        return 1;
    } catch (const zem::Error& e) {
        return e.code() == expectedCode ? 0 : 2;
    }
}

int CountTemporaryFiles(const std::string& dir) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find("zemtmp") != std::string::npos)
            ++n;
    return n;
}

void RemoveTemporaryFiles(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find("zemtmp") != std::string::npos)
            std::filesystem::remove(entry.path());
}

TEST(CfgFaults, FileSizeLimitDuringWriteKeepsTheOldFile) {
    zemtest::TempDir tmp;
    const std::string file = tmp.path("Settings.cfg");
    zemtest::WriteAll(file, LargeSettings(8000, "1.0")); // ~300 KB
    const std::string before = zemtest::SnapshotTree(tmp.dir());

    const int rc = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN); // get EFBIG from write() instead of the signal
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 50;
        return WriteExpectingError(file, "1.3", EFBIG);
    });
    EXPECT_EQ(rc, 0) << "1: write reported success, 2: other error code";
    EXPECT_EQ(zemtest::SnapshotTree(tmp.dir()), before) << "old file intact, no temporary file left";
}

TEST(CfgFaults, ReadOnlyFolderAndUnreadableFileAreErrors) {
    zemtest::TempDir tmp;
    const std::string file = tmp.path("Settings.cfg");
    zemtest::WriteAll(file, LargeSettings(10, "1.0"));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(tmp.dir().c_str(), 0555), 0);
    const std::string before = zemtest::SnapshotTree(tmp.dir());

    // Folder permissions do not bind root, so a root run drops to "nobody".
    const auto dropRoot = [] {
        return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
    };
    int rc = RunInChild([&] { return dropRoot() ? WriteExpectingError(file, "1.3", EACCES) : 50; });
    EXPECT_EQ(rc, 0) << "write into a read-only folder";

    ASSERT_EQ(::chmod(tmp.dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0200), 0); // writable, not readable
    rc = RunInChild([&] {
        if (!dropRoot())
            return 50;
        try {
            ReadCfgSetting(file, kKey, false);
            return 1;
        } catch (const zem::Error& e) {
            if (e.code() != EACCES)
                return 2;
        }
        // The writer must not replace a file it could not read.
        return WriteExpectingError(file, "1.3", EACCES) == 0 ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);

    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(tmp.dir().c_str(), 0700), 0);
    EXPECT_EQ(zemtest::SnapshotTree(tmp.dir()), before);
}

TEST(CfgFaults, KillDuringSaveLeavesOldOrNewFile) {
    zemtest::TempDir tmp;
    const std::string file = tmp.path("Settings.cfg");
    const std::string original = LargeSettings(200000, "1.0"); // ~8 MB
    const std::string versionA = CfgRewrite(original, kKey, "0.3", false);
    const std::string versionB = CfgRewrite(original, kKey, "4.0", false);
    zemtest::WriteAll(file, original);

    // Killed while the new file is half written: the write that crosses a
    // file size limit ends the process (SIGXFSZ) at that very byte.
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const rlimit half{original.size() / 2, original.size() / 2};
            if (::setrlimit(RLIMIT_FSIZE, &half) != 0)
                ::_exit(97);
            try {
                WriteCfgSetting(file, kKey, "0.3", false);
            } catch (...) {
                ::_exit(98);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
        EXPECT_EQ(CountTemporaryFiles(tmp.dir()), 1) << "the kill landed while the new file was written";
        EXPECT_EQ(zemtest::ReadAll(file), original);
        RemoveTemporaryFiles(tmp.dir());
    }

    // Killed at moments spread over many saves.
    for (int delayMs : {0, 2, 5, 11, 17, 29, 43, 61, 89, 131, 197, 263}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            if (::write(ready[1], "x", 1) != 1)
                ::_exit(97);
            try {
                for (unsigned i = 0;; ++i)
                    WriteCfgSetting(file, kKey, i % 2 ? "4.0" : "0.3", false);
            } catch (...) {
                ::_exit(98);
            }
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended on its own";

        const std::string now = zemtest::ReadAll(file);
        EXPECT_TRUE(now == original || now == versionA || now == versionB)
            << "torn file after " << delayMs << " ms: " << now.size() << " bytes";
        RemoveTemporaryFiles(tmp.dir());
    }
}


// A save of all twelve settings killed at any instant: each file is wholly as
// before or wholly as one of the saves wrote it, never a mix of settings from
// different saves.
TEST(CfgFaults, KillDuringGameSettingsSaveLeavesEachFileWhole) {
    zemtest::TempDir tmp;
    const std::string settings = tmp.path("Settings.cfg");
    const std::string defaults = tmp.path("Default.cfg");
    std::string original = LargeSettings(100000, "1.0"); // ~4 MB
    for (const SettingRow& row : GameSettingRows)
        if (row.file == CfgFile::Settings && row.key != kKey)
            original += std::string(row.key) + " \"0\"\r\n";
    // A large second file too, so that kills land while it is written.
    const std::string originalDefault = "set debug 0\r\n" + LargeSettings(50000, "1.0");
    zemtest::WriteAll(settings, original);
    zemtest::WriteAll(defaults, originalDefault);

    // Two records that differ in every field.
    GameSettings a = DefaultGameSettings();
    GameSettings b;
    b.GlDriver = 1;
    b.Fullscreen = !a.Fullscreen;
    b.GlMode = 7;
    b.Gamma = 22;
    b.FancyMenu = !a.FancyMenu;
    b.AmbientVolume = b.DialogVolume = b.InterfaceVolume = b.MasterVolume = b.MusicVolume = 9;
    b.Sound3DProvider = 2;
    b.Debug = true;
    // The files each save gives, made by a save that runs to its end.
    auto savedFiles = [&](const GameSettings& s) {
        zemtest::TempDir scratch;
        zemtest::WriteAll(scratch.path("Settings.cfg"), original);
        zemtest::WriteAll(scratch.path("Default.cfg"), originalDefault);
        WriteGameSettings(s, scratch.path("Settings.cfg"), scratch.path("Default.cfg"));
        return std::pair{zemtest::ReadAll(scratch.path("Settings.cfg")), zemtest::ReadAll(scratch.path("Default.cfg"))};
    };
    const auto [settingsA, defaultA] = savedFiles(a);
    const auto [settingsB, defaultB] = savedFiles(b);

    for (int delayMs : {0, 3, 7, 13, 23, 37, 53, 79, 113, 167, 241}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            if (::write(ready[1], "x", 1) != 1)
                ::_exit(97);
            try {
                for (unsigned i = 0;; ++i)
                    WriteGameSettings(i % 2 ? b : a, settings, defaults);
            } catch (...) {
                ::_exit(98);
            }
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended on its own";

        const std::string nowSettings = zemtest::ReadAll(settings);
        const std::string nowDefault = zemtest::ReadAll(defaults);
        EXPECT_TRUE(nowSettings == original || nowSettings == settingsA || nowSettings == settingsB)
            << "Settings.cfg mixes saves after " << delayMs << " ms";
        EXPECT_TRUE(nowDefault == originalDefault || nowDefault == defaultA || nowDefault == defaultB)
            << "Default.cfg torn after " << delayMs << " ms";
        RemoveTemporaryFiles(tmp.dir());
    }
}

// A save killed before its first file, between its two files and after the
// second: the files replaced so far are the new save's, the others as before,
// each one whole and no temporary file left.
TEST(CfgFaults, KillBetweenTheTwoFilesLeavesEachFileWhole) {
    zemtest::TempDir tmp;
    const std::string settings = tmp.path("Settings.cfg");
    const std::string defaults = tmp.path("Default.cfg");
    std::string original = LargeSettings(20, "1.0");
    for (const SettingRow& row : GameSettingRows)
        if (row.file == CfgFile::Settings && row.key != kKey)
            original += std::string(row.key) + " \"0\"\r\n";
    const std::string originalDefault = "set debug 0\r\n" + LargeSettings(20, "1.0");
    GameSettings changed = DefaultGameSettings();
    changed.Gamma = 22;
    changed.Debug = !changed.Debug;
    zemtest::WriteAll(settings, original);
    zemtest::WriteAll(defaults, originalDefault);
    WriteGameSettings(changed, settings, defaults);
    const std::string newSettings = zemtest::ReadAll(settings);
    const std::string newDefault = zemtest::ReadAll(defaults);
    ASSERT_NE(newSettings, original);
    ASSERT_NE(newDefault, originalDefault);

    const struct {
        int step;
        bool settingsNew;
        bool defaultNew;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        zemtest::WriteAll(settings, original);
        zemtest::WriteAll(defaults, originalDefault);
        const pid_t pid = ::fork();
        if (pid == 0) {
            int steps = 0;
            SetSaveStepProbeForTests([&] {
                if (++steps == c.step)
                    ::raise(SIGKILL);
            });
            try {
                WriteGameSettings(changed, settings, defaults);
            } catch (...) {
                ::_exit(98);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the save was not killed at its step " << c.step << " (status " << status << ")";
        EXPECT_EQ(zemtest::ReadAll(settings) == newSettings, c.settingsNew) << "step " << c.step;
        EXPECT_EQ(zemtest::ReadAll(settings) == original, !c.settingsNew) << "step " << c.step;
        EXPECT_EQ(zemtest::ReadAll(defaults) == newDefault, c.defaultNew) << "step " << c.step;
        EXPECT_EQ(zemtest::ReadAll(defaults) == originalDefault, !c.defaultNew) << "step " << c.step;
        EXPECT_EQ(CountTemporaryFiles(tmp.dir()), 0) << "step " << c.step;
    }
}

} // namespace
