#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Folder chains and the recursive file search of the language switch.
// Paths are game paths: '\' or '/' separate, names match without regard to
// case on disk; the texts built here keep the caller's spelling.
namespace modRekursion {

// Creates every missing folder of the (blank-trimmed) path; true when the
// whole chain exists afterwards.
bool EnsureDirectoryPath(const std::string& path);

// "%20" becomes a blank; trailing backslashes go when the text is longer
// than 2 characters; after the first character every "\\" pair becomes one
// backslash, in a single pass (a leading "\\" survives, "\\\" gives "\\").
std::string NormalizeFolderPath(const std::string& path);

// Appends folder\name for every file (not folder) of the folder that matches
// the Windows wildcard pattern, in listing order. Hidden entries and links to
// folders are not files. A missing folder adds nothing; an unreadable one
// throws zem::Error.
void CollectFolderFiles(std::vector<std::string>& list, const std::string& folder, const std::string& pattern);

// Depth-first, pre-order: the folder's matching files, then each subfolder's
// tree in listing order (every subfolder is searched, whatever the pattern).
// Only files are appended. Pending window events are processed after each
// subfolder found and after each subfolder searched. Links to folders are
// not followed. Throws zem::Error when a folder cannot be read.
void FindFilesRecursive(std::vector<std::string>& list, const std::string& folder, const std::string& pattern);

// 1-based position of the last occurrence of the one-character text ch in
// text; 0 when absent, for an empty text and when ch is not one character.
// Throws zem::Error for a text longer than 32767 characters.
int16_t LastIndexOfChar(std::string_view text, std::string_view ch);

} // namespace modRekursion
