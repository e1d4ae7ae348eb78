#pragma once
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs fn in a child process with the given user and group ids (and only
// the supplementary groups given); returns fn's result as the child's exit
// status, 254 when the ids could not be taken, -1 when the child died.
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
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zemtest
