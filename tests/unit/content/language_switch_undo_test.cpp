#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/language_switch.h"
#include "core/globals.h"
#include "platform/error.h"
#include "platform/path.h"
#include "support/temp_install.h"

namespace fs = std::filesystem;

// What a switch leaves behind when it is undone: the folders it made go
// with the restore, a switch that fails undoes itself, and the message says
// whether anything changed.
namespace {

using modLanguage::Left;
using modLanguage::SetOutcome;
using modLanguage::SwitchFailed;

std::vector<std::string> FoldersBelow(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_directory())
            out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// ---- folders the switch made ----

struct FolderCase {
    const char* name;
    std::vector<const char*> packFiles;   // added to the demo pack
    std::vector<const char*> playerFiles; // put into the data folder after the switch
    std::vector<const char*> left;        // new folders still there after the restore
};

const FolderCase kFolderCases[] = {
    {"nested new folders all go", {"Movies/Intro/de/a.txt", "Movies/Intro/b.txt"}, {}, {}},
    {"new folder under an existing one goes, the existing one stays", {"Text/Extra/c.txt"}, {}, {}},
    {"a folder the player filled stays, with the folders above it",
     {"Movies/Intro/de/a.txt"},
     {"Movies/Intro/mine.txt"},
     {"Movies", "Movies/Intro"}},
    {"an empty folder the player made inside stays", {"Movies/a.txt"}, {"Movies/Own/"}, {"Movies", "Movies/Own"}},
};

class FolderRecords : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderRecords, RestoreRemovesTheFoldersTheSwitchMadeWhenEmpty)
{
    const FolderCase& c = GetParam();
    zemtest::TempInstall inst{zemtest::TempInstall::Layout::Demo};
    const std::string data = inst.path("queldata");
    const std::vector<std::string> baseFolders = FoldersBelow(data);
    for (const char* f : c.packFiles)
        inst.write(std::string("quelger/") + f, "pack");
    ASSERT_EQ(modLanguage::SetGameLanguage(inst.dir(), 1), SetOutcome::Done);
    for (const char* f : c.packFiles)
        ASSERT_TRUE(inst.exists(std::string("queldata/") + f)) << f;
    for (const char* f : c.playerFiles) {
        const std::string rel = std::string("queldata/") + f;
        if (rel.back() == '/')
            fs::create_directories(inst.path(rel));
        else
            inst.write(rel, "the player's");
    }

    ASSERT_EQ(modLanguage::SetGameLanguage(inst.dir(), 0), SetOutcome::Done);
    std::vector<std::string> expected = baseFolders;
    for (const char* f : c.left)
        expected.push_back(f);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FoldersBelow(data), expected);
    EXPECT_EQ(inst.read("filelist.quel"), "");
    for (const char* f : c.playerFiles)
        EXPECT_TRUE(inst.exists(std::string("queldata/") + f)) << f;
}

