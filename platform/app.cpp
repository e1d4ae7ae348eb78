#include "platform/app.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/fs.h"

namespace platform {

namespace {

struct Lock {
    int folderFd = -1;
    int fd = -1;
    pid_t pid = 0; // the process that took it; forked children never release it
    dev_t dev = 0;
    ino_t ino = 0;
    InstanceLockState state = InstanceLockState::None;
};

Lock g_lock;

// The lock file's permissions: read and write for exactly the classes (owner,
// group, others) that may write the folder, so that no one who cannot write
// the installation can open the file, let alone lock it.
mode_t LockFileMode(mode_t folderMode)
{
    const mode_t write = folderMode & 0222;
    return write | (write << 1);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock file we created: the folder's owner (when root makes it) and group,
// and the permissions above. Until then it is open to its creator only.
void SetUpLockFile(int fd, const struct stat& folder)
{
    if (::geteuid() == 0)
        (void)::fchown(fd, folder.st_uid, folder.st_gid);
    else
        (void)::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
    (void)::fchmod(fd, LockFileMode(folder.st_mode));
}

// Whether any process holds a lock on the file, from the kernel's list of
// locks (a file we may not open can still be looked up there).
bool SomeoneLocks(const struct stat& file)
{
    FILE* f = std::fopen("/proc/locks", "re");
    if (!f)
        return true; // cannot tell
    bool found = false;
    char line[512];
    while (!found && std::fgets(line, sizeof line, f)) {
        for (char* tok = std::strtok(line, " \t\n"); tok; tok = std::strtok(nullptr, " \t\n")) {
            unsigned maj = 0, min = 0;
            uintmax_t ino = 0;
            int used = 0;
            if (std::sscanf(tok, "%x:%x:%" SCNuMAX "%n", &maj, &min, &ino, &used) == 3 &&
                tok[used] == '\0') {
                found = maj == major(file.st_dev) && min == minor(file.st_dev) && ino == file.st_ino;
                break;
            }
        }
    }
    std::fclose(f);
    return found;
}

void ReleaseAtExit()
{
    ReleaseInstanceLock();
}

// A tool ended by a signal (log-out, kill, Ctrl+C) takes its lock file along,
// as a normal exit does; only calls that are safe in a signal handler.
void RemoveLockFileAndDie(int sig)
{
    struct stat mine{}, named{};
    if (g_lock.fd >= 0 && g_lock.pid == ::getpid() && ::fstat(g_lock.fd, &mine) == 0 &&
        ::fstatat(g_lock.folderFd, kInstanceLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named))
        ::unlinkat(g_lock.folderFd, kInstanceLockFileName, 0);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void RemoveLockFileOnSignals()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old{};
        // A handler someone else installed stays theirs.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction act{};
        act.sa_handler = RemoveLockFileAndDie;
        ::sigemptyset(&act.sa_mask);
        ::sigaction(sig, &act, nullptr);
    }
}

} // namespace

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
    const int folderFd = ::open(appDir.empty() ? "." : appDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return true; // no folder: the start-up checks report what is missing
    struct stat folder{};
    if (::fstat(folderFd, &folder) != 0) {
        ::close(folderFd);
        return true;
    }
    if (g_lock.fd >= 0 && g_lock.pid == ::getpid()) {
        if (g_lock.dev == folder.st_dev && g_lock.ino == folder.st_ino) {
            ::close(folderFd);
            return true;
        }
        ReleaseInstanceLock();
    }
    if (::faccessat(folderFd, ".", W_OK, AT_EACCESS) != 0) {
        ::close(folderFd);
        g_lock.state = InstanceLockState::NotWriter;
        return true;
    }

    // Open (or create) the file, lock it, and check that it is still the
    // file under that name: an ending tool removes it while it holds the lock,
    // and a lock on a removed file would guard nothing.
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::openat(folderFd, kInstanceLockFileName,
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            SetUpLockFile(fd, folder);
        } else if (errno == EEXIST) {
            fd = ::openat(folderFd, kInstanceLockFileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                continue; // removed meanwhile
        }
        if (fd < 0) {
            // A file we may not open belongs to another writer, made when the
            // folder's permissions were other than now. Locked: that writer
            // runs. Not locked: a killed run left it; as a writer of the
            // folder we may put our own in its place.
            if (errno == EACCES || errno == EPERM || errno == ELOOP) {
                struct stat left{};
                if (::fstatat(folderFd, kInstanceLockFileName, &left, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISREG(left.st_mode) && SomeoneLocks(left))
                    break;
                struct stat again{};
                if (::fstatat(folderFd, kInstanceLockFileName, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
                    SameFile(again, left))
                    ::unlinkat(folderFd, kInstanceLockFileName, 0);
                continue;
            }
            ::close(folderFd);
            g_lock.state = InstanceLockState::None;
            return true;
        }
        struct stat mine{};
        if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            ::close(fd);
            break;
        }
        struct flock lk{};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lk) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EAGAIN || err == EACCES)
                break;
            ::close(folderFd); // a file system without locks: cannot tell
            g_lock.state = InstanceLockState::None;
            return true;
        }
        struct stat named{};
        if (::fstatat(folderFd, kInstanceLockFileName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, mine)) {
            ::close(fd);
            continue;
        }
        // A file left by a killed run: a file of ours gets the permissions
        // the folder asks for now.
        if ((mine.st_uid == ::geteuid() || ::geteuid() == 0) && (mine.st_mode & 0777) != LockFileMode(folder.st_mode))
            SetUpLockFile(fd, folder);
        static bool s_atExit = false;
        if (!s_atExit) {
            s_atExit = std::atexit(ReleaseAtExit) == 0;
            RemoveLockFileOnSignals();
        }
        g_lock = {folderFd, fd, ::getpid(), folder.st_dev, folder.st_ino, InstanceLockState::Held};
        SetLockedInstallation(true, folder.st_dev, folder.st_ino);
        return true;
    }
    ::close(folderFd);
    g_lock.state = InstanceLockState::InUse;
    return false;
}

InstanceLockState CurrentInstanceLockState()
{
    return g_lock.pid == ::getpid() || g_lock.state != InstanceLockState::Held ? g_lock.state
                                                                                : InstanceLockState::None;
}

void ReleaseInstanceLock()
{
    if (g_lock.fd < 0 || g_lock.pid != ::getpid())
        return;
    // Removed while still held, so no one can lock this file and take it for
    // the current one.
    struct stat mine{}, named{};
    if (::fstat(g_lock.fd, &mine) == 0 &&
        ::fstatat(g_lock.folderFd, kInstanceLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named))
        ::unlinkat(g_lock.folderFd, kInstanceLockFileName, 0);
    ::close(g_lock.fd);
    ::close(g_lock.folderFd);
    g_lock = {};
    SetLockedInstallation(false);
}

void EndProcessNow(int status)
{
    ReleaseInstanceLock();
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace platform
