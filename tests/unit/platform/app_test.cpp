#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "platform/app.h"
#include "support/as_user.h"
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

// Ended by a signal (log-out, kill, Ctrl+C), the tool takes its lock file
// along as a normal exit does; kill -9 can only leave the unlocked file.
TEST(InstanceLock, EndedByASignalTheToolLeavesNoLockFile)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        zemtest::TempDir a;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t holder = ::fork();
        if (holder == 0) {
            // Started from a background job the test inherits SIGINT
            // ignored, and the tool keeps an inherited disposition: the
            // signals sent here start out at their defaults, as from a
            // desktop or a terminal.
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                ::signal(s, SIG_DFL);
            char c = platform::AcquireInstanceLock(a.dir()) ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        ASSERT_TRUE(std::filesystem::exists(a.path(platform::kInstanceLockFileName)));
        ::kill(holder, sig);
        const int status = zemtest::WaitForChild(holder, std::chrono::seconds(10));
        ASSERT_NE(status, -2) << "signal " << sig << " did not end the tool within 10 s";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ends by the signal, as before";
        EXPECT_FALSE(std::filesystem::exists(a.path(platform::kInstanceLockFileName))) << "signal " << sig;
        ::close(ready[0]);
        ::close(ready[1]);
    }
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

// ---- one lock per installation, whatever the path and the user ----

