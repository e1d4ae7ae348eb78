#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/path.h"

namespace platform {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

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

// Permission bits the replacement gets: the target's (through a link, the
// file it points to), else the default for a new file.
mode_t ModeFor(const std::string& target, mode_t fallback)
{
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return fallback;
}

mode_t DefaultNewFileMode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Finishes a temporary file: permissions, optional flush, rename over the
// target, optional folder flush. Cleans up on failure; returns errno or 0.
int CommitTemp(int fd, const std::string& tempPath, const std::string& target, mode_t mode, Durability d)
{
    int err = 0;
    if (::fchmod(fd, mode) != 0)
        err = errno;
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
    const std::string target = ResolvePath(path);
    std::string temp;
    int fd = CreateTempBeside(target, temp);
    if (fd < 0)
        throw zem::SystemError(target, errno);
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw zem::SystemError(target, err);
    }
    if (int err = CommitTemp(fd, temp, target, ModeFor(target, DefaultNewFileMode()), d))
        throw zem::SystemError(target, err);
}

std::string ReadFile(const std::string& path)
{
    const std::string native = ResolvePath(path);
    Fd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw zem::SystemError(native, errno);
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw zem::SystemError(native, errno);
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
    if (int e = CommitTemp(fd, temp, to, ModeFor(to, st.st_mode & 07777), d)) {
        SetWhy(why, e);
        return false;
    }
    return true;
}

bool HardLinkReplace(const std::string& from, const std::string& to, std::string* why)
{
    const std::string src = ResolvePath(from);
    const std::string dst = ResolvePath(to);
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
