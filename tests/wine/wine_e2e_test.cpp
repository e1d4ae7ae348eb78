// "Swearing Off" reaches the game in its real Wine prefix: written by
// zem-setup-cli, read by a Windows program of ours through the registry
// calls, in the view the game reads, with and without a running wineserver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cli_runner.h"
#include "support/fake_prefix.h"
#include "support/steam_layout.h"
#include "platform/process.h"
#include "platform/reg_syntax.h"
#include "wine/wine.h"
#include "wine/wine_hive.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kKey = "Software\\Palimor Interactive\\Quellmark";
const char* const kWowKey = "Software\\Wow6432Node\\Palimor Interactive\\Quellmark";

// A Windows program's header for the machine type, as quel.exe; Wine never
// runs it here.
void GameProgram(const std::string& path, unsigned machine)
{
    std::string bytes(0x100, '\0');
    bytes.replace(0, 2, "MZ");
    bytes[0x3C] = static_cast<char>(0x80);
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    bytes[0x84] = static_cast<char>(machine & 0xFF);
    bytes[0x85] = static_cast<char>(machine >> 8);
    zemtest::WriteAll(path, bytes);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The Windows programs need no services to read the registry; without them
// a cold start of Wine takes about a second instead of five.
void QuietWine()
{
    ::setenv("WINEDLLOVERRIDES",
             "mscoree,mshtml=;winemenubuilder.exe=d;explorer.exe=d;plugplay.exe=d;winedevice.exe=d;services.exe=d", 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::unsetenv("DISPLAY");
}

// A copy of the run's prefix at `to`.
void CopyTestPrefix(const std::string& to)
{
    platform::ExactProgram cp{"/bin/cp", {"-a", ZEM_WINE_PREFIX, to}, {}, {}};
    const platform::CapturedRun copied = platform::RunCaptured(cp, 120000);
    if (copied.status != 0)
        throw std::runtime_error("cannot copy the test prefix: " + copied.err);
}

// The game in `dir`: a test installation, and quel.exe for the machine type.
void InstallGame(const std::string& dir, unsigned machine)
{
    fs::create_directories(dir);
    zemtest::TempInstall source;
    fs::copy(source.dir(), dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    GameProgram(dir + "/quel.exe", machine);
}

// What the test program prints ("64: <value>\n32: <value>\n", without
// Wine's carriage returns), or how it failed.
std::string GameOutput(const platform::CapturedRun& run)
{
    std::string out;
    for (char c : run.out)
        if (c != '\r')
            out += c;
    return run.status == 0 ? out : "status " + std::to_string(run.status) + ": " + run.err;
}

// A copy of the run's prefix with the game installed, the command-line tool
// run on that game, and the prefix's wineserver as a test starts and stops it.
class PrefixScenario {
public:
    const std::string& prefix() const { return prefix_; }
    std::string hive() const { return prefix_ + "/system.reg"; }

    zemtest::CliRun Cli(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--dir", game_});
        return zemtest::RunCli(args, configHome_);
    }
    // The same, its time printed as the time of `what`.
    zemtest::CliRun TimedCli(std::vector<std::string> args, const char* what) const
    {
        const auto t0 = Clock::now();
        zemtest::CliRun run = Cli(std::move(args));
        std::printf("%s: %.1f ms\n", what, Ms(Clock::now() - t0));
        return run;
    }

    bool WaitForServer(bool running) const
    {
        const auto end = Clock::now() + 30s;
        while (wine::ServerRunning(prefix_) != running && Clock::now() < end)
            std::this_thread::sleep_for(20ms);
        return wine::ServerRunning(prefix_) == running;
    }
    void StartServer() const
    {
        ASSERT_EQ(InPrefix(ZEM_WINESERVER, {"-p"}).status, 0);
        ASSERT_TRUE(WaitForServer(true));
    }
    // The server saves the registry as it ends.
    void StopServer() const
    {
        InPrefix(ZEM_WINESERVER, {"-k"});
        ASSERT_TRUE(WaitForServer(false));
    }

protected:
    platform::CapturedRun InPrefix(const std::string& program, std::vector<std::string> args) const
    {
        return platform::RunCaptured({program, std::move(args), {{"WINEPREFIX", prefix_}}, {}}, 120000);
    }

    std::string prefix_;
    std::string game_;
    std::string configHome_;
};

// A copy of the run's prefix with the game installed in its drive_c; in a
// folder of its own under base when given (the temporary folder may be
// hidden in a sandbox), else under the temporary folder.
class WineScenario : public PrefixScenario {
public:
    explicit WineScenario(unsigned machine, const std::string& base = {})
    {
        QuietWine();
        if (!base.empty()) {
            // A build folder under /tmp (a clone there) is itself hidden by the
            // sandbox's own /tmp: the scenario goes to /var/tmp then.
            const std::string folder = base.rfind("/tmp/", 0) == 0 ? std::string("/var/tmp/zem-wine-tests") : base;
            fs::create_directories(folder);
            std::string pattern = folder + "/scenario-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a folder in " + folder);
            own_ = pattern;
            // The test program too must be where the sandbox sees it.
            regread_ = own_ + "/regread.exe";
            fs::copy_file(ZEM_REGREAD, regread_);
        }
        prefix_ = (own_.empty() ? fs::canonical(tmp_.dir()).string() : own_) + "/pfx";
        CopyTestPrefix(prefix_);
        game_ = prefix_ + "/drive_c/Games/Quellmark";
        InstallGame(game_, machine);
        configHome_ = config_.dir();
    }
    ~WineScenario()
    {
        if (wine::ServerRunning(prefix_))
            StopServer();
        if (!own_.empty()) {
            std::error_code ec;
            fs::remove_all(own_, ec);
        }
    }

    // With sandboxTmp, inside a bubblewrap sandbox that has that folder as
    // its /tmp, as a Flatpak app has its own.
    platform::CapturedRun Wine(const std::string& program, std::vector<std::string> args,
                               const std::string& sandboxTmp = {}) const
    {
        if (sandboxTmp.empty())
            return InPrefix(program, std::move(args));
        args.insert(args.begin(), {"--dev-bind", "/", "/", "--bind", sandboxTmp, "/tmp", "--", program});
        return platform::RunCaptured({"/usr/bin/bwrap", std::move(args), {{"WINEPREFIX", prefix_}, {"TMPDIR", "/tmp"}}, {}},
                                     120000);
    }

    // The value as the game reads it.
    std::string ReadAsTheGame(const std::string& sandboxTmp = {}) const
    {
        return GameOutput(Wine(ZEM_WINE, {regread_}, sandboxTmp));
    }

private:
    zemtest::TempDir tmp_;
    zemtest::TempDir config_;
    std::string own_;
    std::string regread_ = ZEM_REGREAD; // a copy beside the prefix when the scenario has its own folder
};

std::string Dword(uint32_t v) { return platform::regsyntax::DwordBytes(v); }

struct ViewCase {
    const char* name;
    unsigned machine;
    const char* bits;
    const char* storedKey;
    const char* readsOne; // the test program's output after swearing=off
    const char* readsZero;
};

const ViewCase kViews[] = {
    {"ThirtyTwoBitGame", 0x14c, "32-bit", kWowKey, "64: missing\n32: 1\n", "64: missing\n32: 0\n"},
    {"SixtyFourBitGame", 0x8664, "64-bit", kKey, "64: 1\n32: missing\n", "64: 0\n32: missing\n"},
};

class WineNoServer : public ::testing::TestWithParam<ViewCase> {};

// No wineserver runs: the tool edits system.reg, which Wine loads at its
// next start.
TEST_P(WineNoServer, ValueReachesTheGameInTheViewItReads)
{
    const ViewCase& c = GetParam();
    WineScenario s(c.machine);
    ASSERT_FALSE(wine::ServerRunning(s.prefix()));

    const zemtest::CliRun show = s.Cli({"show"});
    ASSERT_EQ(show.status, 0) << show.err;
    for (const std::string& line :
         {"wine-prefix = " + s.prefix(), std::string("wine-prefix-found-by = folder above the installation"),
          std::string("wine-prefix-arch = 64-bit"), std::string("game-bits = ") + c.bits,
          std::string("wine-server = not running"),
          "registry-store = " + s.hive() + ", key " + (c.storedKey == kWowKey ? "SOFTWARE\\Wow6432Node" : "SOFTWARE") +
              "\\Palimor Interactive\\Quellmark"})
        EXPECT_NE(show.out.find(line + "\n"), std::string::npos) << line << "\n" << show.out;

    const std::string before = zemtest::ReadAll(s.hive());
    const zemtest::CliRun on =
        s.TimedCli({"content", "swearing=off"}, "write without a running wineserver (zem-setup-cli content)");
    ASSERT_EQ(on.status, 0) << on.err;
    const std::string after = zemtest::ReadAll(s.hive());
    // Every line of Wine's file stays; the key's section comes at the end.
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    const std::string added = after.substr(before.size());
    EXPECT_EQ(added.rfind("\n[" + std::string(c.storedKey == kWowKey ? "SOFTWARE\\\\Wow6432Node" : "SOFTWARE") +
                              "\\\\Palimor Interactive\\\\Quellmark] ",
                          0),
              0u)
        << added;
    EXPECT_NE(added.find("\n#time="), std::string::npos) << added;
    EXPECT_EQ(added.substr(added.size() - 30), "\"Swearing Off\"=dword:00000001\n");
    EXPECT_EQ(s.Cli({"show"}).out.find("swearing = off\n") != std::string::npos, true);

    EXPECT_EQ(s.ReadAsTheGame(), c.readsOne);
    s.StopServer();

    ASSERT_EQ(s.Cli({"content", "swearing=on"}).status, 0);
    EXPECT_EQ(s.ReadAsTheGame(), c.readsZero);
    EXPECT_NE(s.Cli({"content"}).out.find("swearing = on\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Views, WineNoServer, ::testing::ValuesIn(kViews),
                         [](const auto& row) { return std::string(row.param.name); });

// The game (or another Windows program) is open in the prefix: the server
// holds the hive and would overwrite the file, so the value goes through
// "wine reg" and reaches the running programs at once.
TEST(WineServerRunning, ValueReachesTheServerAndTheFileOnlyThroughIt)
{
    WineScenario s(0x14c);
    s.StartServer();
    EXPECT_EQ(s.ReadAsTheGame(), "64: missing\n32: missing\n"); // a program running in the prefix
    EXPECT_NE(s.Cli({"show"}).out.find("wine-server = running\n"), std::string::npos);

    const std::string before = zemtest::ReadAll(s.hive());
    const zemtest::CliRun on =
        s.TimedCli({"content", "swearing=off"},
                   "write with a running wineserver (zem-setup-cli content, wine reg add + query)");
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(zemtest::ReadAll(s.hive()), before) << "the tool changed system.reg under a running server";
    EXPECT_EQ(s.ReadAsTheGame(), "64: missing\n32: 1\n");
    // Read at load from the server too.
    EXPECT_NE(s.Cli({"content"}).out.find("swearing = off\n"), std::string::npos);

    ASSERT_EQ(s.Cli({"content", "swearing=on"}).status, 0);
    EXPECT_EQ(s.ReadAsTheGame(), "64: missing\n32: 0\n");
    EXPECT_EQ(zemtest::ReadAll(s.hive()), before);

    s.StopServer();
    const auto stored = wine::hive::Lookup(zemtest::ReadAll(s.hive()), kWowKey, "Swearing Off");
    ASSERT_TRUE(stored) << "the server did not save the value";
    EXPECT_EQ(stored->data, Dword(0));
}

// A launcher's Wine in a Flatpak sandbox: its server listens in the app's
// /tmp, which on the host is $XDG_RUNTIME_DIR/.flatpak/<app>/tmp. The tool
// sees it there and goes through "wine reg" inside the same /tmp; an edit
// of system.reg would be lost at the server's next save, and a wine outside
// would start a second server on the prefix.
TEST(WineServerInFlatpak, SeenInTheAppsTmpAndReachedThroughWineReg)
{
    const platform::CapturedRun probe =
        platform::RunCaptured({"/usr/bin/bwrap", {"--dev-bind", "/", "/", "--", "/bin/true"}, {}, {}}, 30000);
    if (!probe.started || probe.status != 0)
        GTEST_SKIP() << "bubblewrap cannot make a sandbox here: " << probe.reason << probe.err;

    WineScenario s(0x14c, ZEM_WINE_WORKDIR);
    const std::string runtime = s.prefix() + "/../run";
    const std::string appTmp = runtime + "/.flatpak/com.valvesoftware.Steam/tmp";
    fs::create_directories(appTmp);
    // The tool's runtime folder: this process's look-ups, and the command
    // line's through its environment.
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    ::setenv("XDG_RUNTIME_DIR", fs::canonical(runtime).c_str(), 1);
    wine::Environment env;
    env.xdgRuntimeDir = fs::canonical(runtime).string();
    struct Restore {
        std::string value;
        bool had;
        std::optional<wine::Environment> env;
        ~Restore()
        {
            had ? ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
            wine::SetEnvironmentForTests(env);
        }
    } restore{savedRuntime, oldRuntime != nullptr, wine::SetEnvironmentForTests(env)};

    // Stopped on every way out; a second stop finds nothing to do.
    struct Stop {
        const WineScenario& s;
        std::string tmp;
        ~Stop() { s.Wine(ZEM_WINESERVER, {"-k"}, tmp); }
    } stop{s, appTmp};
    ASSERT_EQ(s.Wine(ZEM_WINESERVER, {"-p"}, appTmp).status, 0);
    ASSERT_TRUE(s.WaitForServer(true));
    EXPECT_FALSE(wine::ServerRunning(s.prefix(), wine::Environment{})) << "the server is not in the host's /tmp";
    EXPECT_NE(s.Cli({"show"}).out.find("wine-server = running\n"), std::string::npos);

    const std::string before = zemtest::ReadAll(s.hive());
    const zemtest::CliRun on =
        s.TimedCli({"content", "swearing=off"}, "write to a server in a Flatpak's /tmp (bwrap + wine reg add + query)");
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(zemtest::ReadAll(s.hive()), before) << "the tool changed system.reg under a running server";
    // A program in the sandbox sees the value at once: it reached that server.
    EXPECT_EQ(s.ReadAsTheGame(appTmp), "64: missing\n32: 1\n");
    EXPECT_NE(s.Cli({"content"}).out.find("swearing = off\n"), std::string::npos);

    ASSERT_EQ(s.Wine(ZEM_WINESERVER, {"-k"}, appTmp).status, 0);
    ASSERT_TRUE(s.WaitForServer(false));
    const auto stored = wine::hive::Lookup(zemtest::ReadAll(s.hive()), kWowKey, "Swearing Off");
    ASSERT_TRUE(stored) << "the server did not save the value";
    EXPECT_EQ(stored->data, Dword(1));
}

// ---- the game as Steam installs it ----

// Steam's layout in a home folder of its own: the game in a library, its
// Proton prefix (a copy of the run's prefix) under compatdata, and a
// "Proton 9.0" whose files/bin/wine is Debian's wine behind a wrapper that
// logs each use. An unrelated ~/.wine and an unrelated wine first on the
// PATH that fails loudly must not be touched.
class ProtonScenario : public PrefixScenario {
public:
    ProtonScenario()
    {
        QuietWine();
        home_ = layout_.home();
        configHome_ = home_;
        const std::string steam = layout_.at(".local/share/Steam");
        const std::string compat = steam + "/steamapps/compatdata/2400";
        fs::create_directories(compat);
        prefix_ = compat + "/pfx";
        CopyTestPrefix(prefix_);
        zemtest::WriteAll(compat + "/pfx.lock", "");
        const std::string proton = steam + "/steamapps/common/Proton 9.0";
        log_ = home_ + "/proton-wine.log";
        wine_ = layout_.Proton(proton, "files",
                               "#!/bin/sh\necho \"$*\" >> '" + log_ + "'\nexec '" + ZEM_WINE + "' \"$@\"\n");
        layout_.ConfigInfo(prefix(), proton + "/files/share/fonts/");
        layout_.Libraries(steam, {steam});
        // Another game's manifest is read first; it must not lead to its prefix.
        layout_.Neighbour(steam);
        layout_.Manifest(steam, "2400");
        game_ = steam + "/steamapps/common/Quellmark";
        InstallGame(game_, 0x14c);

        zemtest::MakeFakePrefix(home_ + "/.wine");
        fs::create_directories(home_ + "/bin");
        zemtest::WriteAll(home_ + "/bin/wine", "#!/bin/sh\necho 'the PATH wine was used' >&2\nexit 99\n");
        ::chmod((home_ + "/bin/wine").c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (home_ + "/bin:" + oldPath_).c_str(), 1);
    }
    ~ProtonScenario()
    {
        if (wine::ServerRunning(prefix()))
            StopServer();
        ::setenv("PATH", oldPath_.c_str(), 1);
    }

    const std::string& home() const { return home_; }
    const std::string& wine() const { return wine_; }
    std::string log() const { return fs::exists(log_) ? zemtest::ReadAll(log_) : std::string(); }

    // The value as the game reads it, through the Proton build, in its prefix.
    std::string ReadAsTheGame() const { return GameOutput(InPrefix(wine_, {ZEM_REGREAD})); }

private:
    zemtest::SteamLayout layout_;
    std::string home_, wine_, log_, oldPath_;
};

TEST(WineProton, ValueReachesTheGameThroughSteamsBuildWithAndWithoutAServer)
{
    ProtonScenario s;
    const std::string homeWine = zemtest::ReadAll(s.home() + "/.wine/system.reg");

    const zemtest::CliRun show = s.Cli({"show"});
    ASSERT_EQ(show.status, 0) << show.err;
    for (const std::string& line :
         {"wine-prefix = " + s.prefix(), std::string("wine-prefix-found-by = launcher"), "wine = " + s.wine(),
          std::string("launcher = Steam"), std::string("launcher-id = 2400"), std::string("ignored = none")})
        EXPECT_NE(show.out.find(line + "\n"), std::string::npos) << line << "\n" << show.out;

    // No server: the file is edited, and the game reads it at its next start.
    ASSERT_FALSE(wine::ServerRunning(s.prefix()));
    const zemtest::CliRun off = s.Cli({"content", "swearing=off"});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(s.log(), "") << "no wine is needed without a server";
    EXPECT_EQ(s.ReadAsTheGame(), "64: missing\n32: 1\n");
    s.StopServer();

    // A server runs (the game is open): the value goes through Steam's build.
    s.StartServer();
    const std::string before = zemtest::ReadAll(s.hive());
    const std::string logBefore = s.log();
    const zemtest::CliRun on =
        s.TimedCli({"content", "swearing=on"}, "write through the Proton build with a running wineserver");
    ASSERT_EQ(on.status, 0) << on.err;
    const std::string used = s.log().substr(logBefore.size());
    EXPECT_NE(used.find("reg add HKLM\\SOFTWARE\\Palimor Interactive\\Quellmark /v Swearing Off"), std::string::npos)
        << used;
    EXPECT_EQ(zemtest::ReadAll(s.hive()), before) << "the tool changed system.reg under a running server";
    EXPECT_EQ(s.ReadAsTheGame(), "64: missing\n32: 0\n");
    s.StopServer();
    const auto stored = wine::hive::Lookup(zemtest::ReadAll(s.hive()), kWowKey, "Swearing Off");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, Dword(0));
    EXPECT_EQ(zemtest::ReadAll(s.home() + "/.wine/system.reg"), homeWine);
}

} // namespace
