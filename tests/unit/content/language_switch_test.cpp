#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/language_switch.h"
#include "platform/error.h"
#include "platform/path.h"
#include "support/temp_install.h"

namespace fs = std::filesystem;

namespace {

using modLanguage::SetOutcome;

// Every path below the folder whose name ends in the suffix (hidden ones too).
std::vector<std::string> FilesEndingIn(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() &&
            platform::EqualsNoCase(name.substr(name.size() - suffix.size()), suffix))
            out.push_back(fs::relative(e.path(), dir).string());
    }
    return out;
}

std::vector<std::string> Leftovers(const std::string& dataDir)
{
    std::vector<std::string> out = FilesEndingIn(dataDir, ".zem");
    for (const std::string& s : FilesEndingIn(dataDir, modLanguage::kSwitchTempName))
        out.push_back(s);
    for (const auto& e : fs::recursive_directory_iterator(dataDir))
        if (e.path().filename().string().find("zemtmp") != std::string::npos)
            out.push_back(e.path().string());
    return out;
}

// ---- small rules ----

TEST(LanguageRules, PackCodesFollowTheOptionCaptions)
{
    EXPECT_EQ(modLanguage::PackCode(0), "");
    EXPECT_EQ(modLanguage::PackCode(1), "ger");
    EXPECT_EQ(modLanguage::PackCode(2), "cze"); // the option captioned Czech
    EXPECT_EQ(modLanguage::PackCode(3), "fra"); // the option captioned French
    EXPECT_EQ(modLanguage::PackCode(4), "");
}

