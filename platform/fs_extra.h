#pragma once
#include <string>
#include <string_view>
#include <vector>

// File services beside fs.h for the folder walk and the shell-style file
// operations. Paths are game paths (see path.h).
namespace platform {

enum class EntryKind {
    File,   // an ordinary file, or a link to one
    Folder, // a folder itself; a link to a folder is Other, so walks never loop
    Other,  // links to folders, dangling links, devices, pipes, sockets
};

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

// Entries of a folder whose names match a Windows wildcard pattern, hidden
// names (a leading ".") left out, sorted by name without regard to case
// (then byte order). Only entries whose kind the listing itself does not
// tell (links, some file systems) cost a stat. A missing folder, or a path
// naming a file, gives an empty list; a folder that cannot be read throws
// zem::Error.
std::vector<FolderEntry> ListFolder(const std::string& folder, std::string_view pattern);

// What a path names, links not followed.
enum class PathKind { Missing, File, Folder, Link, Other };
PathKind KindOfEntry(const std::string& path);

// Renames without ever replacing an existing entry. When the target names
// the source itself (the texts differ in letter case only), the entry gets
// the target's spelling of the last name. false with errno set.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Deletes a file or link, or a folder with everything below it; links
// inside are deleted themselves, never followed. false with errno set.
bool RemoveTree(const std::string& path);

} // namespace platform
