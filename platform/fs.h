#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// File services. Every path argument is a game path in the sense of path.h
// (resolved without regard to letter case) unless the name says Native.
namespace platform {

// Attribute bits as the game's platform reports them.
enum Attribute : unsigned {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrNormal = 0x80,
};

struct DirEntry {
    std::string name;
    bool isDirectory = false; // a link to a folder counts as a file-like entry, never followed
    bool isHidden = false;    // name begins with "."
};

// Entries of a folder whose names match a Windows wildcard pattern, sorted
// by name without regard to case (then byte order), "." and ".." excluded.
// Throws zem::Error when the folder exists but cannot be read; a missing
// folder gives an empty list.
std::vector<DirEntry> ListDirectory(const std::string& folder, std::string_view pattern);

// Attribute bits of a path, or -1 when it does not exist. A link is reported
// as what it is itself (a link to a folder has no directory bit).
long GetAttributes(const std::string& path);

// Resets attributes to normal: gives the owner write permission back.
bool SetAttributesNormal(const std::string& path);

// Deletes one file (or link); false when it fails.
bool DeleteFile(const std::string& path);

enum class Durability { Flush, NoFlush };

// Writes bytes to a temporary file beside the target and renames it over the
// target, keeping the target's owner (where the user may give it), group and
// permission bits. A target the running user may not write is refused, as is
// a folder or another non-regular file. A link at the target that belongs to
// the user or to root is written through (the temporary file goes beside the
// file it points to, and that file is replaced); a link of another user is
// refused. With Flush the data and the folder entry are flushed to disk.
// Throws zem::Error naming the file; on failure the target is unchanged and
// no temporary file is left.
void WriteFileAtomic(const std::string& path, std::string_view bytes, Durability d = Durability::Flush);

// Reads a whole file. Throws zem::Error when it is missing or unreadable.
std::string ReadFile(const std::string& path);

// Reads an open descriptor to its end; errors name nativeName.
std::string ReadToEnd(int fd, const std::string& nativeName);

// Copies src over dst atomically (temporary file + rename), keeping the
// source's modification time and the replaced file's owner, group and mode.
// The entry at dst itself is replaced: a link there is replaced, never
// written through, and only when it belongs to the user or to root. A file
// of another user that the user may not write is refused; a read-only file
// of the user's own is replaced (renaming needs no write permission on it).
// false on failure (missing source, refused target, unwritable folder...),
// with errno set and the reason in *why when given. A fixed tempName (a
// hidden name in dst's folder) lets a later clean-up find the temporary file
// of a copy that was killed half-way; otherwise the name is unique.
bool CopyFileReplace(const std::string& src, const std::string& dst,
                     Durability d = Durability::Flush, std::string* why = nullptr,
                     std::string_view tempName = {});

// Makes `to` a second name of the file `from` (a hard link), replacing what
// was at `to` atomically, with the same rule for the entry at `to` as
// CopyFileReplace. false where the file system has no hard links.
bool HardLinkReplace(const std::string& from, const std::string& to, std::string* why = nullptr);

// Renames a file, replacing an existing `to`; false on failure.
bool RenameFile(const std::string& from, const std::string& to, std::string* why = nullptr);

// Creates every missing folder of the chain; true when the whole chain exists.
bool MakeDirectoryChain(const std::string& folder);

// One sync of the file system that holds path (syncfs), to make a long run of
// unflushed renames durable at once.
void SyncFileSystem(const std::string& path);

// Leftovers of killed writes. While this process holds the installation
// lock (set by the lock itself) no other run of the tool writes into the
// installation, so a temporary file of ours (".<name>.zemtmp-XXXXXX") in one
// of its folders is what a killed write left behind: every whole-file write
// removes those of its folder before it writes there (once per folder and
// lock). The identity is that of the installation folder, so any path to it
// counts.
void SetLockedInstallation(bool held, dev_t dev = 0, ino_t ino = 0);

// Removes such leftovers from one folder now, when the folder lies in the
// locked installation; otherwise does nothing.
void RemoveLeftoverTemporaries(const std::string& folder);

} // namespace platform
