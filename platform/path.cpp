#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

char FoldChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSep(char c)
{
    return c == '\\' || c == '/';
}

// Folded name -> the entry to use (first in byte order among case variants).
// Entries are validated against the folder's modification time, so a folder
// that changed is listed again; a language switch touching thousands of files
// in one folder lists it once per change of its entries, not once per file.
struct FolderIndex {
    timespec mtime{};
    bool listed = false; // false: the folder could not be read
    // Folded name -> every case variant present, in byte order.
    std::unordered_map<std::string, std::vector<std::string>> byFolded;
};

void AddVariant(std::vector<std::string>& variants, const std::string& name)
{
    auto pos = std::lower_bound(variants.begin(), variants.end(), name);
    if (pos == variants.end() || *pos != name)
        variants.insert(pos, name);
}

std::mutex g_cacheMutex;
std::unordered_map<std::string, FolderIndex> g_cache;

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

enum class Found { Entry, Missing, Unlisted };

// Looks name up in the listing of folder (cached while the folder's
// modification time stays): the entry of that name if there is one, else the
// first case variant in byte order. Unlisted when the folder cannot be read
// (a folder one may pass through but not list).
Found FindVariant(const std::string& folder, const std::string& name, std::string& entry, bool fresh = false)
{
    struct stat st{};
    const std::string dirPath = folder.empty() ? std::string(".") : folder;
    if (::stat(dirPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Found::Missing;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = g_cache.find(dirPath);
    if (fresh || it == g_cache.end() || !SameTime(it->second.mtime, st.st_mtim)) {
        FolderIndex index;
        index.mtime = st.st_mtim;
        if (DIR* d = ::opendir(dirPath.c_str())) {
            index.listed = true;
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..")
                    continue;
                AddVariant(index.byFolded[FoldCase(n)], n);
            }
            ::closedir(d);
        }
        if (g_cache.size() > 4096)
            g_cache.clear();
        it = g_cache.insert_or_assign(dirPath, std::move(index)).first;
    }
    if (!it->second.listed)
        return Found::Unlisted;
    auto found = it->second.byFolded.find(FoldCase(name));
    if (found == it->second.byFolded.end() || found->second.empty())
        return Found::Missing;
    const auto& variants = found->second;
    entry = std::binary_search(variants.begin(), variants.end(), name) ? name : variants.front();
    return Found::Entry;
}

// The name of `name` in folder as the folder's listing spells it. On a file
// system that matches names without regard to case, another spelling opens
// the same file, but some drivers then keep a cached entry per spelling and
// programs using the listing's spelling see the old file; so the listing
// decides even where the given spelling works. Empty when nothing of that
// name exists.
std::string ListedName(const std::string& folder, const std::string& name)
{
    std::string entry;
    switch (FindVariant(folder, name, entry)) {
    case Found::Entry:
        return entry;
    case Found::Unlisted: {
        struct stat st{};
        const std::string exact = (folder.empty() ? std::string() : folder + "/") + name;
        return ::lstat(exact.c_str(), &st) == 0 ? name : std::string();
    }
    case Found::Missing:
        break;
    }
    // Not in the cached listing: another program may have made it within
    // the same tick of the folder's time. Ask the file system, and list the
    // folder again when it knows the name.
    struct stat st{};
    const std::string exact = (folder.empty() ? std::string() : folder + "/") + name;
    if (::lstat(exact.c_str(), &st) != 0)
        return {};
    if (FindVariant(folder, name, entry, true) == Found::Entry)
        return entry;
    return name;
}

} // namespace

std::string FoldCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = FoldChar(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i]))
            return false;
    return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Iterative match with backtracking to the last '*'.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || FoldChar(pattern[p]) == FoldChar(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    // "name." matches "name" as on the game's platform: a trailing ".*" may match nothing.
    if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*')
        return true;
    return p == pattern.size();
}

PathSplit SplitLast(std::string_view path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (IsSep(path[i - 1]))
            return {std::string(path.substr(0, i - 1)), std::string(path.substr(i))};
    return {std::string(), std::string(path)};
}

std::string ResolvePath(std::string_view path)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (IsSep(c)) {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));

    const bool absolute = !path.empty() && IsSep(path.front());
    std::string result = absolute ? "/" : "";
    bool existing = true; // every component so far exists on disk
    for (const std::string& part : parts) {
        std::string use = part;
        if (existing && part != "." && part != "..") {
            std::string folder = result;
            if (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            use = ListedName(folder, part);
            if (use.empty()) {
                existing = false;
                use = part;
            }
        }
        result += use;
        result += '/';
    }
    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

std::string ResolveName(const std::string& nativeFolder, std::string_view name)
{
    const std::string given(name);
    if (name == "." || name == "..")
        return nativeFolder + "/" + given;
    const std::string listed = ListedName(nativeFolder, given);
    return nativeFolder + "/" + (listed.empty() ? given : listed);
}

void NotePathChanged(const std::string& nativePath, bool exists)
{
    PathSplit split = SplitLast(nativePath);
    const std::string dirPath = split.folder.empty() ? (nativePath.rfind('/', 0) == 0 ? "/" : ".") : split.folder;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = g_cache.find(dirPath);
    if (it == g_cache.end())
        return;
    struct stat st{};
    if (::stat(dirPath.c_str(), &st) != 0) {
        g_cache.erase(it);
        return;
    }
    auto& index = it->second.byFolded;
    const std::string folded = FoldCase(split.name);
    if (exists) {
        AddVariant(index[folded], split.name);
    } else if (auto pos = index.find(folded); pos != index.end()) {
        std::erase(pos->second, split.name);
        if (pos->second.empty())
            index.erase(pos);
    }
    it->second.mtime = st.st_mtim;
}

void ClearPathCache()
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache.clear();
}

} // namespace platform
