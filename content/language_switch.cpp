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

constexpr std::string_view kHeader = "*zem listing 2";
constexpr std::string_view kBackupTag = "*backup\t";
constexpr std::string_view kDataMarker = "\\queldata\\";

std::function<void()> g_stepProbe;

void Probe()
{
    if (g_stepProbe)
        g_stepProbe();
}

using platform::Fd;

// Pumps window events at most every few milliseconds while installed, the
// folder searches' pumps included: the window stays live while thousands of
// small files cost next to nothing extra.
class ThrottledPump {
public:
    ThrottledPump()
    {
        previous_ = platform::SetPumpHandler([this] {
            const auto now = std::chrono::steady_clock::now();
            if (now - last_ < std::chrono::milliseconds(25))
                return;
            if (previous_)
                previous_();
            last_ = std::chrono::steady_clock::now();
        });
        if (!previous_)
            platform::SetPumpHandler({}); // nothing to pump into
    }
    ~ThrottledPump() { platform::SetPumpHandler(std::move(previous_)); }
    ThrottledPump(const ThrottledPump&) = delete;
    ThrottledPump& operator=(const ThrottledPump&) = delete;

private:
    platform::PumpHandler previous_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

bool HasControl(std::string_view s)
{
    for (char c : s)
        if (IsControl(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// A single name as the listing can hold it: no separator of either kind, no
// control character, not "." or "..".
bool UsableName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || HasControl(name))
        return false;
    return name.find('\\') == std::string_view::npos && name.find('/') == std::string_view::npos;
}

// The text with control characters shown as \xNN, for messages.
std::string Visible(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (IsControl(static_cast<unsigned char>(c))) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string RealPath(const std::string& native)
{
    char buf[PATH_MAX];
    if (!::realpath(native.c_str(), buf))
        return {};
    return buf;
}

struct DataRoot {
    std::string native; // the data folder as found from the application directory
    std::string real;   // the same with every link followed
};

// The installation's data folder; throws when it is missing.
DataRoot FindDataFolder(const std::string& appDir)
{
    const std::string native = platform::ResolvePath(DataFolder(appDir));
    struct stat st{};
    if (::stat(native.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw zem::Error(native, "the game's data folder \"queldata\" is missing", ENOENT);
        throw zem::SystemError(native, errno);
    }
    if (!S_ISDIR(st.st_mode))
        throw zem::Error(native, "the game's data folder \"queldata\" is not a folder", ENOTDIR);
    return {native, RealPath(native)};
}

// ---- the data folder as the switch and the restore see it ----

struct Entry {
    std::string name;
    unsigned char type; // DT_* of the listing
};

enum class Where {
    Inside,  // in the data folder (existing or to be made)
    Outside, // a link leads out of the data folder
    Blocked, // something that is no folder stands in the way
    Bad,     // a name no switch writes ("..", empty)
};

struct Folder {
    Folder* parent = nullptr;
    std::string native; // path on disk, or as it will be created
    bool exists = false;
    Where where = Where::Inside;
    std::string culprit; // for Outside: the link
    bool listed = false;
    bool tempCleared = false;
    // Folded name -> every entry of that name, in byte order.
    std::unordered_map<std::string, std::vector<Entry>> entries;
    // Folded name -> the spelling of a file or folder this run creates.
    std::unordered_map<std::string, std::string> created;
    // Folded names this run writes here: targets and backups.
    std::unordered_set<std::string> taken;
};

// Folders of the data folder by their path below it ('\\'-separated, any
// letter case), each resolved once; a folder's entries are listed once, on
// the first look-up of a name in it.
class DataTree {
public:
    explicit DataTree(DataRoot root) : root_(std::move(root))
    {
        auto top = std::make_unique<Folder>();
        top->native = root_.native;
        top->exists = true;
        top_ = top.get();
        byNative_.emplace(top->native, top_);
        storage_.push_back(std::move(top));
    }

    Folder& At(std::string_view rel)
    {
        if (rel.empty())
            return *top_;
        if (auto it = byRel_.find(std::string(rel)); it != byRel_.end())
            return *it->second;
        const size_t cut = rel.rfind('\\');
        Folder& parent = cut == std::string_view::npos ? *top_ : At(rel.substr(0, cut));
        Folder* child = Child(parent, cut == std::string_view::npos ? rel : rel.substr(cut + 1));
        byRel_.emplace(std::string(rel), child);
        return *child;
    }

    // The entry a name finds in an existing folder: an exact match, else the
    // first case variant in byte order.
    const Entry* Find(Folder& folder, std::string_view name)
    {
        if (!folder.exists)
            return nullptr;
        List(folder);
        auto it = folder.entries.find(platform::FoldCase(name));
        if (it == folder.entries.end() || it->second.empty())
            return nullptr;
        for (const Entry& e : it->second)
            if (e.name == name)
                return &e;
        return &it->second.front();
    }

    // Creates the folder and the missing ones above it.
    bool Make(Folder& folder, int& err)
    {
        if (folder.exists)
            return true;
        if (folder.where != Where::Inside || !folder.parent || !Make(*folder.parent, err))
            return false;
        if (::mkdir(folder.native.c_str(), 0777) != 0 && errno != EEXIST) {
            err = errno;
            return false;
        }
        folder.exists = true;
        folder.listed = true; // new and empty: nothing to look up
        return true;
    }

private:
    bool InsideReal(const std::string& real) const
    {
        const std::string& r = root_.real;
        if (r.empty() || real.empty())
            return false;
        return real == r || (real.size() > r.size() && real.starts_with(r) && (r.back() == '/' || real[r.size()] == '/'));
    }

    Folder* Child(Folder& parent, std::string_view name)
    {
        auto child = std::make_unique<Folder>();
        child->parent = &parent;
        child->where = parent.where;
        child->culprit = parent.culprit;
        if (child->where == Where::Inside && !UsableName(name))
            child->where = Where::Bad;
        if (child->where == Where::Inside) {
            if (const Entry* e = Find(parent, name)) {
                child->native = parent.native + "/" + e->name;
                unsigned char type = e->type;
                struct stat st{};
                if (type == DT_UNKNOWN && ::lstat(child->native.c_str(), &st) == 0)
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                if (type == DT_DIR) {
                    child->exists = true;
                } else if (type == DT_LNK && ::stat(child->native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    if (InsideReal(RealPath(child->native))) {
                        child->exists = true;
                    } else {
                        child->where = Where::Outside;
                        child->culprit = child->native;
                    }
                } else {
                    child->where = Where::Blocked;
                }
            } else {
                const std::string& spelling =
                    parent.created.emplace(platform::FoldCase(name), std::string(name)).first->second;
                child->native = parent.native + "/" + spelling;
            }
            if (child->where == Where::Inside) {
                // Two spellings of one folder are one folder.
                auto [it, fresh] = byNative_.emplace(child->native, child.get());
                if (!fresh)
                    return it->second;
            }
        } else {
            child->native = parent.native + "/" + std::string(name);
        }
        storage_.push_back(std::move(child));
        return storage_.back().get();
    }

    void List(Folder& folder)
    {
        if (folder.listed)
            return;
        DIR* d = ::opendir(folder.native.c_str());
        if (!d)
            throw zem::SystemError(folder.native, errno);
        errno = 0;
        while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (n == "." || n == "..")
                continue;
            auto& variants = folder.entries[platform::FoldCase(n)];
            Entry entry{std::string(n), e->d_type};
            auto pos = variants.begin();
            while (pos != variants.end() && pos->name < entry.name)
                ++pos;
            variants.insert(pos, std::move(entry));
        }
        const int err = errno;
        ::closedir(d);
        if (err != 0)
            throw zem::SystemError(folder.native, err);
        folder.listed = true;
    }

    DataRoot root_;
    Folder* top_ = nullptr;
    std::vector<std::unique_ptr<Folder>> storage_;
    std::unordered_map<std::string, Folder*> byRel_;
    std::unordered_map<std::string, Folder*> byNative_;
};

// ---- the listing ----

// Opens the listing without ever blocking (a pipe in its place) and refuses
// anything but a regular file. -1 when there is none.
int OpenListing(const std::string& native, int flags)
{
    const int fd = ::open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if ((errno == ENOENT || errno == ENOTDIR) && !(flags & O_CREAT))
            return -1;
        throw zem::SystemError(native, errno);
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw zem::SystemError(native, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            throw zem::SystemError(native, EISDIR);
        throw zem::Error(native, "not a regular file", EINVAL);
    }
    return fd;
}

// Creates the listing empty. A link in its place is replaced, never written
// through.
int CreateListing(const std::string& native)
{
    struct stat st{};
    if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(native.c_str());
    const int fd = OpenListing(native, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    platform::NotePathChanged(native, true);
    return fd;
}

void WriteAllTo(int fd, const std::string& file, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw zem::SystemError(file, errno);
        }
        done += static_cast<size_t>(n);
    }
}

// Reads the listing; nullopt when there is none.
std::optional<std::string> ReadListing(const std::string& native)
{
    Fd fd(OpenListing(native, O_RDONLY));
    if (fd.get() < 0)
        return std::nullopt;
    return platform::ReadToEnd(fd.get(), native);
}

// Replaces the listing with the given text: a temporary file renamed over it.
void RewriteListing(const std::string& native, const std::string& text)
{
    const std::string temp = platform::SplitLast(native).folder + "/.filelist.quel.zem-tmp";
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        throw zem::SystemError(native, errno);
    try {
        WriteAllTo(fd.get(), native, text);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    fd.reset();
    if (::rename(temp.c_str(), native.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw zem::SystemError(native, err);
    }
}

// What the restore needs to put a file back: its name on disk (the line
// spells it as the pack does) and its backup's name, both in its folder.
struct Backup {
    std::string name;
    std::string backup;
};

std::string BackupRecord(const std::string& line, const Backup& b)
{
    return std::string(kBackupTag) + line + "\t" + b.name + "\t" + b.backup + "\r\n";
}

// ---- the restore ----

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
};

// Undoes the last switch; returns whether anything changed on disk.
bool Restore(const std::string& appDir)
{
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
    bool changed = false;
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

    if (kept.text.empty()) {
        Fd emptied(CreateListing(listingNative));
    } else {
        RewriteListing(listingNative, (current ? std::string(kHeader) + "\r\n" : std::string()) + kept.text);
    }
    platform::ClearPathCache();
    platform::SyncFileSystem(appDir);
    if (kept.first)
        throw *kept.first;
    return changed;
}

// ---- the switch ----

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

namespace testing {
void SetStepProbe(std::function<void()> probe)
{
    g_stepProbe = std::move(probe);
}
} // namespace testing

} // namespace modLanguage
