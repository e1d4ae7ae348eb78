// A wineserver that runs in a Flatpak sandbox listens in that app's /tmp,
// which on the host is $XDG_RUNTIME_DIR/.flatpak/<app-id>/tmp. While a
// server runs, only the prefix's own Wine build may talk to it: when that
// build cannot be found or run the write is refused, naming the launcher,
// and system.reg stays as it is.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/registry.h"
#include "support/fake_prefix.h"
#include "support/temp_install.h"
#include "wine/wine.h"

namespace {

namespace fs = std::filesystem;
namespace w = wine;

std::string ServerName(const std::string& prefix)
{
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0)
        return {};
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

// Listens on socketPath, as a server does, until destroyed; its folder and
// the one above are the player's own, closed to others (mode), as Wine
// makes them.
class FakeServer {
public:
    explicit FakeServer(const std::string& socketPath, mode_t mode = 0700)
    {
        fs::create_directories(fs::path(socketPath).parent_path());
        ::chmod(fs::path(socketPath).parent_path().parent_path().c_str(), mode);
        ::chmod(fs::path(socketPath).parent_path().c_str(), mode);
        // Bound from its folder: the path may be longer than an address.
        const fs::path back = fs::current_path();
        fs::current_path(fs::path(socketPath).parent_path());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "socket");
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 5) == 0;
        fs::current_path(back);
    }
    ~FakeServer() { ::close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

class SandboxServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::canonical(tmp_.dir()).string();
        pfx_ = root_ + "/pfx";
        zemtest::MakeFakePrefix(pfx_, {.keys = "[Software\\\\Palimor Interactive\\\\Quellmark] 1\n"
                                              "\"Swearing Off\"=dword:00000000\n"});
        env_.xdgRuntimeDir = root_ + "/run";
        saved_ = w::SetEnvironmentForTests(env_);
    }
    void TearDown() override { w::SetEnvironmentForTests(saved_); }

    std::string AppTmp(const std::string& app) const { return env_.xdgRuntimeDir + "/.flatpak/" + app + "/tmp"; }
    std::string WineSocket(const std::string& app) const
    {
        return AppTmp(app) + "/.wine-" + std::to_string(::getuid()) + "/" + ServerName(pfx_) + "/socket";
    }

    zemtest::TempDir tmp_;
    std::string root_, pfx_;
    w::Environment env_;
    std::optional<w::Environment> saved_;
};

TEST_F(SandboxServer, FoundOnlyInTheOwningLaunchersAppTmp)
{
    fs::create_directories(AppTmp("org.example.Other"));
    fs::create_directories(AppTmp("com.usebottles.bottles"));
    const auto sockets = w::ServerSockets(pfx_);
    const auto has = [&](const std::string& s) { return std::find(sockets.begin(), sockets.end(), s) != sockets.end(); };
    // With no launcher known, the launchers' apps; another app's never.
    EXPECT_TRUE(has(WineSocket("com.usebottles.bottles")));
    EXPECT_FALSE(has(WineSocket("org.example.Other")));
    EXPECT_FALSE(w::ServerRunning(pfx_));

    // Any app can put a socket in its own /tmp: it is not the game's server.
    {
        FakeServer other(WineSocket("org.example.Other"));
        ASSERT_TRUE(other.ok());
        EXPECT_FALSE(w::ServerRunning(pfx_));
        EXPECT_FALSE(w::ServerRunning(pfx_, env_, {"com.usebottles.bottles"}));
    }

    FakeServer server(WineSocket("com.usebottles.bottles"));
    ASSERT_TRUE(server.ok());
    const w::Server found = w::RunningServer(pfx_, env_, {"com.usebottles.bottles"});
    EXPECT_EQ(found.socket, WineSocket("com.usebottles.bottles"));
    EXPECT_EQ(found.sandboxTmp, AppTmp("com.usebottles.bottles"));
    EXPECT_EQ(found.flatpakApp, "com.usebottles.bottles");
    // Another launcher's game, or a native launcher's, does not run there.
    EXPECT_FALSE(w::ServerRunning(pfx_, env_, {"com.valvesoftware.Steam"}));
    EXPECT_FALSE(w::ServerRunning(pfx_, env_, {}));
    // Without the runtime folder the same server is not seen.
    EXPECT_FALSE(w::ServerRunning(pfx_, w::Environment{}));

    // The game's own set-up decides: a Bottles game of the Flatpak sees it.
    w::GameWine g;
    g.prefix = {pfx_, w::Source::Launcher, {}};
    w::LauncherGame bottle;
    bottle.launcher = w::Launcher::Bottles;
    bottle.flatpakApp = "com.usebottles.bottles";
    g.launcher = bottle;
    EXPECT_TRUE(w::GameServerRunning(g));
    g.launcher->flatpakApp = "";
    EXPECT_FALSE(w::GameServerRunning(g));
}

