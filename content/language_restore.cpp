#include "content/language_restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/folder_walk.h"
#include "content/language_common.h"
#include "content/language_data_tree.h"
#include "content/language_listing.h"
#include "content/language_switch.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace modLanguage::detail {
namespace {

bool EndsWithZem(std::string_view name)
{
    return name.size() > 4 && platform::EqualsNoCase(name.substr(name.size() - 4), ".zem");
}

// A listing of an earlier version: every backup under the data folder goes
// back in place of its base name, once. A backup that is a second name of
// its base file (the switch was cut off before replacing it) is dropped; one
// that cannot be moved back stays.
void PutAllBackupsBack(const std::string& appDir)
{
    std::vector<std::string> backups;
    modRekursion::FindFilesRecursive(backups, DataFolder(appDir), "*.zem");
    for (const std::string& path : backups) {
        const platform::PathSplit split = platform::SplitLast(path);
        if (!EndsWithZem(split.name))
            continue;
        const std::string backup = platform::ResolvePath(path);
        const std::string target = platform::ResolveName(platform::SplitLast(backup).folder,
                                                         split.name.substr(0, split.name.size() - 4));
        struct stat bs{}, ts{};
        if (::lstat(backup.c_str(), &bs) != 0)
            continue;
        if (::lstat(target.c_str(), &ts) == 0 && bs.st_dev == ts.st_dev && bs.st_ino == ts.st_ino) {
            ::unlink(backup.c_str());
            continue;
        }
        ::rename(backup.c_str(), target.c_str());
        platform::ProcessPendingEvents();
    }
}

struct Kept {
    std::string text; // the lines kept, each ended by CR LF
    std::optional<zem::Error> first;

    void Add(const std::string& line, const Backup* backup, zem::Error why)
    {
        if (backup)
            text += BackupRecord(line, *backup);
        text += line + "\r\n";
        if (!first)
            first = std::move(why);
    }

    // A folder record that could not be undone: kept ahead of the lines.
    void AddFolder(const std::string& line, zem::Error why)
    {
        folders.insert(0, std::string(kFolderTag) + line + "\r\n"); // parents first again
        if (!first)
            first = std::move(why);
    }

    std::string folders; // folder records kept, each ended by CR LF
};

} // namespace

