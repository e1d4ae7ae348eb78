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

// Finds the case variant of name inside folder; empty when there is none.
std::string FindVariant(const std::string& folder, const std::string& name)
{
    struct stat st{};
    const std::string dirPath = folder.empty() ? std::string(".") : folder;
    if (::stat(dirPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = g_cache.find(dirPath);
    if (it == g_cache.end() || !SameTime(it->second.mtime, st.st_mtim)) {
        FolderIndex index;
        index.mtime = st.st_mtim;
        if (DIR* d = ::opendir(dirPath.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string entry = e->d_name;
                if (entry == "." || entry == "..")
                    continue;
                AddVariant(index.byFolded[FoldCase(entry)], entry);
            }
            ::closedir(d);
        }
        if (g_cache.size() > 4096)
            g_cache.clear();
        it = g_cache.insert_or_assign(dirPath, std::move(index)).first;
    }
    auto found = it->second.byFolded.find(FoldCase(name));
    return (found == it->second.byFolded.end() || found->second.empty()) ? std::string() : found->second.front();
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
    // A native path that exists exactly as written is its own answer: every
    // component matches exactly. One lstat instead of one per component.
    if (path.size() > 1 && path.back() != '/' && path.find('\\') == std::string_view::npos &&
        path.find("//") == std::string_view::npos) {
        struct stat st{};
        const std::string exact(path);
        if (::lstat(exact.c_str(), &st) == 0)
            return exact;
    }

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
        std::string folder = result;
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        std::string use = part;
        if (existing && part != "." && part != "..") {
            struct stat st{};
            std::string exact = result + part;
            if (::lstat(exact.c_str(), &st) != 0) {
                std::string variant = FindVariant(folder, part);
                if (variant.empty())
                    existing = false;
                else
                    use = variant;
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
    std::string exact = nativeFolder + "/" + std::string(name);
    struct stat st{};
    if (name == "." || name == ".." || ::lstat(exact.c_str(), &st) == 0)
        return exact;
    std::string variant = FindVariant(nativeFolder, std::string(name));
    return variant.empty() ? exact : nativeFolder + "/" + variant;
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
