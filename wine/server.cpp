#include "wine/server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "wine/files.h"
#include "wine/launchers/table.h"

namespace wine {

// The operating system services this room builds on.
using namespace platform;
namespace {

namespace fs = std::filesystem;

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

} // namespace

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

} // namespace wine
