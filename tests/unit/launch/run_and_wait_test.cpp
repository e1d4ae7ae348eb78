/*
 * Tests RunAndWait, which takes a command line or a planned StartRequest and a wait: 0 returns
 * once the program runs, -1 waits until it ends, a positive value waits at most that many
 * milliseconds. Started programs must lead their own session, never be this process's child and
 * outlive their starter. Failures come back in StartResult with the program, an error code and a
 * reason. SetProcessStarter swaps the global starter that RunAndWait hands each request to.
 * StartGame is checked on top of this for the error boxes it shows.
 */
#include "launch/run_and_wait.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/message_script.h"
#include "support/temp_install.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Writes an executable /bin/sh script, creating its folders first, and returns the path so callers
// can build a command line from it at once.
std::string Script(const std::string& path, const std::string& body)
{
    fs::create_directories(fs::path(path).parent_path());
    zemtest::WriteAll(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// Polls every 10 ms until the file appears or the limit passes; the check after the loop catches a
// file written during the last sleep.
bool WaitForFile(const std::string& path, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return fs::exists(path);
}

// Running and not a zombie (the init process of a container may not reap).
bool Running(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in /proc/<pid>/stat is in parentheses and may itself hold ')' or blanks, so
    // the last ')' is taken; the state letter sits two characters after it, e.g. "123 (a) b) S 1"
    // gives 'S'.
    size_t close = all.rfind(')');
    // Z and X count as not running; an unreadable stat file leaves the text empty, so close is
    // npos and the answer is false.
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] != 'Z' && all[close + 2] != 'X';
}

// Reads the parent pid, the field after the state letter following the last ')' in
// /proc/<pid>/stat; -1 when the file cannot be read or parsed.
int ParentOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    char state = 0;
    int ppid = -1;
    std::sscanf(all.c_str() + close + 1, " %c %d", &state, &ppid);
    return ppid;
}

// A started program is never our child, so it can never become our zombie.
bool HasChildren()
{
    // errno is cleared so that only an ECHILD from this call counts; waitpid(-1, WNOHANG) fails
    // with ECHILD only when there is no child at all, so any child, running or ended, makes the
    // answer true.
    errno = 0;
    return !(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
}

// Sets an environment variable while the object lives, then restores the earlier value, or removes
// the variable if there was none.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Points at the caller's string, which must outlive the object; the tests pass literals.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Installs a replacement starter and puts back the one SetProcessStarter returned when the scope
// ends, so a failing assertion cannot leave the fake in place for later tests.
class ScopedStarter {
public:
    explicit ScopedStarter(modShell::ProcessStarter s) : previous_(modShell::SetProcessStarter(std::move(s))) {}
    ~ScopedStarter() { modShell::SetProcessStarter(std::move(previous_)); }

private:
    modShell::ProcessStarter previous_;
};

// Negating the pid signals the whole group, so the script's sleep dies too; a non-positive pid is
// skipped, as kill with 0 would hit this test's own group.
void KillGroup(int pid)
{
    if (pid > 0)
        ::kill(-pid, SIGKILL); // the program leads its own session and group
}

// With 0 the call must return while the 3 s script still sleeps, so the marker cannot exist yet;
// the program must lead its own session, have another parent and leave this process nothing to
// reap.
TEST(RunAndWait, ZeroReturnsAtOnceAndLeavesAnIndependentProgram)
{
    zemtest::TempDir tmp;
    const std::string marker = tmp.path("done");
    const std::string prog = Script(tmp.path("slow"), "sleep 3\necho done > \"$1\"\n");

    modShell::StartResult r = modShell::RunAndWait(prog + " " + marker, 0);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.program, prog);
    EXPECT_FALSE(fs::exists(marker)) << "returned only after the program ended";
    EXPECT_TRUE(Running(r.pid));
    EXPECT_EQ(::getsid(r.pid), r.pid) << "not in a session of its own";
    EXPECT_NE(ParentOf(r.pid), ::getpid());
    EXPECT_FALSE(HasChildren());
    KillGroup(r.pid);
}

