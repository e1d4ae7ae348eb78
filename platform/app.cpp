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
#include <optional>

#include "platform/fs.h"
#include "platform/path.h"

namespace platform {

namespace {

// The installation folder and the folders inside it the tool writes into.
constexpr int kMaxPlaces = 8;

struct Place {
    int folderFd = -1;
    int fd = -1; // the locked file
};

struct Lock {
    Place places[kMaxPlaces];
    int count = 0;
    pid_t pid = 0; // the process that took it; forked children never release it
    dev_t dev = 0;
    ino_t ino = 0;
    InstanceLockState state = InstanceLockState::None;
};

Lock g_lock;
std::string g_problem;

// The lock file's permissions: read and write for exactly the classes (owner,
// group, others) that may write the folder, so that no one who cannot write
// the folder can open the file, let alone lock it.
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
// locks (a file we may not open can still be looked up there); nullopt when
// the list cannot be read.
std::optional<bool> SomeoneLocks(const struct stat& file)
{
    FILE* f = std::fopen("/proc/locks", "re");
    if (!f)
        return std::nullopt;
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

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device file";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "a special file";
}

// Removes the entry under the lock file's name when it is still the one
// seen; 0 when it is gone (or changed meanwhile: look again), else errno.
int RemoveSeenEntry(int folderFd, const struct stat& seen)
{
    struct stat now{};
    if (::fstatat(folderFd, kInstanceLockFileName, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!SameFile(now, seen))
        return 0;
    if (::unlinkat(folderFd, kInstanceLockFileName, S_ISDIR(seen.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return errno == ENOENT ? 0 : errno;
    return 0;
}

// Only a file system without locks lets the tool go ahead unlocked.
bool NoLocksHere(int err)
{
    return err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL || err == ENOSYS;
}

enum class PlaceResult { Held, InUse, NoLocks, Blocked };

// Takes the lock in one folder the user may write. Opens (or creates) the
// lock file, never anything else under its name, locks it, and checks that it
// is still the file under that name: an ending tool removes it while it holds
// the lock, and a lock on a removed file would guard nothing.
PlaceResult LockPlace(int folderFd, const struct stat& folder, const std::string& folderPath, int& lockFd)
{
    const std::string path = folderPath + "/" + kInstanceLockFileName;
    const auto blocked = [&](const std::string& what) {
        g_problem = path + " " + what;
        return PlaceResult::Blocked;
    };
    for (int attempt = 0; attempt < 50; ++attempt) {
        struct stat seen{};
        int fd = -1;
        if (::fstatat(folderFd, kInstanceLockFileName, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return blocked(std::string("cannot be looked at: ") + std::strerror(errno));
            fd = ::openat(folderFd, kInstanceLockFileName,
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return blocked(std::string("cannot be created: ") + std::strerror(errno));
            }
            SetUpLockFile(fd, folder);
        } else if (!S_ISREG(seen.st_mode)) {
            // Nothing else under this name is a lock of a running tool.
            const int err = RemoveSeenEntry(folderFd, seen);
            if (err == ENOTEMPTY || err == EEXIST)
                return blocked("is a folder with files in it, not ZEM Setup's lock file; move it away");
            if (err)
                return blocked(std::string("is ") + KindOf(seen.st_mode) +
                               ", not ZEM Setup's lock file, and cannot be removed: " + std::strerror(err));
            continue;
        } else {
            fd = ::openat(folderFd, kInstanceLockFileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                if (err == ENOENT || err == ELOOP || err == ENXIO)
                    continue; // replaced meanwhile
                if (err != EACCES && err != EPERM)
                    return blocked(std::string("cannot be opened: ") + std::strerror(err));
                // A file we may not open belongs to another writer, made when
                // the folder's permissions were other than now. Locked: that
                // writer runs. Not locked: a killed run left it; as a writer
                // of the folder we may put our own in its place.
                const std::optional<bool> locked = SomeoneLocks(seen);
                const std::string owner = "belongs to user " + std::to_string(seen.st_uid);
                if (!locked)
                    return blocked(owner + "; whether its tool still runs cannot be told (no /proc/locks)");
                if (*locked)
                    return PlaceResult::InUse;
                if (const int rm = RemoveSeenEntry(folderFd, seen))
                    return blocked(owner + ", is left over from an ended run, and cannot be removed: " +
                                   std::strerror(rm));
                continue;
            }
        }
        struct stat mine{};
        if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            ::close(fd);
            continue; // replaced between the look and the open
        }
        struct flock lk{};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lk) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EAGAIN || err == EACCES)
                return PlaceResult::InUse;
            if (NoLocksHere(err))
                return PlaceResult::NoLocks;
            return blocked(std::string("cannot be locked: ") + std::strerror(err));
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
        lockFd = fd;
        return PlaceResult::Held;
    }
    return blocked("keeps being replaced by something else while ZEM Setup tries to lock it");
}

// Removes the lock file of a place while it is still ours; safe in a signal
// handler.
void RemoveLockFile(const Place& place)
{
    struct stat mine{}, named{};
    if (::fstat(place.fd, &mine) == 0 &&
        ::fstatat(place.folderFd, kInstanceLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named))
        ::unlinkat(place.folderFd, kInstanceLockFileName, 0);
}

void ReleaseAtExit()
{
    ReleaseInstanceLock();
}

// A tool ended by a signal (log-out, kill, Ctrl+C) takes its lock files
// along, as a normal exit does; only calls that are safe in a signal handler.
void RemoveLockFileAndDie(int sig)
{
    if (g_lock.pid == ::getpid())
        for (int i = 0; i < g_lock.count; ++i)
            RemoveLockFile(g_lock.places[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void RemoveLockFileOnSignals()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old{};
        // A handler someone else installed, or an ignored signal, stays so.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction act{};
        act.sa_handler = RemoveLockFileAndDie;
        ::sigemptyset(&act.sa_mask);
        ::sigaction(sig, &act, nullptr);
    }
}

void ClosePlaces(Place* places, int count)
{
    for (int i = 0; i < count; ++i) {
        if (places[i].fd >= 0) {
            RemoveLockFile(places[i]);
            ::close(places[i].fd);
        }
        ::close(places[i].folderFd);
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

bool AcquireInstanceLock(const std::string& appDir, const std::vector<std::string>& writtenFolders)
{
    const std::string appPath = appDir.empty() ? "." : appDir;
    const int appFd = ::open(appPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (appFd < 0)
        return true; // no folder: the start-up checks report what is missing
    struct stat app{};
    if (::fstat(appFd, &app) != 0) {
        ::close(appFd);
        return true;
    }
    if (g_lock.count > 0 && g_lock.pid == ::getpid()) {
        if (g_lock.dev == app.st_dev && g_lock.ino == app.st_ino) {
            ::close(appFd);
            return true;
        }
        ReleaseInstanceLock();
    }
    g_problem.clear();

    // The places this user may write, each once, in a fixed order.
    Place places[kMaxPlaces];
    struct stat placeStat[kMaxPlaces];
    std::string placePath[kMaxPlaces];
    int count = 0;
    const auto addPlace = [&](int fd, const struct stat& st, const std::string& path) {
        bool known = false;
        for (int i = 0; i < count; ++i)
            known = known || SameFile(placeStat[i], st);
        if (known || count == kMaxPlaces || ::faccessat(fd, ".", W_OK, AT_EACCESS) != 0) {
            ::close(fd);
            return;
        }
        places[count].folderFd = fd;
        placeStat[count] = st;
        placePath[count] = path;
        ++count;
    };
    addPlace(appFd, app, appPath);
    for (const std::string& folder : writtenFolders) {
        const std::string native = ResolvePath(folder);
        const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st{};
        if (fd < 0)
            continue; // missing, or not even searchable: nothing to write there
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            continue;
        }
        addPlace(fd, st, native);
    }
    if (count == 0) {
        g_lock.state = InstanceLockState::NotWriter;
        return true;
    }

    PlaceResult result = PlaceResult::Held;
    bool anyHeld = false;
    for (int i = 0; i < count && (result == PlaceResult::Held || result == PlaceResult::NoLocks); ++i) {
        result = LockPlace(places[i].folderFd, placeStat[i], placePath[i], places[i].fd);
        anyHeld = anyHeld || result == PlaceResult::Held;
    }
    if (result == PlaceResult::InUse || result == PlaceResult::Blocked) {
        ClosePlaces(places, count);
        g_lock.state = result == PlaceResult::InUse ? InstanceLockState::InUse : InstanceLockState::Blocked;
        return false;
    }
    if (!anyHeld) {
        // File systems without locks: cannot tell, go ahead.
        ClosePlaces(places, count);
        g_lock.state = InstanceLockState::None;
        return true;
    }
    static bool s_atExit = false;
    if (!s_atExit) {
        s_atExit = std::atexit(ReleaseAtExit) == 0;
        RemoveLockFileOnSignals();
    }
    Lock lock;
    for (int i = 0; i < count; ++i) {
        if (places[i].fd >= 0)
            lock.places[lock.count++] = places[i];
        else
            ::close(places[i].folderFd);
    }
    lock.pid = ::getpid();
    lock.dev = app.st_dev;
    lock.ino = app.st_ino;
    lock.state = InstanceLockState::Held;
    g_lock = lock;
    SetLockedInstallation(true, app.st_dev, app.st_ino);
    return true;
}

InstanceLockState CurrentInstanceLockState()
{
    return g_lock.pid == ::getpid() || g_lock.state != InstanceLockState::Held ? g_lock.state
                                                                                : InstanceLockState::None;
}

std::string InstanceLockProblem()
{
    return CurrentInstanceLockState() == InstanceLockState::Blocked ? g_problem : std::string();
}

void ReleaseInstanceLock()
{
    if (g_lock.count == 0 || g_lock.pid != ::getpid())
        return;
    // Removed while still held, so no one can lock this file and take it for
    // the current one.
    ClosePlaces(g_lock.places, g_lock.count);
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
