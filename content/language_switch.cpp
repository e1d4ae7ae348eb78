#include "content/language_switch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/folder_walk.h"
#include "content/language_common.h"
#include "content/language_data_tree.h"
#include "content/language_listing.h"
#include "content/language_restore.h"
#include "core/file_exists.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/fs.h"
#include "platform/fs_extra.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace modLanguage {
namespace {

using namespace detail;

struct PackDir {
    std::string rel;    // below the pack folder, '\\'-separated, as the pack spells it
    std::string native; // on disk
    std::vector<std::string> files;
};

// Depth-first, pre-order, as the folder search: a folder's files, then each
// subfolder's tree, in listing order. Names the listing cannot hold are
// refused here, before anything changes.
void WalkPack(const std::string& native, const std::string& rel, std::vector<PackDir>& out)
{
    PackDir here{rel, native, {}};
    std::vector<std::string> subfolders;
    for (platform::FolderEntry& e : platform::ListFolder(native, "*")) {
        if (e.kind == platform::EntryKind::Other)
            continue;
        if (!UsableName(e.name))
            throw zem::Error(Visible(native + "/" + e.name),
                             "a name in the language pack holds a line break, another control character or a "
                             "backslash",
                             EINVAL);
        if (e.kind == platform::EntryKind::File)
            here.files.push_back(std::move(e.name));
        else
            subfolders.push_back(std::move(e.name));
    }
    out.push_back(std::move(here));
    platform::ProcessPendingEvents();
    for (const std::string& sub : subfolders) {
        WalkPack(native + "/" + sub, rel.empty() ? sub : rel + "\\" + sub, out);
        platform::ProcessPendingEvents();
    }
}

struct Job {
    const PackDir* from;
    const std::string* name; // in the pack
    Folder* to;
    std::string target;      // name in the target folder
    std::string line;        // listing line
    std::string backup;      // name of its backup; empty for a new file
};

class Switch {
public:
    Switch(const std::string& appDir, const std::string& code) : appDir_(appDir)
    {
        if (HasControl(appDir))
            throw zem::Error(Visible(appDir), "the game's folder name holds a control character", EINVAL);
        WalkPack(platform::ResolvePath(PackFolder(appDir, code)), std::string(), pack_);
        tree_ = std::make_unique<DataTree>(FindDataFolder(appDir));
        Check();
    }

    // After the restore: what each file does. `fresh` when the restore
    // changed the data folder, whose entries are then looked at anew.
    void Plan(bool fresh)
    {
        if (fresh) {
            tree_ = std::make_unique<DataTree>(FindDataFolder(appDir_));
            Check();
        }
        std::unordered_set<std::string> seen;
        std::optional<Job> version;
        for (const PackDir& pf : pack_) {
            if (pf.files.empty())
                continue;
            Folder& folder = tree_->At(pf.rel);
            for (const std::string& name : pf.files) {
                const std::string line = appDir_ + "\\queldata" + (pf.rel.empty() ? "" : "\\" + pf.rel) + "\\" + name;
                if (folder.where == Where::Blocked) {
                    Fail(folder.native, ENOTDIR);
                    continue;
                }
                const Entry* entry = tree_->Find(folder, name);
                if (entry && entry->type == DT_DIR) {
                    Fail(folder.native + "/" + entry->name, EISDIR);
                    continue;
                }
                std::string target = entry ? entry->name
                                           : folder.created.emplace(platform::FoldCase(name), name).first->second;
                // A file the switch itself writes is never written again.
                if (!seen.insert(folder.native + '/' + (entry ? target : platform::FoldCase(target))).second)
                    continue;
                folder.taken.insert(platform::FoldCase(target));
                Job job{&pf, &name, &folder, std::move(target), line, entry ? "x" : ""};
                if (pf.rel.empty() && platform::EqualsNoCase(name, "version.quel"))
                    version = std::move(job);
                else
                    jobs_.push_back(std::move(job));
            }
        }
        if (version)
            jobs_.push_back(std::move(*version)); // the record goes in last
        for (Job& job : jobs_) {
            if (job.backup.empty())
                continue;
            // The target's name + ".zem", unless another file has that name
            // or the switch writes one there: then one more ".zem".
            std::string backup = job.target + ".zem";
            while (tree_->Find(*job.to, backup) || job.to->taken.contains(platform::FoldCase(backup)))
                backup += ".zem";
            job.to->taken.insert(platform::FoldCase(backup));
            job.backup = std::move(backup);
        }
    }