// With -1 the call returns only after the script has written its marker and ended, and no child is
// left behind.
TEST(RunAndWait, MinusOneWaitsUntilTheProgramEnds)
{
    zemtest::TempDir tmp;
    const std::string marker = tmp.path("done");
    const std::string prog = Script(tmp.path("quick"), "sleep 0.3\necho done > \"$1\"\n");

    modShell::StartResult r = modShell::RunAndWait(prog + " " + marker, -1);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(HasChildren());
}

// With 30000 the 0.2 s script ends first and the call returns well under 20 s; with 200 the 5 s
// script outlasts the wait, the call still succeeds after at least 200 ms and the program keeps
// running.
TEST(RunAndWait, PositiveWaitEndsWithTheProgramOrWithTheTime)
{
    zemtest::TempDir tmp;
    const std::string marker = tmp.path("done");
    const std::string quick = Script(tmp.path("quick"), "sleep 0.2\necho done > \"$1\"\n");
    const std::string slow = Script(tmp.path("slow"), "sleep 5\n");

    auto t0 = Clock::now();
    modShell::StartResult r = modShell::RunAndWait(quick + " " + marker, 30000);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_LT(Clock::now() - t0, 20s) << "waited out the time although the program had ended";

    t0 = Clock::now();
    r = modShell::RunAndWait(slow, 200);
    auto waited = Clock::now() - t0;
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_GE(waited, 200ms);
    EXPECT_TRUE(Running(r.pid));
    KillGroup(r.pid);
}

// The line names "prog dir\probe" with a backslash, a blank in the folder and another case than
// the file "Probe"; the expected report shows it found anyway, the double blank yielding no empty
// argument, the variable and folder inherited, and descriptor 47 not passed on.
TEST(RunAndWait, ProgramGetsArgumentsEnvironmentFolderAndNoOtherDescriptors)
{
    zemtest::TempDir tmp;
    const std::string report = tmp.path("report");
    Script(tmp.path("prog dir/Probe"),
           "{ printf '%s\\n' \"$@\"; echo \"env=$ZEM_LAUNCH_PROBE\"; echo \"pwd=$(pwd -P)\";\n"
           "  if [ -e /proc/$$/fd/47 ]; then echo fd47=open; else echo fd47=closed; fi; } > \"" +
               report + "\"\n");
    fs::create_directories(tmp.path("cwd"));
    const std::string cwd = fs::canonical(tmp.path("cwd")).string();

    ScopedEnv env("ZEM_LAUNCH_PROBE", "hello there");
    const fs::path before = fs::current_path();
    fs::current_path(cwd);
    int leak = ::open("/dev/null", O_RDONLY); // without close-on-exec, like a careless library's
    ASSERT_GE(leak, 0);
    // The probe checks the fixed number 47 in /proc/$$/fd; dup2 opens it here without
    // close-on-exec.
    ASSERT_EQ(::dup2(leak, 47), 47);

    modShell::StartResult r = modShell::RunAndWait(tmp.dir() + "/prog dir\\probe  +set gl_mode 3 +map e1m1", -1);

    ::close(47);
    ::close(leak);
    // Folder and descriptors are restored before asserting, so a failed assertion leaves no
    // changed state for later tests.
    fs::current_path(before);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(zemtest::ReadAll(report),
              "+set\ngl_mode\n3\n+map\ne1m1\nenv=hello there\npwd=" + cwd + "\nfd47=closed\n");
}

