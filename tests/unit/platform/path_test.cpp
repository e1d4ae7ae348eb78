/*
 * Checks how Windows-style paths map onto the real filesystem. ResolvePath matches each existing
 * component without regard to case, accepts either kind of separator and keeps the given spelling
 * from the first missing component on. WildcardMatch and SplitLast are checked against fixed
 * cases.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs.h"
#include "platform/path.h"
#include "support/temp_install.h"

namespace {

// Creates every missing parent folder, then writes the file with the single byte "x".
void MakeFile(const std::string& p)
{
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    zemtest::WriteAll(p, "x");
}

TEST(ResolvePath, MatchesEveryExistingComponentWithoutRegardToCase)
{
    zemtest::TempDir d;
    MakeFile(d.path("queldata/save/global/settings.cfg"));
    MakeFile(d.path("QUEL.EXE"));
    EXPECT_EQ(platform::ResolvePath(d.dir() + "\\queldata\\SAVE\\GLOBAL\\Settings.cfg"),
              d.path("queldata/save/global/settings.cfg"));
    EXPECT_EQ(platform::ResolvePath(d.dir() + "\\Quel.exe"), d.path("QUEL.EXE"));
    // Mixed separators and a doubled separator still resolve to the single on-disk path.
    EXPECT_EQ(platform::ResolvePath(d.dir() + "/Queldata/Save\\Global//SETTINGS.CFG"),
              d.path("queldata/save/global/settings.cfg"));
}

TEST(ResolvePath, KeepsTheSpellingFromTheFirstMissingComponentOn)
{
    zemtest::TempDir d;
    MakeFile(d.path("queldata/x"));
    // "QuelData" takes the on-disk spelling "queldata"; "New", "Sub" and "File.TXT" do not exist
    // and keep their spelling.
    EXPECT_EQ(platform::ResolvePath(d.dir() + "\\QuelData\\New\\Sub\\File.TXT"), d.path("queldata/New/Sub/File.TXT"));
}

TEST(ResolvePath, ExactMatchWinsThenTheFirstVariantInByteOrder)
{
    zemtest::TempDir d;
    MakeFile(d.path("b/Data.txt"));
    MakeFile(d.path("b/data.txt"));
    MakeFile(d.path("b/DATA.txt"));
    EXPECT_EQ(platform::ResolvePath(d.dir() + "\\b\\data.txt"), d.path("b/data.txt"));
    // Upper-case letters sort before lower-case ones in byte order, so "DATA.txt" comes before
    // "Data.txt" and "data.txt" and is picked for "dAtA.txt".
    EXPECT_EQ(platform::ResolvePath(d.dir() + "\\b\\dAtA.txt"), d.path("b/DATA.txt"));
}

TEST(ResolvePath, SeesEntriesThisProcessCreatesAndRemoves)
{
    zemtest::TempDir d;
    MakeFile(d.path("dir/other.txt"));
    // The later calls must see the entry created and then deleted here, not the listing read
    // during this first call.
    EXPECT_EQ(platform::ResolvePath(d.dir() + "\\DIR\\New.txt"), d.path("dir/New.txt")); // lists dir, miss
    platform::WriteFileAtomic(d.dir() + "\\dir\\new.TXT", "1");
    EXPECT_EQ(platform::ResolvePath(d.dir() + "\\DIR\\NEW.txt"), d.path("dir/new.TXT"));
    ASSERT_TRUE(platform::DeleteFile(d.dir() + "\\dir\\NEW.TXT"));
    EXPECT_FALSE(std::filesystem::exists(d.path("dir/new.TXT")));
    EXPECT_EQ(platform::ResolvePath(d.dir() + "\\DIR\\NEW.txt"), d.path("dir/NEW.txt"));
}

struct WildCase {
    const char* pattern;
    const char* name;
    bool match;
};

// A "*.*" pattern also matches names with no dot or a leading dot, and "abc.*" matches "abc". The
// empty pattern matches nothing, and letter case is ignored.
const WildCase kWild[] = {
    {"*.*", "noext", true},   {"*.*", ".hidden", true},     {"*.zem", "a.txt.ZEM", true},
    {"*.zem", "a.zemx", false}, {"?.txt", "a.TXT", true},   {"?.txt", "ab.txt", false},
    {"quel*.exe", "QUEL.EXE", true}, {"*a*b*", "xxaYYbzz", true}, {"*a*b", "xxaYYbzz", false},
    {"settings.cfg", "Settings.CFG", true}, {"abc.*", "abc", true}, {"", "a", false},
};

TEST(WildcardMatch, FollowsTheGamePlatformsRules)
{
    for (const WildCase& c : kWild)
        EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(SplitLast, SplitsAtTheLastSeparatorOfEitherKind)
{
    EXPECT_EQ(platform::SplitLast("/a/b\\c.txt").folder, "/a/b");
    EXPECT_EQ(platform::SplitLast("/a/b\\c.txt").name, "c.txt");
    // With no separator, the folder part is empty.
    EXPECT_EQ(platform::SplitLast("c.txt").folder, "");
}

} // namespace
