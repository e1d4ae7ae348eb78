#pragma once
#include <string>
#include <string_view>

// Game paths are written Windows-style: the application directory plus a
// suffix such as "\queldata\SAVE\GLOBAL\Settings.cfg". These functions map
// such a text onto the disk.
namespace platform {

// Splits at both '\' and '/', matches each component that exists on disk
// without regard to letter case (an exact match wins; among several case
// variants the first in byte order), and keeps the spelling of the first
// component that does not exist and of everything after it, so the result
// can be used to create files and folders. Empty components are dropped,
// "." and ".." are kept. An absolute input gives an absolute result.
std::string ResolvePath(std::string_view path);

// The entry of an existing native folder named `name` without regard to
// letter case (an exact match wins), as ResolvePath would find it, but
// without looking at the folder's own path again: folder + "/" + the entry's
// name, or + name itself when there is none.
std::string ResolveName(const std::string& nativeFolder, std::string_view name);

// Case-insensitive comparison used for game names (ASCII letters fold).
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string FoldCase(std::string_view s);

// Windows wildcard match: '*' any run, '?' one character, no regard to case;
// "*.*" matches every name, also names without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Last separator ('\' or '/') split of a path text: folder part and name part.
// "a\b\c.txt" -> {"a\b", "c.txt"}; a text without separator -> {"", text}.
struct PathSplit {
    std::string folder;
    std::string name;
};
PathSplit SplitLast(std::string_view path);

// Drops cached directory listings (tests that rename behind our back).
void ClearPathCache();

// Tells the lookup cache that this process created (exists) or removed a
// native path, so a folder it changed need not be listed again.
void NotePathChanged(const std::string& nativePath, bool exists);

} // namespace platform