// A forked child starts the program with wait 0 and exits at once; the marker, written half a
// second later, shows the program was not ended with the child.
TEST(RunAndWait, ProgramOutlivesTheProcessThatStartedIt)
{
    zemtest::TempDir tmp;
    const std::string marker = tmp.path("alive");
    const std::string prog = Script(tmp.path("later"), "sleep 0.5\necho alive > \"$1\"\n");

    pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        modShell::StartResult r = modShell::RunAndWait(prog + " " + marker, 0);
        ::_exit(r.ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(WaitForFile(marker, 10s)) << "the program died with the process that started it";
}

// A file beginning with "MZ" and not executable itself runs through the wine found on PATH, with
// the file's on-disk name (QUEL.EXE for the requested quel.exe) as wine's first argument.
TEST(RunAndWait, WindowsProgramRunsThroughWineFromThePath)
{
    zemtest::TempDir tmp;
    Script(tmp.path("bin/wine"), "printf '%s\\n' \"$@\" > \"" + tmp.path("wine.args") + "\"\n");
    fs::create_directories(tmp.path("Game Dir"));
    zemtest::WriteAll(tmp.path("Game Dir/QUEL.EXE"), std::string("MZ\x90\0\x03\0", 6)); // not executable itself
    ScopedEnv path("PATH", tmp.path("bin") + ":/usr/bin:/bin");

    modShell::StartResult r = modShell::RunAndWait(tmp.dir() + "/Game Dir\\quel.exe +set gl_mode 3", -1);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.program, tmp.path("Game Dir/QUEL.EXE"));
    EXPECT_EQ(zemtest::ReadAll(tmp.path("wine.args")), tmp.path("Game Dir/QUEL.EXE") + "\n+set\ngl_mode\n3\n");
}

// One start that must fail; error holds an errno value or platform::ErrNoWine, and program is the
// name the result must report.
struct FailureCase {
    const char* name;
    const char* line; // '@' is the temporary folder
    int error;
    const char* program;
};

// PATH holds only an empty folder here, so the game.exe row, whose file begins with "MZ", finds no
// wine; the folder row expects ENOENT rather than EACCES.
const FailureCase kFailures[] = {
    {"MissingProgram", "@/nowhere\\quel.exe +set gl_mode 3", ENOENT, "@/nowhere\\quel.exe"},
    {"NotExecutable", "@/notes.txt +x", EACCES, "@/notes.txt"},
    {"WindowsProgramWithoutWine", "@/game.exe +x", platform::ErrNoWine, "@/game.exe"},
    {"FolderIsNoProgram", "@/folder +x", ENOENT, "@/folder"},
};

// Replaces every '@' with dir, one character at a time: "@/x" with dir "/t" gives "/t/x".
std::string Fill(const std::string& text, const std::string& dir)
{
    std::string out;
    for (char c : text)
        out += c == '@' ? dir : std::string(1, c);
    return out;
}

// tmp is declared before path_, so it exists when path_ reads tmp.path and is removed only after
// PATH is restored; the constructor creates every file the rows name.
class StartFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    StartFailure() : path_("PATH", tmp.path("emptybin"))
    {
        fs::create_directories(tmp.path("emptybin"));
        fs::create_directories(tmp.path("folder"));
        zemtest::WriteAll(tmp.path("notes.txt"), "just text\n");
        zemtest::WriteAll(tmp.path("game.exe"), "MZ");
    }
    zemtest::TempDir tmp;
    ScopedEnv path_;
};

// Each failure must name the program as written in the line, give a non-empty reason and leave no
// child behind.
TEST_P(StartFailure, IsReportedWithProgramAndReason)
{
    const FailureCase& c = GetParam();
    modShell::StartResult r = modShell::RunAndWait(Fill(c.line, tmp.dir()), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.program, Fill(c.program, tmp.dir()));
    EXPECT_FALSE(r.reason.empty());
    EXPECT_FALSE(HasChildren());
}

INSTANTIATE_TEST_SUITE_P(Table, StartFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });

