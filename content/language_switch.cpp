#include "content/language_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/folder_walk.h"
#include "core/file_exists.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace modLanguage {
namespace {

bool g_hardLinks = true;
std::function<void()> g_stepProbe;

void Probe()
{
    if (g_stepProbe)
        g_stepProbe();
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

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

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ResolveIn(const std::string& nativeFolder, const std::string& name)
{
    return platform::ResolveName(nativeFolder, name);
}

// A path a folder search has just found, with '/' for '\\': it names the
// entry exactly (the cheap case of a look-up) unless a folder of the search
// root differs in letter case.
std::string Slashed(std::string gamePath)
{
    for (char& c : gamePath)
        if (c == '\\')
            c = '/';
    return gamePath;
}

// Attribute reset for an entry whose lstat is known: only a read-only file
// needs the platform's call.
void ResetAttributes(const std::string& native, const struct stat& st)
{
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        platform::SetAttributesNormal(native);
}

std::string RealPath(const std::string& native)
{
    char buf[PATH_MAX];
    if (!::realpath(native.c_str(), buf))
        return {};
    return buf;
}

// Whether a folder really lies inside the installation's data folder, after
// every link and ".." is followed. Answers are kept per folder text.
class DataFolderCheck {
public:
    explicit DataFolderCheck(const std::string& appDir)
        : root_(RealPath(platform::ResolvePath(DataFolder(appDir))))
    {
    }

    bool Contains(const std::string& nativeFolder)
    {
        if (auto it = known_.find(nativeFolder); it != known_.end())
            return it->second;
        const std::string real = RealPath(nativeFolder);
        const bool inside = !root_.empty() && !real.empty() &&
                            (real == root_ || (real.size() > root_.size() && real.starts_with(root_) &&
                                               (root_.back() == '/' || real[root_.size()] == '/')));
        known_.emplace(nativeFolder, inside);
        return inside;
    }

private:
    std::string root_;
    std::unordered_map<std::string, bool> known_;
};

// Creates the listing empty. A link in its place is replaced, never written
// through.
int CreateListing(const std::string& appDir)
{
    const std::string native = platform::ResolvePath(ListingPath(appDir));
    struct stat st{};
    if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(native.c_str());
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        throw zem::SystemError(native, errno);
    platform::NotePathChanged(native, true);
    return fd;
}

// One line handed to the system: it is on record as soon as this returns,
// even if the process dies right after.
void WriteLine(int fd, const std::string& listing, const std::string& line)
{
    const std::string bytes = line + "\r\n";
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw zem::SystemError(listing, errno);
        }
        done += static_cast<size_t>(n);
    }
}

class Switch {
public:
    Switch(const std::string& appDir, const std::string& code)
        : code_(code), listingPath_(platform::ResolvePath(ListingPath(appDir))),
          listing_(CreateListing(appDir)), data_(appDir)
    {
    }

    void Apply(const std::string& packFile)
    {
        const std::string target = PackPathToTarget(packFile, code_);
        if (target.empty())
            return;
        const platform::PathSplit split = platform::SplitLast(target);
        if (!EnterFolder(split.folder)) {
            WriteLine(listing_.get(), listingPath_, target);
            return;
        }
        if (!inside_) {
            Fail(nativeFolder_ + "/" + split.name, EXDEV, "outside the game's data folder");
            return;
        }

        const std::string native = ResolveIn(nativeFolder_, split.name);
        struct stat st{};
        if (::lstat(native.c_str(), &st) == 0) {
            ResetAttributes(native, st);
            if (S_ISDIR(st.st_mode)) {
                Fail(native, EISDIR);
                return;
            }
            if (!Backup(native, split.folder))
                return; // never replace a file that has no backup
            Probe();
        }
        WriteLine(listing_.get(), listingPath_, target);
        Probe();
        std::string why;
        errno = 0;
        if (!platform::CopyFileReplace(Slashed(packFile), native, platform::Durability::NoFlush, &why,
                                       kSwitchTempName))
            Fail(native, errno != 0 ? errno : EIO, why);
        Probe();
    }

    const std::optional<zem::Error>& FirstFailure() const { return failure_; }

private:
    // Creates the target folder when it changes; false when it cannot be made.
    bool EnterFolder(const std::string& folderText)
    {
        if (folderText == folderText_)
            return folderMade_;
        folderText_ = folderText;
        errno = 0;
        folderMade_ = modRekursion::EnsureDirectoryPath(folderText);
        if (!folderMade_) {
            Fail(platform::ResolvePath(folderText), errno != 0 ? errno : ENOTDIR);
            return false;
        }
        nativeFolder_ = platform::ResolvePath(folderText);
        inside_ = data_.Contains(nativeFolder_);
        return true;
    }

    // Keeps the file as "<name>.zem". A backup that is already there holds
    // an older state (a pack naming one file twice in differing letter case,
    // or a switch whose listing was lost) and is never replaced.
    bool Backup(const std::string& native, const std::string& folderText)
    {
        const std::string backup = ResolveIn(nativeFolder_, platform::SplitLast(native).name + ".zem");
        if (g_hardLinks) {
            if (::link(native.c_str(), backup.c_str()) == 0) {
                platform::NotePathChanged(backup, true);
                return true;
            }
            if (errno == EEXIST)
                return true;
        }
        struct stat st{};
        if (::lstat(backup.c_str(), &st) == 0)
            return true;
        // No hard links here: an atomic copy. Its temporary file is listed
        // first, so a restore after a kill removes it.
        if (folderText != tempListedFolder_) {
            WriteLine(listing_.get(), listingPath_, folderText + "\\" + kSwitchTempName);
            tempListedFolder_ = folderText;
        }
        std::string why;
        errno = 0;
        if (platform::CopyFileReplace(native, backup, platform::Durability::NoFlush, &why, kSwitchTempName))
            return true;
        Fail(backup, errno != 0 ? errno : EIO, why);
        return false;
    }