    void Apply(const std::string& listingNative, const Progress& progress)
    {
        std::string text = std::string(kHeader) + "\r\n";
        for (const Job& job : jobs_) {
            if (!job.backup.empty())
                text += BackupRecord(job.line, {job.target, job.backup});
            text += job.line + "\r\n";
        }
        {
            Fd listing(CreateListing(listingNative));
            WriteAllTo(listing.get(), listingNative, text);
        }
        Probe();
        const mode_t mask = ::umask(0);
        ::umask(mask);
        umask_ = mask;
        const bool lastIsVersion = !jobs_.empty() && jobs_.back().from->rel.empty() &&
                                   platform::EqualsNoCase(*jobs_.back().name, "version.quel");
        for (size_t i = 0; i < jobs_.size(); ++i) {
            // The version record only when every other file is in place.
            if (i + 1 == jobs_.size() && lastIsVersion && failure_)
                break;
            ApplyOne(jobs_[i]);
            if (progress)
                progress(i + 1, jobs_.size());
            platform::ProcessPendingEvents();
        }
        packFd_.reset();
        toFd_.reset();
    }

    const std::optional<zem::Error>& FirstFailure() const { return failure_; }

private:
    // Every target folder must lie in the data folder, links followed.
    void Check()
    {
        for (const PackDir& pf : pack_) {
            if (pf.files.empty())
                continue;
            const Folder& folder = tree_->At(pf.rel);
            if (folder.where == Where::Outside)
                throw zem::Error(folder.culprit + "/" + pf.files.front(), "leads outside the game's data folder",
                                 EXDEV);
        }
    }

