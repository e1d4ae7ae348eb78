#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/error.h"
#include "platform/fd.h"
#include "platform/path.h"

namespace platform {

namespace {


std::string FolderOf(const std::string& native)
{
    PathSplit split = SplitLast(native);
    if (split.folder.empty())
        return native.rfind('/', 0) == 0 ? "/" : ".";
    return split.folder;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void FsyncFolder(const std::string& folder)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// A temporary file beside target: hidden, so folder walks pass it over.
// Returns the open descriptor and fills tempPath; -1 and errno on failure.
int CreateTempBeside(const std::string& target, std::string& tempPath)
{
    PathSplit split = SplitLast(target);
    std::string folder = FolderOf(target);
    tempPath = folder + "/." + split.name + ".zemtmp-XXXXXX";
    std::vector<char> buf(tempPath.begin(), tempPath.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd >= 0)
        tempPath.assign(buf.data());
    return fd;
}

mode_t DefaultNewFileMode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// What a replacement keeps of the file it replaces.
struct Keep {
    bool exists = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

Keep KeepOf(const std::string& native, mode_t fallbackMode)
{
    Keep k;
    struct stat st{};
    if (::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        k.exists = true;
        k.uid = st.st_uid;
        k.gid = st.st_gid;
        k.mode = st.st_mode & 07777;
    } else {
        k.mode = fallbackMode;
    }
    return k;
}

// Owner and group first (a change of owner clears set-id bits), then the
// mode. Root may give the file any owner; another user keeps at least the
// group when it belongs to it. What cannot be kept is no reason to fail: the
// user may write the file, and the mode stays.
int ApplyKeep(int fd, const Keep& keep)
{
    if (keep.exists) {
        struct stat st{};
        if (::fstat(fd, &st) == 0 && (st.st_uid != keep.uid || st.st_gid != keep.gid)) {
            if (::fchown(fd, keep.uid, keep.gid) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), keep.gid);
        }
    }
    return ::fchmod(fd, keep.mode) == 0 ? 0 : errno;
}

// Finishes a temporary file: owner, group and permissions, optional flush,
// rename over the target, optional folder flush. Cleans up on failure;
// returns errno or 0.
int CommitTemp(int fd, const std::string& tempPath, const std::string& target, const Keep& keep, Durability d)
{
    int err = ApplyKeep(fd, keep);
    if (!err && d == Durability::Flush && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(tempPath.c_str(), target.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(tempPath.c_str());
        return err;
    }
    NotePathChanged(target, true);
    if (d == Durability::Flush)
        FsyncFolder(FolderOf(target));
    return 0;
}

// ---- leftovers of killed writes ----

std::mutex g_leftoverMutex;
bool g_locked = false;
dev_t g_lockedDev = 0;
ino_t g_lockedIno = 0;
std::unordered_set<std::string> g_cleanedFolders;

// ".<name>.zemtmp-XXXXXX", as CreateTempBeside makes them.
bool IsOurTemporaryName(std::string_view name)
{
    static constexpr std::string_view kMark = ".zemtmp-";
    if (name.size() < 1 + 1 + kMark.size() + 6 || name.front() != '.')
        return false;
    const size_t mark = name.size() - 6 - kMark.size();
    if (name.substr(mark, kMark.size()) != kMark)
        return false;
    for (char c : name.substr(name.size() - 6))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Whether a folder lies in the tree of the installation whose lock this
// process holds (through any path to it). Caller holds g_leftoverMutex.
bool InsideLockedTree(const std::string& nativeFolder)
{
    if (!g_locked)
        return false;
    char real[PATH_MAX];
    if (!::realpath(nativeFolder.empty() ? "." : nativeFolder.c_str(), real))
        return false;
    std::string at = real;
    for (;;) {
        struct stat st{};
        if (::stat(at.c_str(), &st) == 0 && st.st_dev == g_lockedDev && st.st_ino == g_lockedIno)
            return true;
        if (at == "/")
            return false;
        const size_t cut = at.rfind('/');
        at = cut == 0 ? "/" : at.substr(0, cut);
    }
}

void RemoveOurTemporaries(const std::string& nativeFolder)
{
    DIR* d = ::opendir(nativeFolder.empty() ? "." : nativeFolder.c_str());
    if (!d)
        return;
    const int fd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        if (!IsOurTemporaryName(e->d_name))
            continue;
        struct stat st{};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(d);
}

// Before the first write into a folder: while this process holds the
// installation lock no other run of the tool can be writing there, so a
// temporary file of ours in a folder of the installation is what a killed
// run left behind. Each folder is looked at once per lock.
void CleanFolderOnce(const std::string& nativeFolder)
{
    std::lock_guard<std::mutex> guard(g_leftoverMutex);
    if (!g_locked || !g_cleanedFolders.insert(nativeFolder).second)
        return;
    if (InsideLockedTree(nativeFolder))
        RemoveOurTemporaries(nativeFolder);
}

// ---- the file a whole-file write replaces ----

enum class LinkRule { WriteThrough, ReplaceEntry };

bool OwnOrRootsLink(const struct stat& st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// The native path a whole-file write of `native` goes to, after the checks
// that keep the write to what the user may change:
// - a link belonging to someone else than the user or root is refused, so
//   no other user can aim our writes at the player's files;
// - with WriteThrough an own link is followed (the file is written where the
//   link points, as editors do); with ReplaceEntry the link itself is
//   replaced;
// - a file the user may not write is refused (ownReadOnly: a read-only file
//   of the user's own may be replaced all the same);
// - a folder or another non-regular file is refused.
// A missing target is a new file. Throws zem::Error naming `native`.
std::string CheckedTarget(const std::string& native, LinkRule rule, bool ownReadOnly)
{
    std::string current = native;
    for (int hops = 0;; ++hops) {
        struct stat st{};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return current;
            throw zem::SystemError(native, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (!OwnOrRootsLink(st))
                throw zem::Error(native, "it is a link that belongs to another user", EPERM);
            if (rule == LinkRule::ReplaceEntry)
                return current;
            if (hops >= 40)
                throw zem::SystemError(native, ELOOP);
            std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
            const ssize_t n = ::readlink(current.c_str(), to.data(), to.size());
            if (n < 0)
                throw zem::SystemError(native, errno);
            to.resize(static_cast<size_t>(n));
            current = (to.empty() || to.front() == '/') ? to : FolderOf(current) + "/" + to;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            throw zem::SystemError(native, EISDIR);
        if (!S_ISREG(st.st_mode))
            throw zem::Error(native, "it is not a regular file", EINVAL);
        if (::faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0) {
            const int err = errno;
            if (!(ownReadOnly && err == EACCES && st.st_uid == ::geteuid()))
                throw zem::SystemError(native, err);
        }
        return current;
    }
}

} // namespace

void SetLockedInstallation(bool held, dev_t dev, ino_t ino)
{
    std::lock_guard<std::mutex> guard(g_leftoverMutex);
    g_locked = held;
    g_lockedDev = dev;
    g_lockedIno = ino;
    g_cleanedFolders.clear();
}

void RemoveLeftoverTemporaries(const std::string& folder)
{
    const std::string native = ResolvePath(folder);
    std::lock_guard<std::mutex> guard(g_leftoverMutex);
    if (InsideLockedTree(native))
        RemoveOurTemporaries(native);
}

namespace {

void SetWhy(std::string* why, int err)
{
    if (why)
        *why = std::strerror(err);
}

} // namespace

std::vector<DirEntry> ListDirectory(const std::string& folder, std::string_view pattern)
{
    const std::string native = ResolvePath(folder);
    std::vector<DirEntry> entries;
    DIR* d = ::opendir(native.c_str());
    if (!d) {
        if (errno == ENOENT || errno == ENOTDIR)
            return entries;
        throw zem::SystemError(native, errno);
    }
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!WildcardMatch(pattern, name))
            continue;
        DirEntry entry;
        entry.name = name;
        entry.isHidden = name[0] == '.';
        if (e->d_type == DT_DIR) {
            entry.isDirectory = true;
        } else if (e->d_type == DT_UNKNOWN) {
            struct stat st{};
            entry.isDirectory = ::lstat((native + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        std::string fa = FoldCase(a.name), fb = FoldCase(b.name);
        return fa != fb ? fa < fb : a.name < b.name;
    });
    return entries;
}

long GetAttributes(const std::string& path)
{
    const std::string native = ResolvePath(path);
    struct stat st{};
    if (::lstat(native.c_str(), &st) != 0)
        return -1;
    long attrs = 0;
    if (S_ISDIR(st.st_mode))
        attrs |= AttrDirectory;
    else if (!(st.st_mode & S_IWUSR) && !S_ISLNK(st.st_mode))
        attrs |= AttrReadOnly;
    if (SplitLast(native).name.rfind('.', 0) == 0)
        attrs |= AttrHidden;
    return attrs == 0 ? static_cast<long>(AttrNormal) : attrs;
}

bool SetAttributesNormal(const std::string& path)
{
    const std::string native = ResolvePath(path);
    struct stat st{};
    if (::lstat(native.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true; // never change what a link points to
    if (st.st_mode & S_IWUSR)
        return true;
    return ::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool DeleteFile(const std::string& path)
{
    const std::string native = ResolvePath(path);
    struct stat st{};
    if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (::unlink(native.c_str()) != 0)
        return false;
    NotePathChanged(native, false);
    return true;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes, Durability d)
{
    const std::string asked = ResolvePath(path);
    const std::string target = CheckedTarget(asked, LinkRule::WriteThrough, false);
    CleanFolderOnce(FolderOf(target));
    std::string temp;
    int fd = CreateTempBeside(target, temp);
    if (fd < 0)
        throw zem::SystemError(asked, errno);
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw zem::SystemError(asked, err);
    }
    if (int err = CommitTemp(fd, temp, target, KeepOf(target, DefaultNewFileMode()), d))
        throw zem::SystemError(asked, err);
}

std::string ReadFile(const std::string& path)
{
    const std::string native = ResolvePath(path);
    Fd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw zem::SystemError(native, errno);
    return ReadToEnd(fd.get(), native);
}

std::string ReadToEnd(int fd, const std::string& nativeName)
{
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw zem::SystemError(nativeName, errno);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

bool CopyFileReplace(const std::string& src, const std::string& dst, Durability d, std::string* why,
                     std::string_view tempName)
{
    const std::string from = ResolvePath(src);
    const std::string to = ResolvePath(dst);
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st{};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
        SetWhy(why, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetWhy(why, EISDIR);
        return false;
    }
    try {
        CheckedTarget(to, LinkRule::ReplaceEntry, true);
    } catch (const zem::Error& e) {
        if (why)
            *why = e.reason();
        errno = e.code();
        return false;
    }
    const Keep keep = KeepOf(to, st.st_mode & 07777);
    CleanFolderOnce(FolderOf(to));
    std::string temp;
    int fd;
    if (tempName.empty()) {
        fd = CreateTempBeside(to, temp);
    } else {
        temp = FolderOf(to) + "/" + std::string(tempName);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0) {
        SetWhy(why, errno);
        return false;
    }
    int err = 0;
    for (;;) {
        ssize_t n = ::copy_file_range(in.get(), nullptr, fd, nullptr, 1 << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            err = errno;
            break;
        }
        // Fallback for file systems without in-kernel copy.
        char buf[131072];
        for (;;) {
            ssize_t r = ::read(in.get(), buf, sizeof buf);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                err = errno;
                break;
            }
            if (r == 0)
                break;
            if (!WriteAll(fd, buf, static_cast<size_t>(r))) {
                err = errno;
                break;
            }
        }
        break;
    }
    if (!err) {
        // Keep the source's modification time, as a file copy on the game's platform does.
        const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::futimens(fd, times);
    }
    if (err) {
        ::close(fd);
        ::unlink(temp.c_str());
        SetWhy(why, err);
        return false;
    }
    if (int e = CommitTemp(fd, temp, to, keep, d)) {
        SetWhy(why, e);
        return false;
    }
    return true;
}

bool HardLinkReplace(const std::string& from, const std::string& to, std::string* why)
{
    const std::string src = ResolvePath(from);
    const std::string dst = ResolvePath(to);
    try {
        CheckedTarget(dst, LinkRule::ReplaceEntry, true);
    } catch (const zem::Error& e) {
        if (why)
            *why = e.reason();
        errno = e.code();
        return false;
    }
    std::string temp;
    int fd = CreateTempBeside(dst, temp);
    if (fd < 0) {
        SetWhy(why, errno);
        return false;
    }
    ::close(fd);
    ::unlink(temp.c_str());
    if (::link(src.c_str(), temp.c_str()) != 0) {
        SetWhy(why, errno);
        return false;
    }
    if (::rename(temp.c_str(), dst.c_str()) != 0) {
        SetWhy(why, errno);
        ::unlink(temp.c_str());
        return false;
    }
    NotePathChanged(dst, true);
    return true;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* why)
{
    const std::string src = ResolvePath(from);
    const std::string dst = ResolvePath(to);
    if (::rename(src.c_str(), dst.c_str()) != 0) {
        SetWhy(why, errno);
        return false;
    }
    NotePathChanged(src, false);
    NotePathChanged(dst, true);
    return true;
}

bool MakeDirectoryChain(const std::string& folder)
{
    const std::string native = ResolvePath(folder);
    std::string current;
    size_t pos = 0;
    while (pos <= native.size()) {
        size_t next = native.find('/', pos);
        if (next == std::string::npos)
            next = native.size();
        current = native.substr(0, next);
        if (!current.empty() && ::mkdir(current.c_str(), 0777) == 0)
            NotePathChanged(current, true);
        pos = next + 1;
    }
    struct stat st{};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SyncFileSystem(const std::string& path)
{
    Fd fd(::open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::syncfs(fd.get());
    else
        ::sync();
}

} // namespace platform