    void Fail(const std::string& file, int code, const std::string& reason = {})
    {
        if (!failure_)
            failure_ = reason.empty() ? zem::SystemError(file, code) : zem::Error(file, reason, code);
    }

    std::string code_;
    std::string listingPath_;
    Fd listing_;
    DataFolderCheck data_;
    std::string folderText_;
    std::string nativeFolder_;
    bool folderMade_ = false;
    bool inside_ = false;
    std::string tempListedFolder_;
    std::optional<zem::Error> failure_;
};

bool EndsWithZem(std::string_view name)
{
    return name.size() > 4 && platform::EqualsNoCase(name.substr(name.size() - 4), ".zem");
}

// Deletes every listed file that lies in the data folder, with the temporary
// file a killed copy may have left in its folder.
void DeleteListed(const std::string& appDir, const std::string& content)
{
    DataFolderCheck data(appDir);
    std::string lastFolder = "\n"; // no folder text has this spelling
    std::string nativeFolder;
    bool inside = false;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string_view line(content.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;

        const platform::PathSplit text = platform::SplitLast(line);
        if (text.name.empty() || text.name == "." || text.name == "..")
            continue;
        if (text.folder != lastFolder) {
            lastFolder = text.folder;
            nativeFolder = text.folder.empty() ? std::string() : platform::ResolvePath(text.folder);
            inside = !nativeFolder.empty() && nativeFolder.front() == '/' && data.Contains(nativeFolder);
            if (inside) {
                const std::string temp = nativeFolder + "/" + kSwitchTempName;
                if (::unlink(temp.c_str()) == 0)
                    platform::NotePathChanged(temp, false);
            }
        }
        if (!inside)
            continue;
        const std::string native = ResolveIn(nativeFolder, text.name);
        struct stat st{};
        if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        ResetAttributes(native, st);
        if (::unlink(native.c_str()) == 0)
            platform::NotePathChanged(native, false);
        platform::ProcessPendingEvents();
    }
}

// Puts every backup under the data folder back in place of its base name.
// A backup that is a second name of its base file (the switch was cut off
// before replacing it) is simply dropped. A backup that cannot be moved
// back stays. Returns whether a restored name is itself a backup name.
bool PutBackupsBack(const std::string& appDir)
{
    std::vector<std::string> backups;
    modRekursion::FindFilesRecursive(backups, DataFolder(appDir), "*.zem");
    bool nested = false;
    for (const std::string& path : backups) {
        const int16_t cut = modRekursion::LastIndexOfChar(path, "\\");
        if (cut == 0)
            continue;
        const std::string name = path.substr(static_cast<size_t>(cut));
        if (name.size() <= 4)
            continue;
        const std::string backup = platform::ResolvePath(Slashed(path));
        const std::string target = ResolveIn(platform::SplitLast(backup).folder, name.substr(0, name.size() - 4));
        struct stat bs{}, ts{};
        if (::lstat(backup.c_str(), &bs) != 0)
            continue;
        const bool targetThere = ::lstat(target.c_str(), &ts) == 0;
        if (targetThere && SameFile(bs, ts)) {
            if (::unlink(backup.c_str()) == 0)
                platform::NotePathChanged(backup, false);
            continue;
        }
        if (targetThere)
            ResetAttributes(target, ts);
        if (::rename(backup.c_str(), target.c_str()) != 0)
            continue; // the backup stays for a later restore
        platform::NotePathChanged(backup, false);
        platform::NotePathChanged(target, true);
        nested = nested || EndsWithZem(target);
        platform::ProcessPendingEvents();
    }
    return nested;
}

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
    RestoreBaseLanguage(appDir);

    std::vector<std::string> files;
    modRekursion::FindFilesRecursive(files, pack, "*.*");

    std::optional<zem::Error> failure;
    {
        Switch sw(appDir, code);
        for (size_t i = 0; i < files.size(); ++i) {
            sw.Apply(files[i]);
            if (progress)
                progress(i + 1, files.size());
            platform::ProcessPendingEvents();
        }
        failure = sw.FirstFailure();
    }
    platform::SyncFileSystem(appDir);
    if (failure)
        throw *failure;
    return SetOutcome::Done;
}

void RestoreBaseLanguage(const std::string& appDir)
{
    if (!modFileOps::FileExists(ListingPath(appDir)))
        return;
    ThrottledPump pump;
    const std::string content = platform::ReadFile(ListingPath(appDir));
    DeleteListed(appDir, content);
    { Fd emptied(CreateListing(appDir)); }
    // A restored name can itself end in ".zem" only when a pack brought such
    // a file; the next round puts that one back too.
    bool again = PutBackupsBack(appDir);
    for (int round = 1; again && round < 8; ++round)
        again = PutBackupsBack(appDir);
    platform::SyncFileSystem(appDir);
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
void SetHardLinksAllowed(bool allowed)
{
    g_hardLinks = allowed;
}

void SetStepProbe(std::function<void()> probe)
{
    g_stepProbe = std::move(probe);
}
} // namespace testing

} // namespace modLanguage
