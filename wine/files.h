#pragma once
#include <string>
#include <vector>

// File tests the whole Wine room uses, and the one rule for trusting what
// discovery finds on disk: a prefix, a Wine build, a program.
namespace wine {

bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
// A file this user may run.
bool IsProgram(const std::string& path);

// Absolute, "." and ".." folded, links resolved where the folder exists.
std::string Absolute(const std::string& path);
// The path with links followed; empty when it does not exist.
std::string ResolvedPath(const std::string& path);
// The folder part of a path ("/a/b/c" gives "/a/b").
std::string ParentOf(const std::string& path);
// Both name the same existing folder (resolved, links followed).
bool SameFolder(const std::string& a, const std::string& b);
// path is folder or lies inside it (both resolved).
bool InsideFolder(const std::string& path, const std::string& folder);

// The text without blanks and line ends at either end.
std::string Trimmed(std::string s);

// The first executable file called name in the absolute folders of
// searchPath (a PATH value); empty when none.
std::string FindProgramIn(const std::string& name, const std::string& searchPath);

// Why a candidate prefix must not be used: empty when the player owns the
// folder and its system.reg and no one else may write either; otherwise a
// short reason ("owned by another user", "writable by others").
std::string PrefixUnsafeReason(const std::string& prefixFolder);

// The same rule for a Wine build named in a launcher's records, where root
// may own what a system-wide build consists of: empty when each of paths
// (its wine, the folders up to the build's own, the records that named it
// and their folders) belongs to the player or root and no one else may
// write it; otherwise which one and why ("<path> is owned by another user").
std::string BuildUnsafeReason(const std::vector<std::string>& paths);
// The same rule for a program taken from a launcher's records (a Wine build,
// umu): empty when the program and its folder belong to the player or to
// the system (root) and no one else may write them.
std::string ProgramUnsafeReason(const std::string& program);

} // namespace wine