// While the recording starter is in place, RunAndWait hands it the command line and the wait
// unchanged and returns its result even for a missing program; after the scope the real starter
// reports ENOENT again.
TEST(ProcessStarter, CanBeReplacedAndPutBack)
{
    std::vector<std::pair<std::string, int32_t>> calls;
    {
        ScopedStarter record([&](const modShell::StartRequest& request, int32_t wait) {
            calls.emplace_back(request.commandLine, wait);
            return modShell::StartResult{true, "recorded", 0, "", 0};
        });
        EXPECT_TRUE(modShell::RunAndWait("/no/such/program -x", 5).ok);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "/no/such/program -x");
    EXPECT_EQ(calls[0].second, 5);
    EXPECT_EQ(modShell::RunAndWait("/no/such/program -x", 0).error, ENOENT);
}

// Interface texts for ZEM Setup.ini: Form.Caption becomes the error box title, the messages its
// text.
constexpr const char* kTexts = "[English]\r\n"
                               "Form.Caption=Quellmark ZEM Setup\r\n"
                               "StartFailed.Message=Quellmark could not be started.\r\n"
                               "NoWine.Message=Wine is needed to run the game.\r\n"
                               "NotFound.Message=The file does not exist.\r\n";

// StartGame must return before the game writes its arguments a second later, show no box, and pass
// each "+set" setting and "+map e1m1" as separate arguments.
TEST(StartGame, StartsTheGameWithoutWaitingAndShowsNothing)
{
    zemtest::TempInstall inst(zemtest::TempInstall::Layout::Empty);
    inst.write("ZEM Setup.ini", kTexts);
    const std::string args = inst.path("args");
    // Written aside and renamed, so the test never reads half a file.
    Script(inst.path("QUEL.EXE"), "sleep 1\nprintf '%s\\n' \"$@\" > \"" + args + ".part\"\n" +
                                      "mv \"" + args + ".part\" \"" + args + "\"\n");
    zemtest::MessageScript boxes;

    modShell::StartResult r = modShell::StartGame(inst.dir(), 1, false, 0, "e1m1", {});
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(inst.exists("args"));
    ASSERT_TRUE(WaitForFile(args, 10s));
    EXPECT_EQ(inst.read("args"),
              "+set\ngl_driver\nmetagl\n+set\nvid_fullscreen\n0\n+set\nu_vid_fullscreen\n0\n"
              "+set\ngl_mode\n0\n+set\nu_gl_mode\n0\n+map\ne1m1\n");
}

// With no game program in the installation, StartGame shows one box of style 16 titled by
// Form.Caption, holding the start-failed text, the path it tried and the not-found text.
TEST(StartGame, FailedStartShowsAnErrorBoxNamingTheProgram)
{
    zemtest::TempInstall inst(zemtest::TempInstall::Layout::Empty);
    inst.write("ZEM Setup.ini", kTexts);
    zemtest::MessageScript boxes;

    modShell::StartResult r = modShell::StartGame(inst.dir(), 0, true, 3, "", {});
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const auto& box = boxes.boxes()[0];
    EXPECT_EQ(box.style, 16);
    EXPECT_EQ(box.title, "Quellmark ZEM Setup");
    EXPECT_NE(box.text.find("Quellmark could not be started."), std::string::npos) << box.text;
    // The file the tool tried to run, as it is named on disk.
    EXPECT_NE(box.text.find(inst.dir() + "/quel.exe"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("The file does not exist."), std::string::npos) << box.text;
}

// A starter reporting platform::ErrNoWine makes the single box carry the NoWine text together with
// the program path from the result.
TEST(StartGame, MissingWineIsExplainedInTheInterfaceLanguage)
{
    zemtest::TempInstall inst(zemtest::TempInstall::Layout::Empty);
    inst.write("ZEM Setup.ini", kTexts);
    zemtest::MessageScript boxes;
    ScopedStarter noWine([](const modShell::StartRequest&, int32_t) {
        return modShell::StartResult{false, "/games/q/quel.exe", platform::ErrNoWine, "wine was not found", 0};
    });

    EXPECT_FALSE(modShell::StartGame("/games/q", 0, true, 3, "", {}).ok);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("/games/q/quel.exe"), std::string::npos);
    EXPECT_NE(boxes.boxes()[0].text.find("Wine is needed to run the game."), std::string::npos);
}

} // namespace
