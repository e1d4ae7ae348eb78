#pragma once
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <thread>
#include <vector>

// Running a piece of a test as another local user. The ids need no entry in
// the user database: the kernel takes any number. Only root can switch, so
// tests that need a second user skip when not run as root.
namespace zemtest {

// A user id no account on a test machine has, and a second one.
inline constexpr uid_t kPlayerId = 12345;
inline constexpr uid_t kOtherId = 12346;

inline bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

// Waits for a child to end, at most `limit`; a child still running then is
// killed. The wait status, or -2 when the child had to be killed.
inline int WaitForChild(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs fn in a child process with the given user and group ids (and only
// the supplementary groups given); returns fn's result as the child's exit
// status, 254 when the ids could not be taken, -1 when the child died or
// did not end within 30 seconds.
template <typename Fn>
int InChildAs(uid_t uid, gid_t gid, Fn fn, std::vector<gid_t> groups = {})
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() != uid || ::getegid() != gid) {
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(254);
        }
        ::_exit(fn());
    }
    const int status = WaitForChild(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zemtest
