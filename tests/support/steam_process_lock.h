#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zemtest {

// Held by every test that starts a stand-in "steam" process or changes the
// Steam list: the tool refuses while any process of the player called steam
// runs, so such tests must not overlap when ctest runs them in parallel.
// The same file is locked by the shell tests (flock).
class SteamProcessLock {
public:
    SteamProcessLock() : fd_(::open("/tmp/zemtest-steam-process.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0) {
            }
    }
    ~SteamProcessLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SteamProcessLock(const SteamProcessLock&) = delete;
    SteamProcessLock& operator=(const SteamProcessLock&) = delete;

private:
    int fd_;
};

} // namespace zemtest