INSTANTIATE_TEST_SUITE_P(Table, FolderRecords, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& row) {
                             std::string n;
                             for (const char* p = row.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(FolderRecordsOfEarlierVersions, ListingWithoutThemRestoresFilesAndLeavesFolders)
{
    zemtest::TempInstall inst{zemtest::TempInstall::Layout::Demo};
    const std::string data = inst.path("queldata");
    const std::string base = zemtest::SnapshotTree(data);
    ASSERT_EQ(modLanguage::SetGameLanguage(inst.dir(), 1), SetOutcome::Done);
    // An earlier version's listing: the file lines only, no records.
    std::string old;
    const std::string listing = inst.read("filelist.quel");
    for (size_t pos = 0; pos < listing.size();) {
        const size_t end = listing.find("\r\n", pos);
        const std::string line = listing.substr(pos, end - pos);
        if (!line.empty() && line.front() != '*')
            old += line + "\r\n";
        pos = end + 2;
    }
    inst.write("filelist.quel", old);

    ASSERT_EQ(modLanguage::SetGameLanguage(inst.dir(), 0), SetOutcome::Done);
    ASSERT_TRUE(fs::is_directory(inst.path("queldata/Additions")));
    fs::remove(inst.path("queldata/Additions"));
    EXPECT_EQ(zemtest::SnapshotTree(data), base);
}

TEST(FolderRecordsOfOtherOrigin, NothingOutsideTheDataFolderIsRemoved)
{
    zemtest::TempInstall inst{zemtest::TempInstall::Layout::Demo};
    zemtest::TempDir outside;
    fs::create_directories(outside.path("empty"));
    fs::create_directories(inst.path("queldata2/empty"));
    fs::create_directory_symlink(outside.dir(), inst.path("queldata/away"));
    const std::string d = inst.dir() + "\\queldata";
    inst.write("filelist.quel", "*zem listing 2\r\n*folder\t" + d + "\\..\\queldata2\\empty\r\n*folder\t" + d +
                                    "\\away\\empty\r\n*folder\t" + d + "\r\n");
    EXPECT_THROW(modLanguage::SetGameLanguage(inst.dir(), 0), SwitchFailed);
    EXPECT_TRUE(fs::is_directory(inst.path("queldata2/empty")));
    EXPECT_TRUE(fs::is_directory(outside.path("empty")));
    EXPECT_TRUE(fs::is_directory(inst.path("queldata")));
    // The records that could not be undone stay for the next restore.
    EXPECT_NE(inst.read("filelist.quel").find("away"), std::string::npos);
}

// ---- a small disk of its own ----

// A tmpfs of the given size, mounted for the test (needs the right to
// mount: root, as CI runs); the demo installation is copied into it.
class SmallDisk {
public:
    explicit SmallDisk(const char* size)
    {
        std::string pattern = fs::temp_directory_path().string() + "/zemdisk-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        fs::copy(ZEM_DEMO_DIR, dir_, fs::copy_options::recursive);
        modZEM_Setup_Main::SetPathGlobals(dir_);
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
        ::rmdir(dir_.c_str());
        platform::ClearPathCache();
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& dir() const { return dir_; }
    std::string path(std::string_view rel) const { return dir_ + "/" + std::string(rel); }

    bool ReadOnly(bool on)
    {
        return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0;
    }

    // Writes a file until the disk is full.
    void Fill() const
    {
        const int fd = ::open(path("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const std::string chunk(65536, 'f');
        while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fd);
    }

private:
    std::string dir_;
    std::string why_;
    bool mounted_ = false;
};

#define REQUIRE_MOUNTED(disk)                                                                                \
    if (!(disk).mounted())                                                                                   \
    GTEST_SKIP() << "no tmpfs can be mounted here (" << (disk).why() << ")"

struct ProbeReset {
    ~ProbeReset() { modLanguage::testing::SetStepProbe({}); }
};

TEST(SwitchUndo, PackThatCannotFitIsRefusedBeforeTheFirstChange)
{
    SmallDisk disk("4m");
    REQUIRE_MOUNTED(disk);
    zemtest::WriteAll(disk.path("quelger/text/speech.dat"), std::string(3 * 1024 * 1024, 's'));
    const std::string base = zemtest::SnapshotTree(disk.path("queldata"));
    try {
        modLanguage::SetGameLanguage(disk.dir(), 1);
        FAIL() << "not refused";
    } catch (const SwitchFailed& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_EQ(e.file(), disk.path("queldata"));
        EXPECT_EQ(e.left(), Left::AsItWas);
        EXPECT_STREQ(modLanguage::FailureMessageKey(e), "NotSwitched.Message");
    }
    EXPECT_EQ(zemtest::SnapshotTree(disk.path("queldata")), base);
    EXPECT_FALSE(fs::exists(disk.path("filelist.quel")));
}

TEST(SwitchUndo, DiskFullPartWayUndoesTheSwitchAndNamesThePackFile)
{
    SmallDisk disk("4m");
    REQUIRE_MOUNTED(disk);
    const std::string base = zemtest::SnapshotTree(disk.path("queldata"));
    // Another program fills the disk once the switch has made its first
    // changes: the new folder and its file, then the next file's backup.
    ProbeReset reset;
    int steps = 0;
    modLanguage::testing::SetStepProbe([&] {
        if (++steps == 3)
            disk.Fill();
    });
    try {
        modLanguage::SetGameLanguage(disk.dir(), 1);
        FAIL() << "no error";
    } catch (const SwitchFailed& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_EQ(e.file(), disk.path("quelger/text/dialogs.txt"));
        EXPECT_EQ(e.left(), Left::AsItWas);
    }
    EXPECT_GE(steps, 3);
    EXPECT_EQ(zemtest::SnapshotTree(disk.path("queldata")), base);
    EXPECT_FALSE(fs::exists(disk.path("filelist.quel")));
    EXPECT_EQ(modLanguage::InstalledLanguage(), "English");
}

TEST(SwitchUndo, DiskFullPartWayAfterAnEarlierPackLeavesTheBase)
{
    SmallDisk disk("4m");
    REQUIRE_MOUNTED(disk);
    const std::string base = zemtest::SnapshotTree(disk.path("queldata"));
    ASSERT_EQ(modLanguage::SetGameLanguage(disk.dir(), 1), SetOutcome::Done);
    ProbeReset reset;
    int steps = 0;
    modLanguage::testing::SetStepProbe([&] {
        if (++steps == 3)
            disk.Fill();
    });
    try {
        modLanguage::SetGameLanguage(disk.dir(), 1);
        FAIL() << "no error";
    } catch (const SwitchFailed& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_EQ(e.left(), Left::Base);
        EXPECT_STREQ(modLanguage::FailureMessageKey(e), "NotSwitchedBase.Message");
    }
    EXPECT_EQ(zemtest::SnapshotTree(disk.path("queldata")), base);
    EXPECT_EQ(zemtest::ReadAll(disk.path("filelist.quel")), "");
}

TEST(SwitchUndo, ReadOnlyMountIsNotSwitchedEitherWay)
{
    SmallDisk disk("4m");
    REQUIRE_MOUNTED(disk);
    const std::string base = zemtest::SnapshotTree(disk.dir());
    ASSERT_TRUE(disk.ReadOnly(true)) << std::strerror(errno);
    try {
        modLanguage::SetGameLanguage(disk.dir(), 1);
        FAIL() << "no error";
    } catch (const SwitchFailed& e) {
        EXPECT_EQ(e.code(), EROFS);
        EXPECT_EQ(e.left(), Left::AsItWas);
        EXPECT_STREQ(modLanguage::FailureMessageKey(e), "NotSwitched.Message");
    }
    EXPECT_EQ(zemtest::SnapshotTree(disk.dir()), base);

    // Switched while writable, then mounted read-only: the restore changes
    // nothing and says so.
    ASSERT_TRUE(disk.ReadOnly(false));
    ASSERT_EQ(modLanguage::SetGameLanguage(disk.dir(), 1), SetOutcome::Done);
    const std::string german = zemtest::SnapshotTree(disk.dir());
    ASSERT_TRUE(disk.ReadOnly(true));
    try {
        modLanguage::SetGameLanguage(disk.dir(), 0);
        FAIL() << "no error";
    } catch (const SwitchFailed& e) {
        EXPECT_EQ(e.code(), EROFS);
        EXPECT_EQ(e.left(), Left::AsItWas);
        EXPECT_STREQ(modLanguage::FailureMessageKey(e), "NotSwitched.Message");
    }
    EXPECT_EQ(zemtest::SnapshotTree(disk.dir()), german);
    ASSERT_TRUE(disk.ReadOnly(false));
}

TEST(SwitchUndo, OnlyAPartlyUndoneSwitchSaysItWasNotSwitchedCompletely)
{
    const zem::Error e("f", "r", EIO);
    EXPECT_STREQ(modLanguage::FailureMessageKey(SwitchFailed(e, Left::AsItWas)), "NotSwitched.Message");
    EXPECT_STREQ(modLanguage::FailureMessageKey(SwitchFailed(e, Left::Base)), "NotSwitchedBase.Message");
    EXPECT_STREQ(modLanguage::FailureMessageKey(SwitchFailed(e, Left::Partly)), "SetFailed.Message");
    EXPECT_STREQ(modLanguage::FailureMessageKey(e), "SetFailed.Message");
}

} // namespace
