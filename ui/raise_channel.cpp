#include "ui/raise_channel.h"

#include <QObject>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>

#include "core/globals.h"
#include "platform/path.h"

namespace zemui {

namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";

// An abstract socket (no file to leave behind after a crash) named after the
// user and the installation folder itself (device and inode), so that every
// path to the same folder meets the same tool.
bool ChannelAddress(const std::string& appDir, sockaddr_un& addr, socklen_t& length)
{
    const std::string name = RaiseChannelName(appDir);
    if (name.empty())
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path + 1, name.data(), name.size()); // sun_path[0] = 0: abstract
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// Anyone on the machine can reach an abstract socket: only a peer of our own
// user counts.
bool PeerIsOurUser(int fd)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
}

// Reads until the expected text arrived, the peer closed or time ran out.
bool ReceiveText(int fd, const char* expected, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::size_t want = std::strlen(expected);
    std::string got;
    while (got.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buf[16];
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, want - got.size()), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got == expected;
}

class RaiseServer : public QObject {
public:
    RaiseServer(QWidget* window, int fd) : QObject(window), window_(window), fd_(fd)
    {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { Answer(); });
    }
    ~RaiseServer() override { ::close(fd_); }

private:
    void Answer()
    {
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        // A short wait for the request: the asking start sends it at once.
        if (PeerIsOurUser(peer) && ReceiveText(peer, kRequest, 200)) {
            BringForward();
            (void)!::send(peer, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
        }
        ::close(peer);
    }

    void BringForward()
    {
        if (window_->isMinimized())
            window_->showNormal();
        else
            window_->show();
        window_->raise();
        window_->activateWindow();
    }

    QWidget* window_;
    int fd_;
};

} // namespace

std::string RaiseChannelName(const std::string& appDir)
{
    struct stat st{};
    if (::stat(platform::ResolvePath(appDir).c_str(), &st) != 0)
        return {};
    return "zem-setup/raise/" + std::to_string(::geteuid()) + "/" +
           std::to_string(static_cast<unsigned long long>(st.st_dev)) + "/" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

void ServeRaiseRequests(QWidget* window)
{
    sockaddr_un addr{};
    socklen_t length = 0;
    if (!ChannelAddress(modZEM_Setup_Main::AppDir, addr, length))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Without the channel a second start simply ends, as it always did.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    new RaiseServer(window, fd);
}

bool AskRunningToolToRaise(const std::string& appDir, int timeoutMs)
{
    sockaddr_un addr{};
    socklen_t length = 0;
    if (!ChannelAddress(appDir, addr, length))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0 && PeerIsOurUser(fd) &&
                          ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1) &&
                          ReceiveText(fd, kAnswer, timeoutMs);
    ::close(fd);
    return answered;
}

modZEM_Setup_Main::StartupServices WithRaiseRequest(modZEM_Setup_Main::StartupServices services)
{
    services.earlierInstanceRunning = [inUse = services.earlierInstanceRunning, dir = services.appDir] {
        if (!inUse || !inUse())
            return false;
        AskRunningToolToRaise(dir);
        return true;
    };
    return services;
}

} // namespace zemui
