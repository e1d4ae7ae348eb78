#include "ui/raise_channel.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "platform/app.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace zemui {

namespace {

constexpr char kRequest[] = "raise";
constexpr char kAnswer[] = "ok\n";
constexpr std::size_t kMaxToken = 512;

// Activation tokens are short printable texts; anything else is not passed on.
bool UsableToken(const std::string& token)
{
    return !token.empty() && token.size() <= kMaxToken &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// A folder only this user can create files in: a real folder (not a link),
// owned by the user, with no permissions for group or others.
bool OwnClosedFolder(const std::string& path, std::string* why)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        *why = path + " is not a folder";
    else if (st.st_uid != ::geteuid())
        *why = path + " belongs to user " + std::to_string(st.st_uid);
    else if ((st.st_mode & 077) != 0)
        *why = path + " is open to other users";
    else
        return true;
    return false;
}

// The folder for the socket: the runtime folder when it is the user's own
// and closed, otherwise "zem-setup-<uid>" in the temporary folder, which
// another user may have made first (then there is no channel).
std::string PrivateFolder(bool create, std::string* why)
{
    std::string runtimeWhy = "XDG_RUNTIME_DIR is not set";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (OwnClosedFolder(folder, &runtimeWhy))
            return folder;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/zem-setup-" + std::to_string(::geteuid());
    if (create && ::mkdir(folder.c_str(), 0700) == 0)
        (void)::chmod(folder.c_str(), 0700); // whatever the umask
    std::string tmpWhy;
    if (OwnClosedFolder(folder, &tmpWhy))
        return folder;
    *why = runtimeWhy + "; " + tmpWhy;
    return {};
}

bool Address(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Only a peer of our own user counts.
bool PeerIsOurUser(int fd)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
}

// Reads one line (without its line break) of at most maxLength characters,
// until the peer closed or time ran out.
bool ReceiveLine(int fd, std::string& line, std::size_t maxLength, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    line.clear();
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        if (line.size() == maxLength)
            return false;
        line += c;
    }
}

unsigned long long InodeAt(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
}

} // namespace

RaiseServer::RaiseServer(QWidget* window, int listeningFd, std::string socketPath)
    : QObject(window), window_(window), fd_(listeningFd), path_(std::move(socketPath)), ino_(InodeAt(path_))
{
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { Answer(); });
}

RaiseServer::~RaiseServer()
{
    ::close(fd_);
    // Another window of the same user may have taken the name over since.
    if (ino_ != 0 && InodeAt(path_) == ino_)
        ::unlink(path_.c_str());
}

void RaiseServer::Answer()
{
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    // A short wait for the request: the asking start sends it at once.
    std::string line;
    if (PeerIsOurUser(peer) && ReceiveLine(peer, line, sizeof kRequest + kMaxToken, 200) &&
        line.compare(0, sizeof kRequest - 1, kRequest) == 0 &&
        (line.size() == sizeof kRequest - 1 || line[sizeof kRequest - 1] == ' ')) {
        const std::string token = line.size() > sizeof kRequest ? line.substr(sizeof kRequest) : std::string();
        BringForward(UsableToken(token) ? token : std::string());
        (void)!::send(peer, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
    }
    ::close(peer);
}

void RaiseServer::BringForward(const std::string& token)
{
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    // Qt's Wayland plugin activates a window with the token it finds in
    // XDG_ACTIVATION_TOKEN when asked to; the variable is ours only for
    // this request, and never reaches the game the tool starts later.
    if (!token.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
    window_->activateWindow();
    emit broughtForward(QString::fromStdString(token));
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

std::string RaiseChannelPath(const std::string& appDir, bool create, std::string* why)
{
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    struct stat st{};
    if (::stat(platform::ResolvePath(appDir).c_str(), &st) != 0) {
        reason = appDir + ": " + std::strerror(errno);
        return {};
    }
    const std::string folder = PrivateFolder(create, &reason);
    if (folder.empty())
        return {};
    std::string path = folder + "/zem-setup-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
                       std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".sock";
    sockaddr_un addr{};
    if (!Address(path, addr)) {
        reason = path + ": the name is too long for a socket";
        return {};
    }
    return path;
}

RaiseServer* ServeRaiseRequests(QWidget* window, std::string* why)
{
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    const std::string path = RaiseChannelPath(modZEM_Setup_Main::AppDir, true, &reason);
    sockaddr_un addr{};
    if (!Address(path, addr))
        return nullptr;
    // Whatever lies under the name in our own folder is left from a run
    // that ended without removing it.
    struct stat old{};
    if (::lstat(path.c_str(), &old) == 0 && !S_ISDIR(old.st_mode))
        ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = std::string("no socket: ") + std::strerror(errno);
        return nullptr;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        reason = path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return new RaiseServer(window, fd, path);
}

bool AskRunningToolToRaise(const std::string& appDir, const std::string& activationToken, int timeoutMs)
{
    sockaddr_un addr{};
    if (!Address(RaiseChannelPath(appDir), addr))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    std::string request = kRequest;
    if (UsableToken(activationToken))
        request += " " + activationToken;
    request += "\n";
    std::string answer;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                          PeerIsOurUser(fd) &&
                          ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(request.size()) &&
                          ReceiveLine(fd, answer, 8, timeoutMs) && answer + "\n" == kAnswer;
    ::close(fd);
    return answered;
}

modZEM_Setup_Main::StartupServices WithRaiseRequest(modZEM_Setup_Main::StartupServices services)
{
    services.earlierInstanceRunning = [inUse = services.earlierInstanceRunning, dir = services.appDir] {
        if (!inUse || !inUse())
            return false;
        if (platform::CurrentInstanceLockState() == platform::InstanceLockState::Blocked) {
            const std::string text = "ZEM Setup cannot make sure that it runs only once for this installation: " +
                                     platform::InstanceLockProblem() + ".";
            std::fprintf(stderr, "zem-setup: %s\n", text.c_str());
            platform::ShowMessageBox(text, "Quellmark ZEM Setup", platform::MbStop);
            return true;
        }
        const char* given = std::getenv("XDG_ACTIVATION_TOKEN");
        const std::string token = given ? given : "";
        const bool raised = AskRunningToolToRaise(dir, token);
        if (!raised)
            std::fprintf(stderr,
                         "zem-setup: ZEM Setup is already open for %s (or zem-setup-cli is working on it); its "
                         "window could not be brought forward.\n",
                         dir.c_str());
        else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && !UsableToken(token))
            std::fprintf(stderr,
                         "zem-setup: ZEM Setup is already open for %s; the desktop gave no activation token, so its "
                         "window may stay behind the others.\n",
                         dir.c_str());
        return true;
    };
    return services;
}

} // namespace zemui
