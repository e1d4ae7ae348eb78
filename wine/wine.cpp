#include "wine/wine.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iterator>

#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/path.h"
#include "platform/reg_syntax.h"
#include "wine/launcher.h"
#include "wine/wine_hive.h"

namespace wine {

// The operating system services this room builds on.
using namespace platform;
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "Wine";
constexpr int kWineTimeoutMs = 60000;

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Absolute, "." and ".." folded, links resolved where the folder exists.
std::string Absolute(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// The few header lines of system.reg are enough for #arch=.
std::string HiveHead(const std::string& prefixFolder)
{
    int fd = ::open((prefixFolder + "/system.reg").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool Connects(const std::string& socketPath)
{
    std::string path = socketPath;
    int dirFd = -1;
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) {
        // Too long for an address: reach it through its open folder.
        size_t slash = path.rfind('/');
        dirFd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return false;
        path = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
    }
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = false;
    if (s >= 0) {
        int r;
        while ((r = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr)) < 0 && errno == EINTR) {
        }
        ok = r == 0;
        ::close(s);
    }
    if (dirFd >= 0)
        ::close(dirFd);
    return ok;
}

// $XDG_RUNTIME_DIR/.flatpak, where Flatpak keeps each app's /tmp.
std::string FlatpakRuntimeFolder(const Environment& env)
{
    if (env.xdgRuntimeDir.empty() || env.xdgRuntimeDir.front() != '/')
        return {};
    return env.xdgRuntimeDir + "/.flatpak";
}

// The host folders the given Flatpak apps have as /tmp, where they exist.
std::vector<std::string> FlatpakTmpFolders(const Environment& env, const std::vector<std::string>& apps)
{
    std::vector<std::string> folders;
    const std::string base = FlatpakRuntimeFolder(env);
    if (base.empty())
        return folders;
    for (const std::string& app : apps)
        if (!app.empty() && app.find('/') == std::string::npos && app != "." && app != ".." &&
            IsFolder(base + "/" + app + "/tmp"))
            folders.push_back(base + "/" + app + "/tmp");
    return folders;
}

// A folder Wine accepts for its server: a real folder of this user's that no
// one else may enter. Another user (or a folder made writable by others)
// could otherwise put a socket there that passes for the game's server.
bool WineServerFolder(const std::string& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

std::string ViewOption(const GameWine& g)
{
    return g.wow64View || g.prefixBits == Bits::Bits32 ? "/reg:32" : "/reg:64";
}

std::string FirstLine(const std::string& text)
{
    std::string t = Trimmed(text);
    size_t nl = t.find_first_of("\r\n");
    return nl == std::string::npos ? t : t.substr(0, nl);
}

// The build that talks to a running server: the one found for it, else
// the one the game starts with.
std::string ServerWine(const GameWine& g)
{
    return g.serverWineProgram.empty() ? g.wineProgram : g.serverWineProgram;
}

// Runs "wine reg ..." in the prefix; the output, or the error.
struct RegRun {
    CapturedRun run;
    std::optional<zem::Error> error;
};

// Runs "wine reg ..." in the prefix, next to its running server: a server
// in a Flatpak sandbox is reached from inside the same /tmp (a bubblewrap
// sandbox that has the app's /tmp as its own), since a wine outside would
// not find it and start a second server on the same prefix.
RegRun RunReg(const GameWine& g, const Server& server, std::vector<std::string> args)
{
    RegRun r;
    if (ServerWine(g).empty()) {
        r.error = zem::Error(g.choice.wine.empty() ? "wine" : g.choice.wine, "wine was not found", ErrNoWine);
        return r;
    }
    args.insert(args.begin(), "reg");
    // The build the server belongs to, which may differ from the one the
    // next start uses.
    GameWine server_g = g;
    server_g.wineProgram = ServerWine(g);
    ExactProgram prog = WineCommand(server_g, std::move(args));
    prog.environment.emplace_back("WINEDEBUG", "-all");
    if (!server.sandboxTmp.empty()) {
        const std::string bwrap = FindOnPath("bwrap");
        if (bwrap.empty()) {
            r.error = zem::Error("bwrap", "bwrap (bubblewrap) is needed to reach the Wine running in the Flatpak "
                                          "sandbox of " + server.flatpakApp + ", and it was not found", ENOENT);
            return r;
        }
        std::vector<std::string> wrapped = {"--dev-bind", "/", "/", "--bind", server.sandboxTmp, "/tmp", "--",
                                            prog.program};
        wrapped.insert(wrapped.end(), prog.args.begin(), prog.args.end());
        prog.program = bwrap;
        prog.args = std::move(wrapped);
        prog.environment.emplace_back("TMPDIR", "/tmp");
    }
    r.run = RunCaptured(prog, kWineTimeoutMs);
    if (!r.run.started)
        r.error = zem::Error(ServerWine(g), r.run.reason, r.run.error);
    else if (r.run.timedOut)
        r.error = zem::Error(ServerWine(g), "wine reg " + r.run.reason);
    return r;
}

// The value in the output of "wine reg query KEY /v NAME":
//     NAME    REG_DWORD    0x1
std::optional<RegData> ParseQuery(const std::string& out, const std::string& valueName)
{
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t b = line.find_first_not_of(' ');
        if (b == std::string::npos)
            continue;
        line = line.substr(b);
        const std::string sep = "    ";
        if (line.size() <= valueName.size() + sep.size() || !EqualsNoCase(line.substr(0, valueName.size()), valueName) ||
            line.compare(valueName.size(), sep.size(), sep) != 0)
            continue;
        std::string rest = line.substr(valueName.size() + sep.size());
        size_t typeEnd = rest.find(sep);
        std::string type = rest.substr(0, typeEnd);
        std::string data = typeEnd == std::string::npos ? std::string() : rest.substr(typeEnd + sep.size());
        if (type == "REG_DWORD") {
            if (data.rfind("0x", 0) != 0)
                return std::nullopt;
            auto v = regsyntax::ParseDwordDigits(data.substr(2));
            if (!v)
                return std::nullopt;
            return RegData{RegDword, regsyntax::DwordBytes(*v)};
        }
        if (type == "REG_SZ")
            return RegData{RegSz, data + '\0'};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<RegData> QueryWithWine(const GameWine& g, const Server& server, const std::string& subKey,
                                     const std::string& valueName, std::string* failure = nullptr)
{
    RegRun r = RunReg(g, server, {"query", "HKLM\\" + subKey, "/v", valueName, ViewOption(g)});
    if (r.error || r.run.status != 0) {
        if (failure)
            *failure = r.error ? r.error->reason() : "wine reg query ended with status " + std::to_string(r.run.status);
        return std::nullopt;
    }
    return ParseQuery(r.run.out, valueName);
}

std::optional<zem::Error> WriteWithWine(const GameWine& g, const Server& server, const std::string& subKey,
                                        const std::string& valueName, const RegData& value)
{
    std::string type;
    std::string data;
    if (value.type == RegDword && value.data.size() == 4) {
        type = "REG_DWORD";
        data = std::to_string(regsyntax::DwordFromBytes(value.data));
    } else if (value.type == RegSz && !value.data.empty() && value.data.find('\0') == value.data.size() - 1) {
        type = "REG_SZ";
        data = value.data.substr(0, value.data.size() - 1);
    } else {
        return zem::Error(g.prefix.folder, "only numbers and single texts can be written while Wine is running");
    }
    RegRun r = RunReg(g, server, {"add", "HKLM\\" + subKey, "/v", valueName, "/t", type, "/d", data, "/f", ViewOption(g)});
    if (r.error)
        return r.error;
    if (r.run.status != 0) {
        std::string why = FirstLine(r.run.err.empty() ? r.run.out : r.run.err);
        return zem::Error(g.prefix.folder, "wine reg add ended with status " + std::to_string(r.run.status) +
                                               (why.empty() ? std::string() : ": " + why));
    }
    std::string failure;
    auto back = QueryWithWine(g, server, subKey, valueName, &failure);
    if (!back || *back != value)
        return zem::Error(g.prefix.folder, failure.empty() ? "the value read back from Wine differs" : failure);
    return std::nullopt;
}

// Why the Wine build that must talk to a running server cannot: empty when
// it can. For a launcher's game that is the launcher's own build (unless
// the player chose one): a different build against its server fails with a
// version mismatch or worse.
std::string ServerBuildProblem(const GameWine& g)
{
    const std::string wine = ServerWine(g);
    if (wine.empty())
        return "was not found";
    const std::string launcherBuild = !g.launcher                                ? std::string()
                                      : !g.launcher->runningWineProgram.empty() ? g.launcher->runningWineProgram
                                                                                 : g.launcher->wineProgram;
    if (g.choice.wine.empty() && !launcherBuild.empty() && Absolute(launcherBuild) != Absolute(wine))
        return "is not the one found (" + wine + ")";
    if (!IsFile(wine))
        return "was not found";
    if (::access(wine.c_str(), X_OK) != 0)
        return "cannot be run";
    return {};
}

// Owned by a launcher, or running in a sandbox: only the prefix's own build
// in the right place may talk to this server.
bool GuardedServer(const GameWine& g, const Server& server)
{
    return g.launcher.has_value() || !server.sandboxTmp.empty();
}

zem::Error ServerBuildError(const GameWine& g, const Server& server, const std::string& problem)
{
    const std::string who = g.launcher ? LauncherText(g.launcher->launcher)
                            : !server.flatpakApp.empty() ? server.flatpakApp
                                                         : std::string("Wine");
    const bool running = g.launcher && !g.launcher->runningWineProgram.empty();
    const std::string launcherName = !g.launcher ? std::string()
                                     : running   ? g.launcher->runningWineName
                                                 : g.launcher->wineName;
    const std::string launcherProgram = !g.launcher ? std::string()
                                        : running   ? g.launcher->runningWineProgram
                                                    : g.launcher->wineProgram;
    std::string build = !launcherName.empty() ? launcherName : "wine";
    const std::string program = !launcherProgram.empty() ? launcherProgram : ServerWine(g);
    return zem::Error(program.empty() ? g.prefix.folder : program,
                      "the game's Wine is running, and " + who + "'s Wine build for it (" + build + ") " + problem +
                          "; close the game in " + who + " and try again (nothing was changed)",
                      ErrServerBuild, who);
}

} // namespace

bool Choice::automatic() const
{
    return prefix.empty() || EqualsNoCase(prefix, "auto");
}

bool Choice::directStart() const
{
    return EqualsNoCase(start, "direct");
}

Choice LoadChoice(const std::string& iniPath)
{
    return {GetProfileString(iniPath, kSection, "Prefix"), GetProfileString(iniPath, kSection, "Wine"),
            GetProfileString(iniPath, kSection, "Start")};
}

bool SaveChoice(const std::string& iniPath, const Choice& choice)
{
    // The start key appears once the player has chosen a start.
    const bool start = !choice.start.empty() || !GetProfileString(iniPath, kSection, "Start").empty();
    return WriteProfileString(iniPath, kSection, "Prefix", choice.prefix) &&
           WriteProfileString(iniPath, kSection, "Wine", choice.wine) &&
           (!start || WriteProfileString(iniPath, kSection, "Start", choice.start));
}

namespace {
std::optional<Environment>& TestEnvironment()
{
    static std::optional<Environment> env;
    return env;
}
} // namespace

std::optional<Environment> SetEnvironmentForTests(std::optional<Environment> env)
{
    std::optional<Environment> previous = std::move(TestEnvironment());
    TestEnvironment() = std::move(env);
    return previous;
}

Environment Environment::FromProcess()
{
    if (TestEnvironment())
        return *TestEnvironment();
    Environment env;
    if (const char* p = std::getenv("WINEPREFIX"))
        env.winePrefix = p;
    if (const char* h = std::getenv("HOME"))
        env.home = h;
    if (const char* v = std::getenv("XDG_CONFIG_HOME"))
        env.xdgConfigHome = v;
    if (const char* v = std::getenv("XDG_DATA_HOME"))
        env.xdgDataHome = v;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"))
        env.xdgRuntimeDir = v;
    if (const char* v = std::getenv("PATH"))
        env.path = v;
    if (const char* v = std::getenv("STEAM_EXTRA_COMPAT_TOOLS_PATHS"))
        env.steamExtraCompatToolsPaths = v;
    return env;
}

// Relative XDG values are invalid and ignored, as the base directory rules say.
std::string Environment::configHome() const
{
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        return xdgConfigHome;
    return home.empty() ? std::string() : home + "/.config";
}

std::string Environment::dataHome() const
{
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        return xdgDataHome;
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string SourceText(Source source)
{
    switch (source) {
    case Source::Choice:
        return "saved choice";
    case Source::Launcher:
        return "launcher";
    case Source::AboveInstallation:
        return "folder above the installation";
    case Source::WinePrefixVariable:
        return "WINEPREFIX";
    case Source::HomeWine:
        return "~/.wine";
    case Source::None:
        break;
    }
    return "none";
}

bool IsPrefix(const std::string& folder)
{
    return !folder.empty() && IsFile(folder + "/system.reg");
}

namespace {

// A prefix the rules below may use: one the player owns and no one else may
// write (Wine itself refuses another user's prefix).
bool Usable(const std::string& folder, std::vector<Ignored>& ignored)
{
    const std::string why = PrefixUnsafeReason(folder);
    if (why.empty())
        return true;
    ignored.push_back({folder, why});
    return false;
}

// The saved prefix when it is one; otherwise records it as ignored.
std::optional<std::string> ChosenPrefix(const std::string& installDir, const Choice& choice, const Environment& env,
                                        Prefix& found)
{
    if (choice.automatic())
        return std::nullopt;
    std::string folder = choice.prefix;
    if (folder.rfind("~/", 0) == 0 && !env.home.empty())
        folder = env.home + folder.substr(1);
    else if (folder.front() != '/')
        folder = installDir + "/" + folder;
    folder = Absolute(folder);
    if (IsPrefix(folder))
        return folder;
    found.ignoredChoice = choice.prefix;
    return std::nullopt;
}

// The prefix rules for a prefix made by hand: the nearest folder above the
// installation holding system.reg and drive_c, $WINEPREFIX, ~/.wine; each
// only when the player may trust it.
void HandMadePrefix(const std::string& installDir, const Environment& env, Prefix& found,
                    std::vector<Ignored>& ignored)
{
    const std::string inst = Absolute(installDir);
    for (fs::path p = fs::path(inst).parent_path(); !p.empty(); p = p.parent_path()) {
        const std::string dir = p.string();
        if (IsPrefix(dir) && IsFolder(dir + "/drive_c") && Usable(dir, ignored)) {
            found.folder = dir;
            found.source = Source::AboveInstallation;
            return;
        }
        if (p == p.root_path())
            break;
    }
    if (!env.winePrefix.empty() && env.winePrefix.front() == '/' && IsPrefix(Absolute(env.winePrefix)) &&
        Usable(Absolute(env.winePrefix), ignored)) {
        found.folder = Absolute(env.winePrefix);
        found.source = Source::WinePrefixVariable;
        return;
    }
    if (!env.home.empty() && IsPrefix(Absolute(env.home + "/.wine")) && Usable(Absolute(env.home + "/.wine"), ignored)) {
        found.folder = Absolute(env.home + "/.wine");
        found.source = Source::HomeWine;
    }
}

// "wine" (or another name) on the given PATH; the process's when empty.
std::string OnPath(const std::string& name, const std::string& path)
{
    if (path.empty())
        return FindOnPath(name);
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t colon = path.find(':', pos);
        std::string dir = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        pos = colon == std::string::npos ? path.size() + 1 : colon + 1;
        if (dir.empty() || dir.front() != '/')
            continue;
        const std::string candidate = dir + "/" + name;
        if (IsFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// A launcher's programs are run by the tool: each one the player may not
// trust is dropped and named (no other build takes its place).
void HoldProgramsToOwnership(LauncherGame& game, std::vector<Ignored>& ignored)
{
    for (std::string* program : {&game.wineProgram, &game.umu}) {
        if (program->empty())
            continue;
        if (const std::string why = ProgramUnsafeReason(*program); !why.empty()) {
            ignored.push_back({*program, why});
            program->clear();
        }
    }
    if (!game.protonPath.empty() && game.protonPath.front() == '/') {
        if (const std::string why = ProgramUnsafeReason(game.protonPath + "/proton"); !why.empty()) {
            ignored.push_back({game.protonPath, why});
            game.protonPath.clear();
            game.umu.clear();
        }
    }
}

} // namespace

Prefix FindPrefix(const std::string& installDir, const Choice& choice, const Environment& env)
{
    Prefix found;
    if (auto chosen = ChosenPrefix(installDir, choice, env, found))
        return {*chosen, Source::Choice, {}};
    std::vector<Ignored> ignored;
    HandMadePrefix(installDir, env, found, ignored);
    return found;
}

std::string BitsText(Bits bits)
{
    switch (bits) {
    case Bits::Bits32:
        return "32-bit";
    case Bits::Bits64:
        return "64-bit";
    case Bits::Unknown:
        break;
    }
    return "unknown";
}

Bits ProgramBits(const std::string& exePath)
{
    int fd = ::open(exePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Bits::Unknown;
    unsigned char dos[64];
    unsigned char pe[6];
    Bits bits = Bits::Unknown;
    if (::pread(fd, dos, sizeof dos, 0) == static_cast<ssize_t>(sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        const uint32_t at = dos[0x3C] | (dos[0x3D] << 8) | (dos[0x3E] << 16) | (static_cast<uint32_t>(dos[0x3F]) << 24);
        if (::pread(fd, pe, sizeof pe, static_cast<off_t>(at)) == static_cast<ssize_t>(sizeof pe) && pe[0] == 'P' &&
            pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
            const unsigned machine = pe[4] | (pe[5] << 8);
            if (machine == 0x14c)
                bits = Bits::Bits32;
            else if (machine == 0x8664 || machine == 0xAA64)
                bits = Bits::Bits64;
        }
    }
    ::close(fd);
    return bits;
}

Bits PrefixBits(const std::string& prefixFolder)
{
    const std::string arch = hive::Arch(HiveHead(prefixFolder));
    return arch == "win32" ? Bits::Bits32 : arch == "win64" ? Bits::Bits64 : Bits::Unknown;
}

std::vector<std::string> LauncherFlatpaks()
{
    return {"com.valvesoftware.Steam", "com.heroicgameslauncher.hgl", "net.lutris.Lutris", "com.usebottles.bottles"};
}

std::vector<std::string> SandboxApps(const GameWine& g)
{
    if (!g.launcher)
        return LauncherFlatpaks();
    if (g.launcher->flatpakApp.empty())
        return {};
    return {g.launcher->flatpakApp};
}

bool GameServerRunning(const GameWine& g)
{
    return g.hasPrefix() && ServerRunning(g.prefix.folder, Environment::FromProcess(), SandboxApps(g));
}

std::vector<std::string> ServerSockets(const std::string& prefixFolder, const Environment& env,
                                       const std::vector<std::string>& sandboxApps)
{
    std::vector<std::string> sockets;
    struct stat st {};
    if (::stat(prefixFolder.c_str(), &st) != 0)
        return sockets;
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::string wineDir = ".wine-" + std::to_string(::getuid());
    sockets.push_back("/tmp/" + wineDir + "/" + name + "/socket");

    // Debian's Wine makes a private folder under the temporary folder and
    // writes its name into the prefix.
    std::string priv;
    int fd = ::open((prefixFolder + "/wineserver").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat named {};
    if (fd >= 0 && (::fstat(fd, &named) != 0 || !S_ISREG(named.st_mode))) {
        ::close(fd); // a pipe or device there names no folder
        fd = -1;
    }
    if (fd >= 0) {
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n > 0)
            priv = Trimmed(std::string(buf, static_cast<size_t>(n)));
    }
    if (!priv.empty() && priv.find('/') == std::string::npos && priv != "." && priv != "..") {
        const char* tmp = std::getenv("TMPDIR");
        for (std::string base : {std::string(tmp && tmp[0] == '/' ? tmp : "/tmp"), std::string("/tmp")}) {
            std::string s = base + "/" + priv + "/" + name + "/socket";
            if (std::find(sockets.begin(), sockets.end(), s) == sockets.end())
                sockets.push_back(s);
        }
    }

    // A launcher's Wine in a Flatpak sandbox listens in that app's /tmp.
    for (const std::string& sandboxTmp : FlatpakTmpFolders(env, sandboxApps)) {
        sockets.push_back(sandboxTmp + "/" + wineDir + "/" + name + "/socket");
        if (!priv.empty() && priv.find('/') == std::string::npos && priv != "." && priv != "..")
            sockets.push_back(sandboxTmp + "/" + priv + "/" + name + "/socket");
    }
    return sockets;
}

Server RunningServer(const std::string& prefixFolder, const Environment& env,
                     const std::vector<std::string>& sandboxApps)
{
    Server server;
    const std::string flatpaks = FlatpakRuntimeFolder(env);
    for (const std::string& s : ServerSockets(prefixFolder, env, sandboxApps)) {
        const fs::path serverFolder = fs::path(s).parent_path();
        if (!WineServerFolder(serverFolder.parent_path().string()) || !WineServerFolder(serverFolder.string()) ||
            !Connects(s))
            continue;
        server.socket = s;
        // <runtime>/.flatpak/<app>/tmp/...
        if (!flatpaks.empty() && s.compare(0, flatpaks.size() + 1, flatpaks + "/") == 0) {
            const size_t appEnd = s.find('/', flatpaks.size() + 1);
            server.flatpakApp = s.substr(flatpaks.size() + 1, appEnd - flatpaks.size() - 1);
            server.sandboxTmp = s.substr(0, appEnd) + "/tmp";
        }
        break;
    }
    return server;
}

bool ServerRunning(const std::string& prefixFolder, const Environment& env,
                   const std::vector<std::string>& sandboxApps)
{
    return RunningServer(prefixFolder, env, sandboxApps).running();
}

std::string WineProgram(const Choice& choice)
{
    if (choice.wine.empty())
        return FindOnPath("wine");
    if (choice.wine.find('/') == std::string::npos)
        return FindOnPath(choice.wine);
    const std::string path = Absolute(choice.wine);
    return IsFile(path) && ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

GameWine ForInstallation(const std::string& installDir, const std::string& iniPath, const Environment& env)
{
    GameWine g;
    g.choice = LoadChoice(iniPath);
    if (auto chosen = ChosenPrefix(installDir, g.choice, env, g.prefix)) {
        g.prefix.folder = *chosen;
        g.prefix.source = Source::Choice;
    } else if (std::vector<LauncherGame> games = FindLauncherGames(installDir, env, g.ignored); !games.empty()) {
        // Several launchers name it: the one that ran it last decides; the
        // others are named, so that the player can choose one of them.
        for (LauncherGame& game : games)
            HoldProgramsToOwnership(game, g.ignored);
        g.launcher = std::move(games.front());
        g.otherLaunchers.assign(std::make_move_iterator(games.begin() + 1), std::make_move_iterator(games.end()));
        // The launcher's records name the installation: its prefix or none,
        // never another one the game does not run in.
        const std::string& pfx = g.launcher->prefix;
        if (!pfx.empty()) {
            if (!IsPrefix(pfx))
                g.ignored.push_back({pfx, "no system.reg"});
            else if (Usable(pfx, g.ignored))
                g.prefix = {Absolute(pfx), Source::Launcher, g.prefix.ignoredChoice};
        }
    } else {
        HandMadePrefix(installDir, env, g.prefix, g.ignored);
    }
    g.gameProgram = ResolvePath(installDir + "\\quel.exe");
    g.gameBits = ProgramBits(g.gameProgram);
    // The player's wine, else the launcher's build, else the PATH's. A Proton
    // prefix whose build was not found gets none: another build would
    // upgrade it, or clash with its running server.
    const bool proton =
        g.launcher && (g.launcher->launcher == Launcher::Steam || g.launcher->launcher == Launcher::SteamShortcut);
    if (!g.choice.wine.empty())
        g.wineProgram = g.choice.wine.find('/') == std::string::npos ? OnPath(g.choice.wine, env.path)
                                                                     : WineProgram(g.choice);
    else if (g.launcher && !g.launcher->wineProgram.empty())
        g.wineProgram = g.launcher->wineProgram;
    else if (!proton && (!g.launcher || g.launcher->pathWine))
        g.wineProgram = OnPath("wine", env.path);
    // A server running now belongs to the build that started it.
    g.serverWineProgram = g.choice.wine.empty() && g.launcher && !g.launcher->runningWineProgram.empty()
                              ? g.launcher->runningWineProgram
                              : g.wineProgram;
    if (g.hasPrefix()) {
        g.prefixBits = PrefixBits(g.prefix.folder);
        g.wow64View = g.gameBits == Bits::Bits32 && g.prefixBits == Bits::Bits64;
        struct stat st {};
        if (::stat(g.prefix.folder.c_str(), &st) == 0) {
            g.prefixDevice = st.st_dev;
            g.prefixInode = st.st_ino;
        }
    }
    return g;
}

void ProbeServer(GameWine& g, const Environment& env)
{
    g.server = g.hasPrefix() ? RunningServer(g.prefix.folder, env, SandboxApps(g)) : Server{};
}

std::string PrefixChangedReason(const GameWine& g)
{
    if (!g.hasPrefix())
        return {};
    struct stat st {};
    if (::stat(g.prefix.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "the folder is gone";
    // A set-up made by hand (no identity kept) is taken as it is.
    if (g.prefixInode != 0 && (st.st_dev != g.prefixDevice || st.st_ino != g.prefixInode))
        return "the path now leads to another folder";
    if (!IsPrefix(g.prefix.folder))
        return "it no longer holds system.reg";
    if (g.prefix.source != Source::Choice)
        if (std::string why = PrefixUnsafeReason(g.prefix.folder); !why.empty())
            return why;
    return {};
}

std::string LauncherNoPrefixReason(const GameWine& g)
{
    if (!g.launcher || g.hasPrefix())
        return {};
    const LauncherGame& l = *g.launcher;
    const std::string who = LauncherText(l.launcher) + (l.id.empty() ? "" : " (id " + l.id + ")");
    // The reason: what was said of its prefix, else the last thing passed
    // over (a reader that cannot use the game's entry names it last).
    const Ignored* why = g.ignored.empty() ? nullptr : &g.ignored.back();
    for (const Ignored& i : g.ignored)
        if (!l.prefix.empty() ? i.what == l.prefix : !l.id.empty() && i.what.find("/" + l.id + "/") != std::string::npos)
            why = &i;
    return who + " runs this game, but its Wine prefix cannot be used" +
           (why ? " (" + why->what + ": " + why->why + ")" : std::string());
}

std::string LauncherNamesNoPrefix(const GameWine& g)
{
    const std::string reason = LauncherNoPrefixReason(g);
    return reason.empty() ? reason : reason + "; nothing is written to another prefix; " + kChoosePrefixByHand;
}

std::string ViewKey(const std::string& subKey, bool wow64View)
{
    const size_t cut = subKey.find('\\');
    const std::string first = subKey.substr(0, cut);
    if (!wow64View || !EqualsNoCase(first, "Software"))
        return subKey;
    return first + "\\Wow6432Node" + (cut == std::string::npos ? std::string() : subKey.substr(cut));
}

ExactProgram WineCommand(const GameWine& g, std::vector<std::string> args)
{
    ExactProgram prog;
    prog.program = g.wineProgram;
    prog.args = std::move(args);
    if (g.hasPrefix())
        prog.environment.emplace_back("WINEPREFIX", g.prefix.folder);
    return prog;
}

namespace {

// The value as Wine would load it from the hive file, read a block at a
// time: a large hive is never held whole. Nothing when the file cannot be
// read to its end.
std::optional<RegData> ScanHiveFile(const std::string& file, const std::string& key, const std::string& valueName)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    hive::Scanner scan(key, valueName);
    char block[32768];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        scan.Feed(std::string_view(block, static_cast<size_t>(n)));
    }
    ::close(fd);
    return scan.Finish();
}

} // namespace

bool ReadNeedsWine(const GameWine& g)
{
    return g.hasPrefix() && (g.server ? g.server->running() : GameServerRunning(g));
}

std::optional<RegData> ReadMachineValue(const GameWine& g, const std::string& subKey, const std::string& valueName)
{
    if (!g.hasPrefix())
        return std::nullopt;
    try {
        const Server server =
            g.server ? *g.server : RunningServer(g.prefix.folder, Environment::FromProcess(), SandboxApps(g));
        // Without a usable build the file tells what the server last saved.
        if (server.running() && !(GuardedServer(g, server) && !ServerBuildProblem(g).empty()))
            return QueryWithWine(g, server, subKey, valueName);
        return ScanHiveFile(g.hiveFile(), ViewKey(subKey, g.wow64View), valueName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<zem::Error> WriteMachineValue(const GameWine& g, const std::string& subKey,
                                            const std::string& valueName, const RegData& value)
{
    if (!g.hasPrefix() && g.launcher)
        return zem::Error(g.launcher->prefix.empty() ? g.launcher->root : g.launcher->prefix,
                          LauncherNamesNoPrefix(g));
    if (!g.hasPrefix())
        return zem::Error(std::string(), "no Wine prefix");
    // The prefix shown to the player, or nothing: never another folder that
    // has taken its path since.
    if (const std::string why = PrefixChangedReason(g); !why.empty())
        return zem::Error(g.prefix.folder, "the Wine prefix found when the tool started cannot be used any more (" +
                                               why + "); nothing was written. Start the tool again");
    try {
        // A running server holds the hive in memory and writes it back
        // later: the file is not ours to change then, and only the prefix's
        // own build may talk to it.
        const Server server = RunningServer(g.prefix.folder, Environment::FromProcess(), SandboxApps(g));
        if (server.running()) {
            if (!GuardedServer(g, server))
                return WriteWithWine(g, server, subKey, valueName, value);
            if (const std::string problem = ServerBuildProblem(g); !problem.empty())
                return ServerBuildError(g, server, problem);
            if (auto failed = WriteWithWine(g, server, subKey, valueName, value))
                return ServerBuildError(g, server, "could not store the value (" + failed->reason() + ")");
            return std::nullopt;
        }
        const std::string file = g.hiveFile();
        const std::string key = ViewKey(subKey, g.wow64View);
        hive::Edit edit = hive::SetValue(ReadFile(file), key, valueName, value,
                                                 static_cast<int64_t>(std::time(nullptr)));
        if (!edit.ok)
            return zem::Error(file, edit.error);
        // Only a file from which Wine would load the value is written, and
        // "saved" is said only when the file on disk then gives it.
        if (hive::Lookup(edit.bytes, key, valueName) != value)
            return zem::Error(file, "Wine would not read the value from the edited file; it was left unchanged");
        WriteFileAtomic(file, edit.bytes, Durability::Flush);
        if (ScanHiveFile(file, key, valueName) != value)
            return zem::Error(file, "the value read back from the file differs (changed by another program?)");
        return std::nullopt;
    } catch (const zem::Error& e) {
        return e;
    } catch (const std::exception& e) {
        return zem::Error(g.prefix.folder, e.what());
    }
}

} // namespace wine
