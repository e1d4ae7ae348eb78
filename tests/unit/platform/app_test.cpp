#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/app.h"
#include "support/temp_install.h"

namespace {

// Runs fn in a child process and returns its exit status.
template <typename Fn>
int InChild(Fn fn)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, HeldByOneProcessPerInstallationAndDiesWithIt)
{
    zemtest::TempDir a, b;
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        char c = platform::AcquireInstanceLock(a.dir()) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1); // hold until told, or killed
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(InChild([&] { return platform::AcquireInstanceLock(a.dir()) ? 1 : 0; }), 0) << "second start refused";
    EXPECT_EQ(InChild([&] { return platform::AcquireInstanceLock(a.dir() + "/") ? 1 : 0; }), 0) << "same folder";
    EXPECT_EQ(InChild([&] { return platform::AcquireInstanceLock(b.dir()) ? 1 : 0; }), 1) << "other installation";

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(InChild([&] { return platform::AcquireInstanceLock(a.dir()) ? 1 : 0; }), 1) << "no stale lock";
}

TEST(ApplicationDirectory, IsTheFolderOfThisExecutableWithoutTrailingSeparator)
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    std::string exe(buf, static_cast<size_t>(n));
    EXPECT_EQ(platform::ApplicationDirectory(), exe.substr(0, exe.rfind('/')));
}

} // namespace
