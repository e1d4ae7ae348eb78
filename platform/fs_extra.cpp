/*
 * Lists folders with a kind for each entry, tells what a path names without following links,
 * renames without replacing, and deletes whole trees. Each public function first turns its game
 * path into a native one with ResolvePath. Renames and deletions report each changed native path
 * to NotePathChanged, so later case-free look-ups see the change. KindOf and RemoveAt work
 * relative to an open folder descriptor, and DirCloser closes the directory streams they open.
 */
#include "platform/fs_extra.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/path.h"

namespace platform {
namespace {

// Trusts readdir's d_type and calls fstatat only for DT_UNKNOWN or a link. A link is stat'ed
// again, this time followed, and counts as File only when it leads to a regular file. Links to
// folders and dangling links are Other.
EntryKind KindOf(int dirFd, const char* name, unsigned char type)
{
    struct stat st {};
    if (type == DT_REG)
        return EntryKind::File;
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Other;
        if (S_ISREG(st.st_mode))
            return EntryKind::File;
        if (S_ISDIR(st.st_mode))
            return EntryKind::Folder;
        if (!S_ISLNK(st.st_mode))
            return EntryKind::Other;
    } else if (type != DT_LNK) {
        return EntryKind::Other;
    }
    // A link: a file when it leads to one.
    if (::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

// closedir also closes the descriptor that fdopendir took over.
struct DirCloser {
    DIR* d;
    ~DirCloser()
    {
        if (d)
            ::closedir(d);
    }
};

// native: the entry's path, for the lookup cache.
bool RemoveAt(int parentFd, const char* name, const std::string& native)
{
    struct stat st {};
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parentFd, name, 0) != 0)
            return false;
        NotePathChanged(native, false);
        return true;
    }
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DirCloser dir{::fdopendir(fd)};
    // fdopendir failed, so the descriptor is still ours to close.
    if (!dir.d) {
        ::close(fd);
        return false;
    }
    // All names are gathered before any is removed, because deleting entries while readdir walks
    // the stream leaves it unspecified whether it skips or repeats entries.
    std::vector<std::string> names;
    while (true) {
        // readdir returns null both at the end and on error; only errno tells them apart.
        errno = 0;
        dirent* e = ::readdir(dir.d);
        if (!e)
            break;
        std::string_view n = e->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    if (errno != 0)
        return false;
    for (const std::string& n : names) {
        // Recursion stops at the first failure, and anything already removed stays removed.
        if (!RemoveAt(fd, n.c_str(), native + "/" + n))
            return false;
    }
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0)
        return false;
    NotePathChanged(native, false);
    return true;
}

} // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder, std::string_view pattern)
{
    const std::string native = ResolvePath(folder);
    // An empty native path means the current folder.
    DirCloser dir{::opendir(native.empty() ? "." : native.c_str())};
    if (!dir.d) {
        // A missing folder, or a path naming a file, gives an empty list rather than an error.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw zem::SystemError(native, errno);
    }
    struct Keyed {
        std::string key;
        FolderEntry entry;
    };
    std::vector<Keyed> found;
    const int fd = ::dirfd(dir.d);
    while (true) {
        errno = 0;
        dirent* e = ::readdir(dir.d);
        if (!e)
            break;
        std::string_view name = e->d_name;
        // A leading-dot test also drops "." and "..".
        if (name.empty() || name.front() == '.' || !WildcardMatch(pattern, name))
            continue;
        found.push_back({FoldCase(name), {std::string(name), KindOf(fd, e->d_name, e->d_type)}});
    }
    if (errno != 0)
        throw zem::SystemError(native, errno);
    // Ties on the folded key fall back to byte order, so "A.txt" sorts before "a.txt".
    std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.entry.name < b.entry.name;
    });
    std::vector<FolderEntry> out;
    out.reserve(found.size());
    for (Keyed& k : found)
        out.push_back(std::move(k.entry));
    return out;
}

PathKind KindOfEntry(const std::string& path)
{
    struct stat st {};
    if (::lstat(ResolvePath(path).c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    return PathKind::Other;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    const std::string src = ResolvePath(from);
    std::string dst = ResolvePath(to);
    struct stat a {}, b {};
    // The same device and inode mean the case-free look-up of `to` found the source itself. For
    // "Foo.ini" renamed to "FOO.INI", dst keeps its resolved folder but takes the last name
    // "FOO.INI".
    if (::lstat(src.c_str(), &a) == 0 && ::lstat(dst.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino) {
        // The lookup without regard to case found the source again: a new
        // spelling of the same name. (Another hard link keeps its own name
        // and is refused below as an existing entry.)
        size_t cut = dst.rfind('/');
        dst = (cut == std::string::npos ? std::string() : dst.substr(0, cut + 1)) + SplitLast(to).name;
        if (dst == src)
            return true;
    }
    bool done = ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0;
    // These errno values mean the flag or the call is unsupported.
    if (!done && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: check, then rename.
        struct stat st {};
        if (::lstat(dst.c_str(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        done = ::rename(src.c_str(), dst.c_str()) == 0;
    }
    if (!done)
        return false;
    NotePathChanged(src, false);
    // true marks dst as now existing.
    NotePathChanged(dst, true);
    return true;
}

bool RemoveTree(const std::string& path)
{
    const std::string native = ResolvePath(path);
    return RemoveAt(AT_FDCWD, native.c_str(), native);
}

} // namespace platform