// Wine uses a server folder only when it is the player's and closed to
// others; a socket in any other is not the game's server.
TEST_F(SandboxServer, ServerFolderOpenToOthersIsNotTheGamesServer)
{
    for (const mode_t mode : {0755, 0777, 0711}) {
        SCOPED_TRACE(mode);
        fs::remove_all(AppTmp("com.valvesoftware.Steam"));
        FakeServer server(WineSocket("com.valvesoftware.Steam"), mode);
        ASSERT_TRUE(server.ok());
        EXPECT_FALSE(w::ServerRunning(pfx_, env_, {"com.valvesoftware.Steam"}));
    }
    fs::remove_all(AppTmp("com.valvesoftware.Steam"));
    FakeServer server(WineSocket("com.valvesoftware.Steam"));
    ASSERT_TRUE(server.ok());
    EXPECT_TRUE(w::ServerRunning(pfx_, env_, {"com.valvesoftware.Steam"}));
    // A link in the folder's place is not Wine's folder either.
    const std::string wineDir = fs::path(WineSocket("com.valvesoftware.Steam")).parent_path().parent_path().string();
    fs::rename(wineDir, wineDir + ".real");
    fs::create_directory_symlink(wineDir + ".real", wineDir);
    EXPECT_FALSE(w::ServerRunning(pfx_, env_, {"com.valvesoftware.Steam"}));
}

// Steam's next start uses another build than the one running the prefix
// now (the player switched tools): a write next to the running server goes
// through the running build, never the next one.
TEST_F(SandboxServer, WriteGoesThroughTheBuildThatRunsThePrefixNow)
{
    const std::string log = root_ + "/wine.log";
    for (const char* name : {"running-wine", "next-wine"}) {
        zemtest::WriteAll(root_ + "/" + name,
                          "#!/bin/sh\necho \"" + std::string(name) + " $2\" >> '" + log + "'\n"
                          "[ \"$2\" = query ] && printf '    Swearing Off    REG_DWORD    0x1\\n'\nexit 0\n");
        ::chmod((root_ + "/" + name).c_str(), 0755);
    }
    const std::string socket = "/tmp/.wine-" + std::to_string(::getuid()) + "/" + ServerName(pfx_) + "/socket";
    struct Remove {
        std::string dir;
        ~Remove() { fs::remove_all(dir); }
    } remove{fs::path(socket).parent_path().string()};
    FakeServer server(socket);
    ASSERT_TRUE(server.ok());

    w::GameWine g;
    g.prefix = {pfx_, w::Source::Launcher, {}};
    g.prefixBits = w::Bits::Bits64;
    g.wineProgram = root_ + "/next-wine";
    g.serverWineProgram = root_ + "/running-wine";
    w::LauncherGame l;
    l.launcher = w::Launcher::Steam;
    l.prefix = pfx_;
    l.wineProgram = g.wineProgram;
    l.wineName = "GE-Proton 9-20";
    l.runningWineProgram = g.serverWineProgram;
    l.runningWineName = "Proton 9.0";
    g.launcher = l;

    const auto error = w::WriteMachineValue(g, "Software\\Palimor Interactive\\Quellmark", "Swearing Off",
                                            {platform::RegDword, std::string("\1\0\0\0", 4)});
    EXPECT_FALSE(error) << error->reason();
    EXPECT_EQ(zemtest::ReadAll(log), "running-wine add\nrunning-wine query\n");
}