    // The pack folder and the target folder of a file, each opened once for
    // the run of files they hold: every file is then reached by its name.
    bool EnterFolders(const Job& job)
    {
        if (job.from != packDir_) {
            packFd_.reset(::open(job.from->native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            packDir_ = job.from;
            if (packFd_.get() < 0)
                Fail(job.from->native, errno);
        }
        if (job.to != toDir_) {
            toFd_.reset();
            toDir_ = job.to;
            int err = 0;
            if (!tree_->Make(*job.to, err))
                Fail(job.to->native, err != 0 ? err : ENOTDIR);
            else if (toFd_.reset(::open(job.to->native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); toFd_.get() < 0)
                Fail(job.to->native, errno);
        }
        return packFd_.get() >= 0 && toFd_.get() >= 0;
    }

    // The old file is moved aside to its backup name, then the pack's file
    // is written under the target's name. Whatever a kill leaves, the
    // listing (written before) tells the restore what to undo.
    void ApplyOne(const Job& job)
    {
        if (!EnterFolders(job))
            return;
        const int dir = toFd_.get();
        const char* target = job.target.c_str();
        const std::string where = job.to->native + "/" + job.target;
        Fd src(::openat(packFd_.get(), job.name->c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st{};
        if (src.get() < 0 || ::fstat(src.get(), &st) != 0) {
            Fail(job.from->native + "/" + *job.name, errno);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            Fail(job.from->native + "/" + *job.name, EISDIR);
            return;
        }
        // The replacement keeps the old file's permission bits; a new file
        // gets the pack file's.
        mode_t mode = st.st_mode & 07777;
        if (!job.backup.empty()) {
            struct stat old{};
            if (::fstatat(dir, target, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
                mode = old.st_mode & 07777;
            if (!MoveAside(dir, target, job.backup.c_str())) {
                Fail(job.to->native + "/" + job.backup, errno);
                return; // never replace a file that has no backup
            }
            Probe();
        }
        bool created = false;
        const int err = CopyInto(src.get(), st, dir, target, mode, created);
        if (err != 0) {
            // Leave the file as it was; the listing still names it.
            if (created)
                ::unlinkat(dir, target, 0);
            if (!job.backup.empty())
                ::renameat2(dir, job.backup.c_str(), dir, target, RENAME_NOREPLACE);
            Fail(where, err);
        }
        Probe();
    }

    static bool MoveAside(int dir, const char* target, const char* backup)
    {
        if (::renameat2(dir, target, dir, backup, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace flag: the backup name was
        // found free when the switch was planned.
        return ::renameat(dir, target, dir, backup) == 0;
    }

    // Writes the source into a new file `name` of the folder: one in-kernel
    // copy of the whole size where the file system allows it. errno or 0.
    int CopyInto(int src, const struct stat& st, int dir, const char* name, mode_t mode, bool& created) const
    {
        Fd out(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (out.get() < 0)
            return errno;
        created = true;
        if ((mode & umask_) != 0 && ::fchmod(out.get(), mode) != 0)
            return errno;
        off_t left = st.st_size;
        bool inKernel = true;
        while (left > 0 && inKernel) {
            const ssize_t n = ::copy_file_range(src, nullptr, out.get(), nullptr, static_cast<size_t>(left), 0);
            if (n > 0) {
                left -= n;
            } else if (n == 0) {
                break; // the source got shorter
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                inKernel = false;
            } else {
                return errno;
            }
        }
        if (!inKernel) {
            char buf[131072];
            for (;;) {
                const ssize_t r = ::read(src, buf, sizeof buf);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    return errno;
                if (r == 0)
                    break;
                for (ssize_t done = 0; done < r;) {
                    const ssize_t w = ::write(out.get(), buf + done, static_cast<size_t>(r - done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w < 0)
                        return errno;
                    done += w;
                }
            }
        }
        // Keep the source's modification time, as a file copy on the game's
        // platform does.
        const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::futimens(out.get(), times);
        return 0;
    }

    void Fail(const std::string& file, int code, const std::string& reason = {})
    {
        if (!failure_)
            failure_ = reason.empty() ? zem::SystemError(file, code) : zem::Error(file, reason, code);
    }

    std::string appDir_;
    std::vector<PackDir> pack_;
    std::unique_ptr<DataTree> tree_;
    std::vector<Job> jobs_;
    std::optional<zem::Error> failure_;
    mode_t umask_ = 0;
    const PackDir* packDir_ = nullptr;
    Folder* toDir_ = nullptr;
    Fd packFd_;
    Fd toFd_;
};

} // namespace

std::string PackCode(int optionIndex)
{
    switch (optionIndex) {
    case 1:
        return "ger";
    case 2:
        return "cze";
    case 3:
        return "fra";
    default:
        return {};
    }
}

int InstalledLanguageOption(const std::string& versionLanguage)
{
    if (versionLanguage == "English")
        return 0;
    if (versionLanguage == "German")
        return 1;
    return -1;
}

std::string InstalledLanguage()
{
    return modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::VersionFilePath, "Version", "Language");
}

std::string PackFolder(const std::string& appDir, const std::string& code)
{
    return appDir + "\\quel" + code;
}

std::string DataFolder(const std::string& appDir)
{
    return appDir + "\\queldata";
}

std::string ListingPath(const std::string& appDir)
{
    return appDir + "\\filelist.quel";
}

std::string PackPathToTarget(const std::string& packFilePath, const std::string& code)
{
    const int16_t cut = modRekursion::LastIndexOfChar(packFilePath, "\\");
    if (cut == 0)
        return {};
    const std::string folder = packFilePath.substr(0, static_cast<size_t>(cut) - 1);
    const std::string name = packFilePath.substr(static_cast<size_t>(cut));
    const std::string marker = "\\quel" + code;
    const size_t at = folder.find(marker);
    if (code.empty() || at == std::string::npos)
        return {};
    return folder.substr(0, at) + "\\queldata" + folder.substr(at + marker.size()) + "\\" + name;
}

SetOutcome ApplyLanguagePack(const std::string& appDir, const std::string& code, const Progress& progress)
{
    const std::string pack = PackFolder(appDir, code);
    if (code.empty() || !modFileOps::FileExists(pack + "\\version.quel"))
        return SetOutcome::PackMissing;

    ThrottledPump pump;
    Switch sw(appDir, code); // refusals come before any change
    sw.Plan(Restore(appDir));
    sw.Apply(platform::ResolvePath(ListingPath(appDir)), progress);
    platform::ClearPathCache();
    platform::SyncFileSystem(appDir);
    if (sw.FirstFailure())
        throw *sw.FirstFailure();
    return SetOutcome::Done;
}

void RestoreBaseLanguage(const std::string& appDir)
{
    Restore(appDir);
}

SetOutcome SetGameLanguage(const std::string& appDir, int optionIndex, const Progress& progress)
{
    if (optionIndex == 0) {
        RestoreBaseLanguage(appDir);
        return SetOutcome::Done;
    }
    return ApplyLanguagePack(appDir, PackCode(optionIndex), progress);
}

} // namespace modLanguage