TEST(LanguageRules, VersionRecordSelectsOnlyEnglishOrGerman)
{
    const struct {
        const char* language;
        int option;
    } cases[] = {{"English", 0}, {"German", 1}, {"german", -1}, {"ENGLISH", -1}, {"French", -1},
                 {"Czech", -1},  {"", -1},      {" English", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(modLanguage::InstalledLanguageOption(c.language), c.option) << '"' << c.language << '"';
}

TEST(LanguageRules, PackPathMapsOntoTheDataFolder)
{
    const struct {
        const char* path;
        const char* code;
        const char* target;
    } cases[] = {
        {R"(/g\quelger\version.quel)", "ger", R"(/g\queldata\version.quel)"},
        {R"(/g\quelger\text\MENU.TXT)", "ger", R"(/g\queldata\text\MENU.TXT)"},
        {R"(/g\quelger\a\b\c.txt)", "ger", R"(/g\queldata\a\b\c.txt)"},
        {R"(/g\quelger\quelger\x.txt)", "ger", R"(/g\queldata\quelger\x.txt)"}, // first occurrence only
        {R"(/g\QUELGER\x.txt)", "ger", ""},                                      // letter case counts
        {R"(/g\quelfra\x.txt)", "ger", ""},
        {"no-separator.txt", "ger", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modLanguage::PackPathToTarget(c.path, c.code), c.target) << c.path;
}

// ---- switching a temporary installation ----

class LanguageSwitch : public testing::Test {
protected:
    zemtest::TempInstall inst{zemtest::TempInstall::Layout::Demo};
    std::string app = inst.dir();
    std::string data = inst.path("queldata");
    std::string base = zemtest::SnapshotTree(data);

    void TearDown() override { modLanguage::testing::SetHardLinksAllowed(true); }

    SetOutcome Set(int option) { return modLanguage::SetGameLanguage(app, option); }

    void ExpectBase()
    {
        EXPECT_EQ(zemtest::SnapshotTree(data), base);
        EXPECT_EQ(Leftovers(data), std::vector<std::string>{});
        EXPECT_EQ(inst.read("filelist.quel"), "");
    }
};

TEST_F(LanguageSwitch, EnglishWithoutAnyPackChangesNothing)
{
    const std::string before = zemtest::SnapshotTree(app);
    EXPECT_EQ(Set(0), SetOutcome::Done);
    EXPECT_EQ(zemtest::SnapshotTree(app), before);
    EXPECT_FALSE(inst.exists("filelist.quel"));
}

TEST_F(LanguageSwitch, GermanReplacesListsAndBacksUpThenEnglishGivesTheBaseBack)
{
    const std::string baseMenu = inst.read("queldata/Text/menu.txt");
    ASSERT_EQ(Set(1), SetOutcome::Done);

    // Pack names in another letter case land on the existing files.
    EXPECT_EQ(inst.read("queldata/Text/menu.txt"), inst.read("quelger/text/MENU.TXT"));
    EXPECT_EQ(inst.read("queldata/Text/menu.txt.zem"), baseMenu);
    EXPECT_EQ(inst.read("queldata/Text/dialogs.txt"), inst.read("quelger/text/dialogs.txt"));
    EXPECT_EQ(inst.read("queldata/version.quel"), inst.read("quelger/version.quel"));
    EXPECT_TRUE(inst.exists("queldata/version.quel.zem"));
    // A file without counterpart comes in without a backup.
    EXPECT_EQ(inst.read("queldata/Text/glossary.txt"), inst.read("quelger/text/glossary.txt"));
    EXPECT_FALSE(inst.exists("queldata/Text/glossary.txt.zem"));
    EXPECT_EQ(inst.read("queldata/Additions/quelcin.lst"), inst.read("quelger/Additions/quelcin.lst"));

    // The listing names every target in walk order, as the mapping spells it.
    EXPECT_EQ(inst.read("filelist.quel"), app + "\\queldata\\version.quel\r\n" +         //
                                              app + "\\queldata\\Additions\\quelcin.lst\r\n" + //
                                              app + "\\queldata\\text\\dialogs.txt\r\n" +      //
                                              app + "\\queldata\\text\\glossary.txt\r\n" +     //
                                              app + "\\queldata\\text\\MENU.TXT\r\n");

    EXPECT_EQ(Set(0), SetOutcome::Done);
    // The folder the pack brought stays; everything else is the base again.
    ASSERT_TRUE(fs::is_directory(inst.path("queldata/Additions")));
    fs::remove(inst.path("queldata/Additions"));
    ExpectBase();
}

TEST_F(LanguageSwitch, GermanTwiceEndsInTheSameState)
{
    ASSERT_EQ(Set(1), SetOutcome::Done);
    const std::string once = zemtest::SnapshotTree(app);
    ASSERT_EQ(Set(1), SetOutcome::Done);
    EXPECT_EQ(zemtest::SnapshotTree(app), once);
}

TEST_F(LanguageSwitch, MissingPackChangesNothing)
{
    for (int option : {2, 3}) {
        const std::string before = zemtest::SnapshotTree(app);
        EXPECT_EQ(Set(option), SetOutcome::PackMissing);
        EXPECT_EQ(zemtest::SnapshotTree(app), before);
    }
    // A pack folder without its version record is no pack, even after a switch.
    ASSERT_EQ(Set(1), SetOutcome::Done);
    inst.write("quelcze/text/menu.txt", "Czech");
    const std::string before = zemtest::SnapshotTree(app);
    EXPECT_EQ(Set(2), SetOutcome::PackMissing);
    EXPECT_EQ(zemtest::SnapshotTree(app), before);
}

TEST_F(LanguageSwitch, ForeignBackupIsPutInPlaceByTheNextRestore)
{
    ASSERT_EQ(Set(1), SetOutcome::Done);
    inst.write("queldata/Sound/readme.txt.zem", "foreign");
    EXPECT_EQ(Set(0), SetOutcome::Done);
    EXPECT_EQ(inst.read("queldata/Sound/readme.txt"), "foreign");
    EXPECT_FALSE(inst.exists("queldata/Sound/readme.txt.zem"));
}

TEST_F(LanguageSwitch, RestoreWithoutListingLeavesBackupsAlone)
{
    inst.write("queldata/Sound/readme.txt.zem", "foreign");
    const std::string before = zemtest::SnapshotTree(app);
    modLanguage::RestoreBaseLanguage(app);
    EXPECT_EQ(zemtest::SnapshotTree(app), before);
}

TEST_F(LanguageSwitch, RestoreDeletesNothingOutsideTheDataFolder)
{
    zemtest::TempDir outside;
    zemtest::WriteAll(outside.path("victim.txt"), "keep");
    fs::create_symlink(outside.dir(), inst.path("queldata/linked"));
    inst.write("queldata/Text/ok.txt", "listed");
    inst.write("quel.exe", "game");

    const struct {
        const char* name;
        std::string line;
        std::string keeps; // native path that must survive
    } cases[] = {
        {"the game program", app + "\\quel.exe", inst.path("quel.exe")},
        {"dot-dot out of the data folder", app + "\\queldata\\..\\quel.exe", inst.path("quel.exe")},
        {"dot-dot inside a folder", app + "\\queldata\\Text\\..\\..\\quel.exe", inst.path("quel.exe")},
        {"another folder", outside.dir() + "\\victim.txt", outside.path("victim.txt")},
        {"through a link to a folder", app + "\\queldata\\linked\\victim.txt", outside.path("victim.txt")},
        {"the data folder itself", app + "\\queldata", data},
        {"a relative path", "queldata\\version.quel", inst.path("queldata/version.quel")},
        {"a moved installation", "/no/such/install\\queldata\\version.quel", inst.path("queldata/version.quel")},
    };
    std::string listing;
    for (const auto& c : cases)
        listing += c.line + "\r\n";
    listing += app + "\\QUELDATA\\text\\OK.TXT\n"; // a plain LF line ending is read too
    inst.write("filelist.quel", listing);

    modLanguage::RestoreBaseLanguage(app);
    for (const auto& c : cases)
        EXPECT_TRUE(fs::exists(c.keeps)) << c.name;
    EXPECT_FALSE(inst.exists("queldata/Text/ok.txt"));
    EXPECT_EQ(inst.read("filelist.quel"), "");
}

TEST_F(LanguageSwitch, OneDataFileNamedTwiceKeepsTheBaseBackup)
{
    const std::string baseMenu = inst.read("queldata/Text/menu.txt");
    inst.write("quelger/TEXT/menu.txt", "second spelling");
    ASSERT_EQ(Set(1), SetOutcome::Done);
    EXPECT_EQ(inst.read("queldata/Text/menu.txt.zem"), baseMenu);
    EXPECT_EQ(Set(0), SetOutcome::Done);
    fs::remove_all(inst.path("queldata/Additions"));
    ExpectBase();
}

TEST_F(LanguageSwitch, PackFileWithBackupSuffixIsUndoneToo)
{
    // Its target is the backup the pack's MENU.TXT has just made.
    inst.write("quelger/text/menu.txt.zem", "pack file with the backup suffix");
    ASSERT_EQ(Set(1), SetOutcome::Done);
    EXPECT_EQ(Set(0), SetOutcome::Done);
    fs::remove_all(inst.path("queldata/Additions"));
    ExpectBase();
}

TEST_F(LanguageSwitch, ReadOnlyBaseFilesComeBackWithTheirContent)
{
    ASSERT_EQ(::chmod(inst.path("queldata/Text/menu.txt").c_str(), 0444), 0);
    base = zemtest::SnapshotTree(data);
    ASSERT_EQ(Set(1), SetOutcome::Done);
    EXPECT_EQ(inst.read("queldata/Text/menu.txt"), inst.read("quelger/text/MENU.TXT"));
    EXPECT_EQ(Set(0), SetOutcome::Done);
    fs::remove_all(inst.path("queldata/Additions"));
    ExpectBase();
}

TEST_F(LanguageSwitch, WithoutHardLinksBackupsAreCopies)
{
    modLanguage::testing::SetHardLinksAllowed(false);
    ASSERT_EQ(Set(1), SetOutcome::Done);
    struct stat st{};
    ASSERT_EQ(::stat(inst.path("queldata/Text/menu.txt.zem").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    ASSERT_EQ(Set(1), SetOutcome::Done);
    EXPECT_EQ(Set(0), SetOutcome::Done);
    fs::remove_all(inst.path("queldata/Additions"));
    ExpectBase();
}

// ---- failures ----

TEST_F(LanguageSwitch, FileThatCannotBeReplacedIsReportedAfterTheRest)
{
    // A pack file whose target is a folder: the other files are switched,
    // then the failure names the target.
    inst.write("queldata/Text/blocked.txt/inner.txt", "a folder in the way");
    inst.write("quelger/text/blocked.txt", "pack");
    base = zemtest::SnapshotTree(data);
    try {
        Set(1);
        FAIL() << "no error";
    } catch (const zem::Error& e) {
        EXPECT_NE(e.file().find("blocked.txt"), std::string::npos) << e.file();
        EXPECT_EQ(e.code(), EISDIR);
    }
    EXPECT_EQ(inst.read("queldata/Text/menu.txt"), inst.read("quelger/text/MENU.TXT"));
    EXPECT_EQ(inst.read("queldata/Text/blocked.txt/inner.txt"), "a folder in the way");
    EXPECT_EQ(Set(0), SetOutcome::Done);
    fs::remove_all(inst.path("queldata/Additions"));
    ExpectBase();
}

TEST_F(LanguageSwitch, ListingThatCannotBeCreatedIsAnErrorAndNothingIsCopied)
{
    fs::create_directory(inst.path("filelist.quel"));
    try {
        Set(1);
        FAIL() << "no error";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.file(), inst.path("filelist.quel"));
        EXPECT_EQ(e.code(), EISDIR);
    }
    EXPECT_EQ(zemtest::SnapshotTree(data), base);
}

TEST_F(LanguageSwitch, FolderSearchFailureIsAnError)
{
    // After a switch the data folder is replaced by a link to itself, which
    // cannot be searched for backups.
    ASSERT_EQ(Set(1), SetOutcome::Done);
    zemtest::TempDir keep;
    fs::rename(data, keep.path("queldata"));
    fs::create_symlink("queldata", data);
    EXPECT_THROW(modLanguage::RestoreBaseLanguage(app), zem::Error);
}

} // namespace