struct RefusedCase {
    const char* name;
    w::Launcher launcher;
    const char* launcherWine; // @ is the test folder
    const char* usedWine;     // what discovery resolved
    const char* why;          // in the English reason
};

const RefusedCase kRefused[] = {
    {"BuildMissing", w::Launcher::Steam, "@/Proton 9.0/files/bin/wine", "@/Proton 9.0/files/bin/wine",
     "was not found"},
    {"BuildFails", w::Launcher::Heroic, "@/failing-wine", "@/failing-wine", "could not store the value"},
    {"AnotherBuild", w::Launcher::Lutris, "@/lutris/runners/wine/ge-8/bin/wine", "@/failing-wine",
     "is not the one found"},
};

class RefusedWrite : public SandboxServer, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWrite, NamesTheLauncherAndLeavesTheHiveAlone)
{
    const RefusedCase& c = GetParam();
    const auto at = [&](std::string s) { return s.front() == '@' ? root_ + s.substr(1) : s; };
    zemtest::WriteAll(root_ + "/failing-wine", "#!/bin/sh\necho 'wine client error: version mismatch' >&2\nexit 1\n");
    ::chmod((root_ + "/failing-wine").c_str(), 0755);
    FakeServer server(WineSocket("com.valvesoftware.Steam"));
    ASSERT_TRUE(server.ok());

    w::GameWine g;
    g.prefix = {pfx_, w::Source::Launcher, {}};
    g.prefixBits = w::Bits::Bits64;
    g.wineProgram = at(c.usedWine);
    w::LauncherGame l;
    l.launcher = c.launcher;
    l.prefix = pfx_;
    l.wineProgram = at(c.launcherWine);
    l.wineName = "the launcher's wine";
    l.flatpakApp = "com.valvesoftware.Steam";
    g.launcher = l;

    const std::string before = zemtest::ReadAll(pfx_ + "/system.reg");
    const auto error = w::WriteMachineValue(g, "Software\\Palimor Interactive\\Quellmark", "Swearing Off",
                                            {platform::RegDword, std::string("\1\0\0\0", 4)});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), w::ErrServerBuild);
    EXPECT_EQ(error->subject(), w::LauncherText(c.launcher));
    EXPECT_NE(error->reason().find(c.why), std::string::npos) << error->reason();
    EXPECT_NE(error->reason().find("close the game in " + w::LauncherText(c.launcher)), std::string::npos)
        << error->reason();
    EXPECT_EQ(zemtest::ReadAll(pfx_ + "/system.reg"), before);
    // Reading falls back to what the server last saved.
    const auto read = w::ReadMachineValue(g, "Software\\Palimor Interactive\\Quellmark", "Swearing Off");
    if (c.why == std::string("was not found")) {
        EXPECT_TRUE(read && read->data == std::string(4, '\0'));
    }

    // The window's box says it in the interface language.
    zemtest::TempInstall inst;
    modZEM_Setup_Main::SetPathGlobals(inst.dir());
    modZEM_Setup_Main::GuiLanguage = "German";
    const std::string box = modZEM_Setup_Main::ErrorMessageText("RegistryFailed.Message", *error);
    modZEM_Setup_Main::GuiLanguage = "English";
    EXPECT_NE(box.find("Schlie\xC3\x9F" "en Sie das Spiel in " + w::LauncherText(c.launcher)), std::string::npos)
        << box;
}

INSTANTIATE_TEST_SUITE_P(Builds, RefusedWrite, ::testing::ValuesIn(kRefused),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
