#include "content/folder_walk.h"

#include <cerrno>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/fs_extra.h"
#include "content/file_ops.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace modRekursion {
namespace {

void AppendFiles(std::vector<std::string>& list, const std::string& base,
                 const std::vector<platform::FolderEntry>& entries, const std::string& pattern)
{
    for (const platform::FolderEntry& e : entries) {
        if (e.kind == platform::EntryKind::File && platform::WildcardMatch(pattern, e.name))
            list.push_back(base + e.name);
    }
}

} // namespace

bool EnsureDirectoryPath(const std::string& path)
{
    std::string p = modFileOps::TrimBlanks(path);
    if (p.empty() || p.back() != '\\')
        p += '\\';
    return platform::MakeDirectoryChain(p);
}

std::string NormalizeFolderPath(const std::string& path)
{
    std::string s;
    s.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        if (path.compare(i, 3, "%20") == 0) {
            s += ' ';
            i += 3;
        } else {
            s += path[i++];
        }
    }

    if (s.size() > 2) {
        while (!s.empty() && s.back() == '\\')
            s.pop_back();
    }

    if (s.empty())
        return s;
    std::string out(1, s[0]);
    for (size_t i = 1; i < s.size();) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            i += 2;
        } else {
            out += s[i++];
        }
    }
    return out;
}

void CollectFolderFiles(std::vector<std::string>& list, const std::string& folder, const std::string& pattern)
{
    const std::string dir = NormalizeFolderPath(folder);
    AppendFiles(list, dir + "\\", platform::ListFolder(dir, pattern), pattern);
}

void FindFilesRecursive(std::vector<std::string>& list, const std::string& folder, const std::string& pattern)
{
    const std::string dir = NormalizeFolderPath(folder);
    const std::string base = dir + "\\";

    // One listing serves the files and the subfolders. The file search
    // normalises the folder text once more; only when that changes the text
    // does it name another folder and need its own listing.
    std::vector<platform::FolderEntry> entries = platform::ListFolder(dir, "*");
    const std::string filesDir = NormalizeFolderPath(dir);
    if (filesDir == dir)
        AppendFiles(list, base, entries, pattern);
    else
        CollectFolderFiles(list, dir, pattern);

    std::vector<std::string> subfolders;
    for (const platform::FolderEntry& e : entries) {
        if (e.kind == platform::EntryKind::Folder) {
            subfolders.push_back(base + e.name);
            platform::ProcessPendingEvents();
        }
    }
    for (const std::string& sub : subfolders) {
        FindFilesRecursive(list, sub, pattern);
        platform::ProcessPendingEvents();
    }
}

int16_t LastIndexOfChar(std::string_view text, std::string_view ch)
{
    if (text.size() > 32767)
        throw zem::Error(std::string(text.substr(0, 80)), "text longer than 32767 characters", ERANGE);
    if (ch.size() != 1)
        return 0;
    size_t pos = text.rfind(ch[0]);
    return pos == std::string_view::npos ? int16_t{0} : static_cast<int16_t>(pos + 1);
}

} // namespace modRekursion
