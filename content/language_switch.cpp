#include "content/language_switch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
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
        // The folders the switch makes, parents first, for the restore.
        std::unordered_set<const Folder*> noted;
        for (const Job& job : jobs_) {
            std::vector<Folder*> chain;
            for (Folder* f = job.to; f && !f->exists && f->where == Where::Inside && !noted.contains(f); f = f->parent)
                chain.push_back(f);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                noted.insert(*it);
                made_.push_back(*it);
            }
        }
    }

    // Refuses the switch before its first change when the files it writes
    // cannot fit on the disk of the data folder: each file rounded up to
    // whole blocks (a replaced file keeps its blocks as the backup), a block
    // per new folder, and the listing when it lies on the same disk.
    void CheckSpace(const std::string& listingNative, const std::string& dataNative) const
    {
        struct statvfs vfs{};
        if (::statvfs(dataNative.c_str(), &vfs) != 0 || vfs.f_frsize == 0)
            return; // nothing known: the copies will tell
        const unsigned long long block = std::max<unsigned long long>(vfs.f_frsize, vfs.f_bsize);
        const auto blocks = [block](unsigned long long bytes) { return (bytes + block - 1) / block * block; };
        unsigned long long need = made_.size() * block;
        const PackDir* dirOf = nullptr;
        Fd dir;
        for (const Job& job : jobs_) {
            if (job.from != dirOf) {
                dirOf = job.from;
                dir.reset(::open(job.from->native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            }
            struct stat st{};
            if (dir.get() >= 0 && ::fstatat(dir.get(), job.name->c_str(), &st, 0) == 0)
                need += blocks(static_cast<unsigned long long>(st.st_size));
        }
        struct stat ls{}, ds{};
        if (::stat(platform::SplitLast(listingNative).folder.c_str(), &ls) == 0 &&
            ::stat(dataNative.c_str(), &ds) == 0 && ls.st_dev == ds.st_dev)
            need += blocks(ListingText().size());
        const unsigned long long freeBlocks = ::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
        const unsigned long long have = freeBlocks * vfs.f_frsize;
        if (need > have)
            throw zem::Error(dataNative,
                             "the language pack needs " + std::to_string((need + 1048575) / 1048576) +
                                 " MB on this disk, " + std::to_string(have / 1048576) + " MB are free",
                             ENOSPC);
    }

    // The whole listing: the folders the switch makes, then every target
    // with its backup's record before it.
    std::string ListingText() const
    {
        std::string text = std::string(kHeader) + "\r\n";
        for (const Folder* folder : made_)
            text += std::string(kFolderTag) + LineOf(*folder) + "\r\n";
        for (const Job& job : jobs_) {
            if (!job.backup.empty())
                text += BackupRecord(job.line, {job.target, job.backup});
            text += job.line + "\r\n";
        }
        return text;
    }

    enum class Listing { Untouched, Partial, Written };

    // Stops at the first file that fails; the caller then undoes the switch
    // from the listing, once it is written.
    void Apply(const std::string& listingNative, const Progress& progress, Listing& listing)
    {
        listing = Listing::Untouched;
        {
            const std::string text = ListingText();
            Fd fd(CreateListing(listingNative));
            listing = Listing::Partial;
            WriteAllTo(fd.get(), listingNative, text);
        }
        listing = Listing::Written;
        Probe();
        const mode_t mask = ::umask(0);
        ::umask(mask);
        umask_ = mask;
        // The version record comes last, so it is in place only when every
        // other file is.
        for (size_t i = 0; i < jobs_.size() && !failure_; ++i) {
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
    // The listing's spelling of a folder: the application directory's data
    // folder path, then the names below it as on disk or as they will be made.
    std::string LineOf(const Folder& folder) const
    {
        std::string rel;
        for (const Folder* f = &folder; f->parent; f = f->parent)
            rel = "\\" + platform::SplitLast(f->native).name + rel;
        return appDir_ + "\\queldata" + rel;
    }

    // A file that does not fit names the pack file being copied; other
    // failures name the file or folder of the data folder.
    void FailCopy(const Job& job, const std::string& dataFile, int code)
    {
        const bool full = code == ENOSPC || code == EDQUOT || code == EFBIG;
        Fail(full ? job.from->native + "/" + *job.name : dataFile, code);
    }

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
                FailCopy(job, job.to->native, err != 0 ? err : ENOTDIR);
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
                FailCopy(job, where, errno);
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
            FailCopy(job, where, err);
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
    std::vector<Folder*> made_; // folders the switch makes, parents first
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
    Left left = Left::AsItWas; // what a failure leaves
    try {
        Switch sw(appDir, code); // refusals come before any change
        const std::string listing = platform::ResolvePath(ListingPath(appDir));
        const bool hadListing = platform::GetAttributes(listing) != -1;
        bool undone = false;
        try {
            Restore(appDir, undone);
        } catch (const zem::Error& e) {
            throw SwitchFailed(e, undone ? Left::Partly : Left::AsItWas);
        }
        if (undone)
            left = Left::Base;
        sw.Plan(undone);
        if (sw.FirstFailure())
            throw *sw.FirstFailure();
        sw.CheckSpace(listing, FindDataFolder(appDir).native);

        std::optional<zem::Error> failure;
        Switch::Listing listed = Switch::Listing::Untouched;
        try {
            sw.Apply(listing, progress, listed);
            failure = sw.FirstFailure();
        } catch (const zem::Error& e) {
            failure = e;
        }
        platform::ClearPathCache();
        if (!failure) {
            platform::SyncFileSystem(appDir);
            return SetOutcome::Done;
        }

        // Undo what the switch did from its listing, before telling.
        bool rolledBack = false;
        try {
            if (listed == Switch::Listing::Written) {
                bool changed = false;
                Restore(appDir, changed);
            } else if (listed == Switch::Listing::Partial) {
                // No file changed yet, and the listing may be cut short.
                Fd emptied(CreateListing(listing));
            }
            rolledBack = true;
        } catch (const zem::Error&) {
        }
        if (rolledBack && !hadListing && listed != Switch::Listing::Untouched)
            ::unlink(listing.c_str());
        platform::ClearPathCache();
        platform::SyncFileSystem(appDir);
        throw SwitchFailed(*failure, rolledBack ? left : Left::Partly);
    } catch (const SwitchFailed&) {
        throw;
    } catch (const zem::Error& e) {
        throw SwitchFailed(e, left);
    }
}

void RestoreBaseLanguage(const std::string& appDir)
{
    ThrottledPump pump;
    bool changed = false;
    try {
        Restore(appDir, changed);
    } catch (const zem::Error& e) {
        throw SwitchFailed(e, changed ? Left::Partly : Left::AsItWas);
    }
}

SwitchFailed::SwitchFailed(const zem::Error& e, Left left) : zem::Error(e), left_(left) {}

const char* FailureMessageKey(const zem::Error& e)
{
    const auto* failed = dynamic_cast<const SwitchFailed*>(&e);
    switch (failed ? failed->left() : Left::Partly) {
    case Left::AsItWas:
        return "NotSwitched.Message";
    case Left::Base:
        return "NotSwitchedBase.Message";
    case Left::Partly:
        break;
    }
    return "SetFailed.Message";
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