bool Restore(const std::string& appDir, bool& changed)
{
    changed = false;
    const std::string listingNative = platform::ResolvePath(ListingPath(appDir));
    const std::optional<std::string> content = ReadListing(listingNative);
    if (!content || content->empty())
        return false;

    // Lines without their line end are the torn end of a listing being
    // written when the switch was killed; in this version's listings they
    // are passed over.
    std::vector<std::string_view> lines;
    bool terminated = true;
    for (size_t pos = 0; pos < content->size();) {
        size_t end = content->find('\n', pos);
        terminated = end != std::string::npos;
        if (!terminated)
            end = content->size();
        std::string_view line(content->data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
    }
    const bool current = !lines.empty() && lines.front() == kHeader;
    if (current && !terminated)
        lines.pop_back();

    std::unordered_map<std::string_view, Backup> backups;
    for (std::string_view line : lines) {
        if (!line.starts_with(kBackupTag))
            continue;
        std::string_view rest = line.substr(kBackupTag.size());
        const size_t tab = rest.find('\t');
        const size_t tab2 = tab == std::string_view::npos ? tab : rest.find('\t', tab + 1);
        if (tab2 != std::string_view::npos)
            backups[rest.substr(0, tab)] = {std::string(rest.substr(tab + 1, tab2 - tab - 1)),
                                            std::string(rest.substr(tab2 + 1))};
    }

    ThrottledPump pump;
    DataTree tree(FindDataFolder(appDir));
    Kept kept;
    Folder* openFolder = nullptr;
    Fd dir;
    for (std::string_view lineView : lines) {
        if (lineView.empty() || lineView.front() == '*')
            continue;
        const std::string line(lineView);
        auto record = backups.find(lineView);
        const Backup* backup = record == backups.end() ? nullptr : &record->second;

        const size_t at = platform::FoldCase(line).find(kDataMarker);
        if (at == std::string::npos) {
            kept.Add(line, backup, zem::Error(line, "not a file of the game's data folder", EXDEV));
            continue;
        }
        const std::string_view rel = std::string_view(line).substr(at + kDataMarker.size());
        const size_t cut = rel.rfind('\\');
        const std::string_view folderRel = cut == std::string_view::npos ? std::string_view() : rel.substr(0, cut);
        const std::string_view name = cut == std::string_view::npos ? rel : rel.substr(cut + 1);
        Folder& folder = tree.At(folderRel);
        if (folder.where == Where::Outside || folder.where == Where::Bad || !UsableName(name) ||
            (backup && (!UsableName(backup->name) || !UsableName(backup->backup)))) {
            kept.Add(line, backup,
                     zem::Error(folder.where == Where::Outside ? folder.culprit : line,
                                "outside the game's data folder", EXDEV));
            continue;
        }
        if (folder.where == Where::Blocked || !folder.exists)
            continue; // nothing there to undo
        if (&folder != openFolder) {
            openFolder = &folder;
            dir.reset(::open(folder.native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            // Earlier versions replaced files through a temporary file.
            if (dir.get() >= 0 && !current && !folder.tempCleared) {
                folder.tempCleared = true;
                ::unlinkat(dir.get(), kSwitchTempName, 0);
            }
        }
        if (dir.get() < 0) {
            kept.Add(line, backup, zem::SystemError(folder.native, errno));
            continue;
        }
        if (backup) {
            const char* from = backup->backup.c_str();
            if (::renameat(dir.get(), from, dir.get(), backup->name.c_str()) == 0) {
                changed = true;
            } else if (errno != ENOENT) {
                kept.Add(line, backup, zem::SystemError(folder.native + "/" + backup->backup, errno));
            }
            platform::ProcessPendingEvents();
            continue;
        }
        // A new file has the name the line spells (an exact match wins, as
        // in every look-up); else its other spelling is looked up.
        std::string target(name);
        int err = ::unlinkat(dir.get(), target.c_str(), 0) == 0 ? 0 : errno;
        if (err == ENOENT) {
            const Entry* entry = tree.Find(folder, name);
            if (entry && entry->name != target && entry->type != DT_DIR) {
                target = entry->name;
                err = ::unlinkat(dir.get(), target.c_str(), 0) == 0 ? 0 : errno;
            }
        }
        if (err == 0)
            changed = true;
        else if (err != ENOENT && err != EISDIR)
            kept.Add(line, backup, zem::SystemError(folder.native + "/" + target, err));
        platform::ProcessPendingEvents();
    }
    if (!current) {
        PutAllBackupsBack(appDir);
        changed = true;
    }
    dir.reset();

    // Folders the switch made go when they are empty, deepest first (the
    // listing names them parents first). One that still holds something
    // (the player's own files) stays, and so does its record's folder above.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->starts_with(kFolderTag))
            continue;
        const std::string line(it->substr(kFolderTag.size()));
        const size_t at = platform::FoldCase(line).find(kDataMarker);
        const std::string_view rel =
            at == std::string::npos ? std::string_view() : std::string_view(line).substr(at + kDataMarker.size());
        if (rel.empty()) {
            kept.AddFolder(line, zem::Error(line, "not a folder of the game's data folder", EXDEV));
            continue;
        }
        Folder& folder = tree.At(rel);
        if (folder.where == Where::Outside || folder.where == Where::Bad) {
            kept.AddFolder(line, zem::Error(folder.where == Where::Outside ? folder.culprit : line,
                                            "outside the game's data folder", EXDEV));
            continue;
        }
        if (folder.where != Where::Inside || !folder.exists)
            continue;
        if (::rmdir(folder.native.c_str()) == 0) {
            changed = true;
        } else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT && errno != ENOTDIR) {
            kept.AddFolder(line, zem::SystemError(folder.native, errno));
        }
    }

    if (kept.text.empty() && kept.folders.empty()) {
        Fd emptied(CreateListing(listingNative));
    } else {
        RewriteListing(listingNative,
                       (current ? std::string(kHeader) + "\r\n" : std::string()) + kept.folders + kept.text);
    }
    platform::ClearPathCache();
    platform::SyncFileSystem(appDir);
    if (kept.first)
        throw *kept.first;
    return changed;
}

} // namespace modLanguage::detail
