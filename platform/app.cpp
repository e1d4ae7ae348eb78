#include "platform/app.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {

std::string ApplicationDirectory()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return ".";
    std::string dir = exe.parent_path().string();
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

bool AcquireInstanceLock(const std::string& appDir)
{
    std::error_code ec;
    std::string canonical = std::filesystem::weakly_canonical(appDir, ec).string();
    if (ec || canonical.empty())
        canonical = appDir;
    // FNV-1a of the folder keeps the name short whatever the path length.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : canonical) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[96];
    std::snprintf(name, sizeof name, "zem-setup/%u/%016llx", static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(hash));

    // Kept open for the life of the process on purpose; close-on-exec so a
    // started game does not inherit the lock.
    static int s_fd = -1;
    if (s_fd >= 0)
        return true;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // cannot tell; better a second window than none
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t len = std::strlen(name);
    std::memcpy(addr.sun_path + 1, name, len); // abstract name: leading NUL, no file
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len)) != 0) {
        ::close(fd);
        return false;
    }
    s_fd = fd;
    return true;
}

void EndProcessNow(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace platform
