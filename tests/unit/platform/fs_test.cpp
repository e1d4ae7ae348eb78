#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/error.h"
#include "platform/fs.h"
#include "support/temp_install.h"

namespace {

namespace fs = std::filesystem;

TEST(ListDirectory, SortedWithoutRegardToCaseWithKinds)
{
    zemtest::TempDir d;
    fs::create_directories(d.path("Beta"));
    zemtest::WriteAll(d.path("alpha.txt"), "");
    zemtest::WriteAll(d.path("Gamma.ZEM"), "");
    zemtest::WriteAll(d.path(".hidden"), "");
    fs::create_directory_symlink(d.dir(), d.path("loop"));
    auto all = platform::ListDirectory(d.dir(), "*.*");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].name, ".hidden");
    EXPECT_TRUE(all[0].isHidden);
    EXPECT_EQ(all[1].name, "alpha.txt");
    EXPECT_EQ(all[2].name, "Beta");
    EXPECT_TRUE(all[2].isDirectory);
    EXPECT_EQ(all[3].name, "Gamma.ZEM");
    EXPECT_EQ(all[4].name, "loop");
    EXPECT_FALSE(all[4].isDirectory) << "a link to a folder is never followed";
    auto zem = platform::ListDirectory(d.dir(), "*.zem");
    ASSERT_EQ(zem.size(), 1u);
    EXPECT_TRUE(platform::ListDirectory(d.path("missing"), "*.*").empty());
}

TEST(Attributes, ReadOnlyAndItsReset)
{
    zemtest::TempDir d;
    zemtest::WriteAll(d.path("f"), "");
    ::chmod(d.path("f").c_str(), 0444);
    EXPECT_EQ(platform::GetAttributes(d.path("F")) & platform::AttrReadOnly, platform::AttrReadOnly);
    EXPECT_TRUE(platform::SetAttributesNormal(d.path("F")));
    EXPECT_EQ(platform::GetAttributes(d.path("f")), platform::AttrNormal);
    EXPECT_EQ(platform::GetAttributes(d.dir()) & platform::AttrDirectory, platform::AttrDirectory);
    EXPECT_EQ(platform::GetAttributes(d.path("missing")), -1);
}

TEST(WriteFileAtomic, FailureNamesTheFileAndLeavesNothingBehind)
{
    zemtest::TempDir d;
    try {
        platform::WriteFileAtomic(d.path("no/such/folder/f.txt"), "x");
        FAIL() << "expected an error";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(e.file().find("f.txt"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(d.dir()));
}

// A write that runs out of space keeps the old file byte for byte.
TEST(WriteFileAtomic, OutOfSpaceKeepsTheOldFile)
{
    zemtest::TempDir d;
    const std::string old = "old content\r\n";
    zemtest::WriteAll(d.path("f.cfg"), old);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        try {
            platform::WriteFileAtomic(d.path("f.cfg"), std::string(100000, 'n'));
        } catch (const zem::Error& e) {
            ::_exit(e.code() == EFBIG ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the writing child died (status " << status << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write reported success, 2: another error code";
    EXPECT_EQ(zemtest::ReadAll(d.path("f.cfg")), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(d.dir()), fs::directory_iterator()), 1);
}

TEST(CopyFileReplace, ReplacesAtomicallyKeepingTargetModeAndSourceTime)
{
    zemtest::TempDir d;
    zemtest::WriteAll(d.path("src"), "new");
    zemtest::WriteAll(d.path("dst"), "old");
    ::chmod(d.path("dst").c_str(), 0600);
    timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, d.path("src").c_str(), times, 0);
    EXPECT_TRUE(platform::CopyFileReplace(d.path("SRC"), d.path("DST")));
    EXPECT_EQ(zemtest::ReadAll(d.path("dst")), "new");
    struct stat st{};
    ::stat(d.path("dst").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    std::string why;
    EXPECT_FALSE(platform::CopyFileReplace(d.path("missing"), d.path("dst"), platform::Durability::Flush, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(zemtest::ReadAll(d.path("dst")), "new");
}

TEST(HardLinkReplace, MakesASecondNameOfTheSameFile)
{
    zemtest::TempDir d;
    zemtest::WriteAll(d.path("a"), "data");
    zemtest::WriteAll(d.path("a.zem"), "stale");
    ASSERT_TRUE(platform::HardLinkReplace(d.path("a"), d.path("a.zem")));
    struct stat a{}, b{};
    ::stat(d.path("a").c_str(), &a);
    ::stat(d.path("a.zem").c_str(), &b);
    EXPECT_EQ(a.st_ino, b.st_ino);
}

TEST(MakeDirectoryChain, CreatesMissingFoldersReusingExistingCaseVariants)
{
    zemtest::TempDir d;
    fs::create_directories(d.path("queldata"));
    EXPECT_TRUE(platform::MakeDirectoryChain(d.dir() + "\\QUELDATA\\a\\b"));
    EXPECT_TRUE(fs::is_directory(d.path("queldata/a/b")));
    EXPECT_FALSE(fs::exists(d.path("QUELDATA")));
}

} // namespace