namespace lock {

// A process that takes the lock and holds it until it is killed.
class Holder {
public:
    Holder(const std::string& dir, uid_t uid, gid_t gid, std::vector<gid_t> groups = {})
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            char c = 'n';
            if (::getegid() == gid || (::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(gid, gid, gid) == 0))
                if (::geteuid() == uid || ::setresuid(uid, uid, uid) == 0)
                    c = platform::AcquireInstanceLock(dir) &&
                                platform::CurrentInstanceLockState() == platform::InstanceLockState::Held
                            ? 'y'
                            : 'n';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~Holder() { Kill(); }
    bool held() const { return held_; }
    void Kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// 1 when a new process as uid gets the lock, 0 when it is refused as in use,
// 2 when it may not hold it (not a writer of the folder).
int TryAs(const std::string& dir, uid_t uid, gid_t gid, std::vector<gid_t> groups = {})
{
    return zemtest::InChildAs(
        uid, gid,
        [&] {
            // Ends as the tool does, which lets the lock and its file go.
            if (!platform::AcquireInstanceLock(dir))
                platform::EndProcessNow(0);
            platform::EndProcessNow(platform::CurrentInstanceLockState() == platform::InstanceLockState::Held ? 1 : 2);
            return 3;
        },
        std::move(groups));
}

int Try(const std::string& dir)
{
    return TryAs(dir, ::geteuid(), ::getegid());
}

TEST(InstanceLock, OtherPathsToTheSameFolderMeetTheSameLock)
{
    zemtest::TempDir top;
    const std::string inst = top.path("Quel Mark/inst");
    std::filesystem::create_directories(inst);
    Holder holder(inst, ::geteuid(), ::getegid());
    ASSERT_TRUE(holder.held());
    ASSERT_EQ(::symlink(inst.c_str(), top.path("link").c_str()), 0);
    EXPECT_EQ(Try(top.path("link")), 0) << "through a link";
    ASSERT_EQ(::rename(top.path("Quel Mark").c_str(), top.path("Renamed").c_str()), 0);
    EXPECT_EQ(Try(top.path("Renamed/inst")), 0) << "after its parent was renamed";
    EXPECT_EQ(Try(top.path("Renamed")), 1) << "the parent is another installation";

    // The lock file is there while held and its permissions follow the
    // folder's write permissions; it goes when the holder ends normally.
    struct stat st{};
    ASSERT_EQ(::stat(top.path(std::string("Renamed/inst/") + platform::kInstanceLockFileName).c_str(), &st), 0);
    struct stat folder{};
    ::stat(top.path("Renamed/inst").c_str(), &folder);
    const mode_t w = folder.st_mode & 0222;
    EXPECT_EQ(st.st_mode & 0777, w | (w << 1));
    EXPECT_EQ(Try(top.path("Renamed")), 1);
    EXPECT_FALSE(std::filesystem::exists(top.path(std::string("Renamed/") + platform::kInstanceLockFileName)))
        << "removed when the process ends";

    holder.Kill();
    EXPECT_EQ(Try(top.path("Renamed/inst")), 1) << "no stale lock after kill -9";
}

TEST(InstanceLock, ABindMountIsTheSameInstallation)
{
    if (!zemtest::RunningAsRoot())
        GTEST_SKIP() << "bind mounts need root";
    zemtest::TempDir a, b;
    Holder holder(a.dir(), 0, 0);
    ASSERT_TRUE(holder.held());
    // The mount lives in a private mount namespace of the child only.
    const int result = zemtest::InChildAs(0, 0, [&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(a.dir().c_str(), b.dir().c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        return platform::AcquireInstanceLock(b.dir()) ? 1 : 0;
    });
    if (result == 77)
        GTEST_SKIP() << "no bind mounts here";
    EXPECT_EQ(result, 0) << "the second path through the bind mount is refused";
}

TEST(InstanceLock, EveryUserWhoMayWriteMeetsTheLockAndNoOtherCanBlockIt)
{
    if (!zemtest::RunningAsRoot())
        GTEST_SKIP() << "needs other users: run as root";
    const uid_t player = zemtest::kPlayerId, other = zemtest::kOtherId, member = 12347;
    const gid_t games = 12350;
    zemtest::TempDir top;
    ASSERT_EQ(::chmod(top.dir().c_str(), 0755), 0);
    const std::string inst = top.path("inst");
    std::filesystem::create_directories(inst);
    ASSERT_EQ(::chown(inst.c_str(), player, games), 0);
    ASSERT_EQ(::chmod(inst.c_str(), 0755), 0);

    {
        // A user who may not write the installation gets no lock, and holds
        // whatever it can reach (the folder itself, a lock file's name)
        // without blocking the player.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t blocker = ::fork();
        if (blocker == 0) {
            char c = 'n';
            if (::setgroups(0, nullptr) == 0 && ::setresgid(other, other, other) == 0 &&
                ::setresuid(other, other, other) == 0) {
                const bool notWriter = platform::AcquireInstanceLock(inst) &&
                                       platform::CurrentInstanceLockState() == platform::InstanceLockState::NotWriter;
                const int dirFd = ::open(inst.c_str(), O_RDONLY | O_DIRECTORY);
                const bool folderLocked = dirFd >= 0 && ::flock(dirFd, LOCK_EX | LOCK_NB) == 0;
                const bool noFile = ::open((inst + "/" + platform::kInstanceLockFileName).c_str(),
                                           O_RDWR | O_CREAT, 0666) < 0;
                c = notWriter && folderLocked && noFile ? 'y' : 'n';
            }
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        Holder holder(inst, player, games);
        EXPECT_TRUE(holder.held()) << "a non-writer blocks nothing";
        // While the player holds it, the non-writer still cannot open the file.
        EXPECT_EQ(zemtest::InChildAs(other, other, [&] {
                      return ::open((inst + "/" + platform::kInstanceLockFileName).c_str(), O_RDONLY) < 0 ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(TryAs(inst, 0, 0), 0) << "root (a writer) meets the player's lock";
        ::kill(blocker, SIGKILL);
        ::waitpid(blocker, nullptr, 0);
    }

    // A folder the group may write: its members exclude each other. The
    // player's lock file left by the kill (open to the player only, as the
    // folder was) does not block them.
    ASSERT_TRUE(std::filesystem::exists(inst + "/" + platform::kInstanceLockFileName));
    ASSERT_EQ(::chmod(inst.c_str(), 0775), 0);
    Holder groupHolder(inst, member, member, {games});
    ASSERT_TRUE(groupHolder.held());
    EXPECT_EQ(TryAs(inst, player, games), 0) << "the owner meets a group member's lock";
    EXPECT_EQ(TryAs(inst, other, other), 2) << "outside the group: no lock, not blocked, not blocking";
    groupHolder.Kill();
    EXPECT_EQ(TryAs(inst, player, games), 1);
}

} // namespace lock
