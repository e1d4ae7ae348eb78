// What a game start runs: the installation's own quel.exe, in the
// installation folder, through wine with the game's prefix when it is a
// Windows program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/globals.h"
#include "launch/command_line.h"
#include "launch/run_and_wait.h"
#include "platform/process.h"
#include "wine/wine.h"
#include "support/fake_prefix.h"
#include "support/temp_install.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Script(const std::string& path, const std::string& body)
{
    fs::create_directories(fs::path(path).parent_path());
    zemtest::WriteAll(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// Records what it was started with, then renames the record into place.
std::string Recorder(const std::string& path, const std::string& record)
{
    return Script(path, "{ echo \"program=$0\"; echo \"WINEPREFIX=${WINEPREFIX-unset}\"; echo \"pwd=$(pwd -P)\";\n"
                        "  for a in \"$@\"; do echo \"arg=$a\"; done; } > \"" + record + ".part\"\n"
                        "mv \"" + record + ".part\" \"" + record + "\"\n");
}

std::string WaitForRecord(const std::string& path)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(path) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    return fs::exists(path) ? zemtest::ReadAll(path) : "(not started)";
}

// A Windows program for Wine: "MZ" and a 32-bit PE header.
void WindowsProgram(const std::string& path)
{
    std::string bytes(0x100, '\0');
    bytes.replace(0, 2, "MZ");
    bytes[0x3C] = static_cast<char>(0x80);
    bytes.replace(0x80, 6, std::string("PE\0\0\x4c\x01", 6));
    zemtest::WriteAll(path, bytes);
}

// The folder above an installation "…/Quel Mark/inst" holds a program
// "Quel": read as a line, "…/Quel" is the shortest prefix naming a file, so
// the old starter ran it with "Mark/inst\quel.exe +set …" as arguments.
TEST(GameStart, RunsTheInstallationsGameNeverAFileNamedByAPrefixOfTheLine)
{
    zemtest::TempDir tmp;
    const std::string root = fs::canonical(tmp.dir()).string();
    const std::string planted = root + "/planted.txt";
    Script(root + "/Quel", "echo planted > \"" + planted + "\"\n");
    const std::string app = root + "/Quel Mark/inst";
    fs::create_directories(app);
    zemtest::WriteAll(app + "/ZEM Setup.ini", "[English]\r\nForm.Caption=Q\r\n");
    Recorder(app + "/QUEL.EXE", root + "/record");
    wine::SetEnvironmentForTests(wine::Environment{});
    modZEM_Setup_Main::SetPathGlobals(app);

    const std::string line = modShell::BuildGameCommandLine(app, 0, true, 3, "abbey-ruins");
    const modShell::StartRequest plan = modShell::PlanGameStart(app, line, wine::GameWine{});
    ASSERT_TRUE(plan.exact);
    EXPECT_EQ(plan.commandLine, line);
    EXPECT_EQ(plan.exact->program, app + "/QUEL.EXE");
    EXPECT_EQ(plan.exact->args, (std::vector<std::string>{"+set", "gl_driver", "opengl32", "+set", "vid_fullscreen", "1",
                                                           "+set", "u_vid_fullscreen", "1", "+set", "gl_mode", "3",
                                                           "+set", "u_gl_mode", "3", "+map", "abbey-ruins"}));
    EXPECT_TRUE(plan.exact->environment.empty()); // no prefix: nothing set
    EXPECT_EQ(plan.exact->workingDir, app);

    const modShell::StartResult r = modShell::StartGame(app, 0, true, 3, "abbey-ruins", wine::GameWine{});
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(WaitForRecord(root + "/record"),
              "program=" + app + "/QUEL.EXE\nWINEPREFIX=unset\npwd=" + app +
                  "\narg=+set\narg=gl_driver\narg=opengl32\narg=+set\narg=vid_fullscreen\narg=1\narg=+set\n"
                  "arg=u_vid_fullscreen\narg=1\narg=+set\narg=gl_mode\narg=3\narg=+set\narg=u_gl_mode\narg=3\n"
                  "arg=+map\narg=abbey-ruins\n");
    EXPECT_FALSE(fs::exists(planted));
}

// A Windows game inside its prefix's drive_c runs through the chosen wine
// with WINEPREFIX set, in the installation folder; the shell form of the
// start runs exactly the same.
TEST(GameStart, WindowsGameRunsThroughTheChosenWineInItsPrefix)
{
    zemtest::TempDir tmp;
    const std::string root = fs::canonical(tmp.dir()).string();
    const std::string prefix = root + "/My Prefix";
    zemtest::MakeFakePrefix(prefix);
    const std::string app = prefix + "/drive_c/Games/Quel's Mark";
    fs::create_directories(app);
    WindowsProgram(app + "/quel.exe");
    const std::string wine = Recorder(root + "/bin/my wine", root + "/record");
    zemtest::WriteAll(app + "/ZEM Setup.ini", "[Wine]\r\nPrefix=auto\r\nWine=" + wine + "\r\n");
    wine::SetEnvironmentForTests(wine::Environment{});
    modZEM_Setup_Main::SetPathGlobals(app);

    const std::string line = modShell::BuildGameCommandLine(app, 1, false, 0, "");
    const wine::GameWine found = wine::ForInstallation(app, modZEM_Setup_Main::IniPath);
    const modShell::StartRequest plan = modShell::PlanGameStart(app, line, found);
    ASSERT_TRUE(plan.exact);
    EXPECT_EQ(plan.exact->program, wine);
    ASSERT_FALSE(plan.exact->args.empty());
    EXPECT_EQ(plan.exact->args.front(), app + "/quel.exe");
    EXPECT_EQ(plan.exact->environment,
              (std::vector<std::pair<std::string, std::string>>{{"WINEPREFIX", prefix}}));
    const std::string shell = modShell::ShellCommand(*plan.exact);
    EXPECT_EQ(shell, "cd '" + app.substr(0, app.size() - 11) + "Quel'\\''s Mark' && WINEPREFIX='" + prefix + "' '" +
                         wine + "' '" + app.substr(0, app.size() - 11) +
                         "Quel'\\''s Mark/quel.exe' +set gl_driver metagl +set vid_fullscreen 0 +set u_vid_fullscreen "
                         "0 +set gl_mode 0 +set u_gl_mode 0");

    ASSERT_TRUE(modShell::StartGame(app, 1, false, 0, "", found).ok);
    const std::string started = WaitForRecord(root + "/record");
    EXPECT_EQ(started, "program=" + wine + "\nWINEPREFIX=" + prefix + "\npwd=" + app + "\narg=" + app +
                           "/quel.exe\narg=+set\narg=gl_driver\narg=metagl\narg=+set\narg=vid_fullscreen\narg=0\n"
                           "arg=+set\narg=u_vid_fullscreen\narg=0\narg=+set\narg=gl_mode\narg=0\narg=+set\n"
                           "arg=u_gl_mode\narg=0\n");

    // The printed command, run by a shell from elsewhere, does the same.
    fs::remove(root + "/record");
    platform::ExactProgram sh{"/bin/sh", {"-c", shell}, {{"WINEPREFIX", "/elsewhere"}}, "/"};
    const platform::CapturedRun run = platform::RunCaptured(sh, 10000);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WaitForRecord(root + "/record"), started);
}

} // namespace
