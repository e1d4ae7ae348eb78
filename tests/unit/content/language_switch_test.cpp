#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <sstream>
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

    // The listing names the folder the switch made, then every target, as
    // the mapping spells it, in walk order but with the version record last;
    // each backup is recorded before its target's line.
    const std::string d = app + "\\queldata\\";
    EXPECT_EQ(inst.read("filelist.quel"), "*zem listing 2\r\n" +                                             //
                                              std::string("*folder\t") + d + "Additions\r\n" +                           //
                                              d + "Additions\\quelcin.lst\r\n" +                               //
                                              "*backup\t" + d + "text\\dialogs.txt\tdialogs.txt\tdialogs.txt.zem\r\n" +      //
                                              d + "text\\dialogs.txt\r\n" +                                     //
                                              d + "text\\glossary.txt\r\n" +                                    //
                                              "*backup\t" + d + "text\\MENU.TXT\tmenu.txt\tmenu.txt.zem\r\n" +            //
                                              d + "text\\MENU.TXT\r\n" +                                        //
                                              "*backup\t" + d + "version.quel\tversion.quel\tversion.quel.zem\r\n" +          //
                                              d + "version.quel\r\n");

    EXPECT_EQ(Set(0), SetOutcome::Done);
    // The folder the pack brought goes too.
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

TEST_F(LanguageSwitch, FileEndingInZemThatTheSwitchDidNotMakeStays)
{
    inst.write("queldata/Sound/readme.txt.zem", "foreign");
    base = zemtest::SnapshotTree(data);
    ASSERT_EQ(Set(1), SetOutcome::Done);
    EXPECT_EQ(Set(0), SetOutcome::Done);
    fs::remove_all(inst.path("queldata/Additions"));
    EXPECT_EQ(zemtest::SnapshotTree(data), base);
}

TEST_F(LanguageSwitch, RestoreWithoutListingLeavesBackupsAlone)
{
    inst.write("queldata/Sound/readme.txt.zem", "foreign");
    const std::string before = zemtest::SnapshotTree(app);
    modLanguage::RestoreBaseLanguage(app);
    EXPECT_EQ(zemtest::SnapshotTree(app), before);
}

TEST_F(LanguageSwitch, LinesThatCannotBeUndoneStayListedAndFailTheRestore)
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
    };
    std::string listing;
    for (const auto& c : cases)
        listing += c.line + "\r\n";
    inst.write("filelist.quel", listing + app + "\\QUELDATA\\text\\OK.TXT\n"); // a plain LF ends a line too

    try {
        modLanguage::RestoreBaseLanguage(app);
        FAIL() << "reported as success";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.file(), cases[0].line);
    }
    for (const auto& c : cases)
        EXPECT_TRUE(fs::exists(c.keeps)) << c.name;
    // What could be undone is; the rest stays listed for a later try.
    EXPECT_FALSE(inst.exists("queldata/Text/ok.txt"));
    EXPECT_EQ(inst.read("filelist.quel"), listing);
    // A switch is refused while the last one is not undone.
    const std::string before = zemtest::SnapshotTree(data);
    EXPECT_THROW(Set(1), zem::Error);
    EXPECT_EQ(zemtest::SnapshotTree(data), before);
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
    const std::string menu = inst.path("queldata/Text/menu.txt");
    ASSERT_EQ(::chmod(menu.c_str(), 0444), 0);
    base = zemtest::SnapshotTree(data);
    auto mode = [](const std::string& path) {
        struct stat st{};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    ASSERT_EQ(Set(1), SetOutcome::Done);
    EXPECT_EQ(inst.read("queldata/Text/menu.txt"), inst.read("quelger/text/MENU.TXT"));
    // Replacing needs no write permission on the file: the backup (the same
    // file as the one replaced) keeps its mode.
    EXPECT_EQ(mode(menu + ".zem"), 0444u);
    EXPECT_EQ(Set(0), SetOutcome::Done);
    EXPECT_EQ(mode(menu), 0444u);
    fs::remove_all(inst.path("queldata/Additions"));
    ExpectBase();
}

TEST_F(LanguageSwitch, BackupIsTheReplacedFileItself)
{
    // Moved aside, never copied: the same file, with its times and no
    // second name.
    struct stat before{}, after{};
    ASSERT_EQ(::stat(inst.path("queldata/Text/menu.txt").c_str(), &before), 0);
    ASSERT_EQ(Set(1), SetOutcome::Done);
    ASSERT_EQ(::stat(inst.path("queldata/Text/menu.txt.zem").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(Set(1), SetOutcome::Done);
    EXPECT_EQ(Set(0), SetOutcome::Done);
    fs::remove_all(inst.path("queldata/Additions"));
    ExpectBase();
}

// ---- hostile packs ----

struct HostilePack {
    const char* name;
    std::vector<std::pair<std::string, std::string>> baseFiles; // added to the data folder
    std::vector<std::pair<std::string, std::string>> packFiles; // added to the German pack
    const char* linkedOutside;                                  // a data subfolder made a link out
    int refusal;                                                // 0: applied; else the error's code
    const char* named;                                          // what the refusal's file names
    std::pair<const char*, const char*> whileSwitched;          // a data file and its content
};

void PrintTo(const HostilePack& p, std::ostream* os)
{
    *os << p.name;
}

const HostilePack kHostilePacks[] = {
    {"a base file ending in .zem", {{"Sound/readme.txt.zem", "base file"}}, {}, nullptr, 0, nullptr, {}},
    {"a base file named as the backup of a replaced file",
     {{"Text/menu.txt.zem", "base file"}},
     {},
     nullptr,
     0,
     nullptr,
     {"Text/menu.txt.zem", "base file"}},
    {"a pack file named as a base file ending in .zem",
     {{"Text/items.txt.zem", "base file"}},
     {{"text/ITEMS.TXT.ZEM", "pack file"}},
     nullptr,
     0,
     nullptr,
     {"Text/items.txt.zem", "pack file"}},
    {"a pack file named as the backup of another pack file",
     {},
     {{"text/menu.txt.zem", "pack file"}},
     nullptr,
     0,
     nullptr,
     {"Text/menu.txt.zem", "pack file"}},
    {"two pack files differing only in letter case",
     {},
     {{"text/NEW.txt", "first"}, {"text/new.txt", "second"}},
     nullptr,
     0,
     nullptr,
     {"Text/NEW.txt", "first"}},
    {"a line feed in a file name", {}, {{"text/items.txt\nx", "x"}}, nullptr, EINVAL, "items.txt\\x0Ax", {}},
    {"a line feed and a data path in a name",
     {},
     {{"text/a\n\\queldata\\version.quel", "x"}},
     nullptr,
     EINVAL,
     "a\\x0A",
     {}},
    {"a carriage return in a folder name", {}, {{"te\rxt/a.txt", "x"}}, nullptr, EINVAL, "te\\x0Dxt", {}},
    {"a backslash in a name", {}, {{"Text\\menu.txt", "x"}}, nullptr, EINVAL, "Text\\menu.txt", {}},
    {"a data subfolder linked outside", {}, {{"linked/new/deep.txt", "x"}}, "Linked", EXDEV, "Linked", {}},
};

class HostilePacks : public testing::TestWithParam<HostilePack> {};

// Each pack is applied over a switched installation: it is refused before
// anything changes, or applied and undone to the base byte for byte.
TEST_P(HostilePacks, AreRefusedBeforeAnyChangeOrUndoneExactly)
{
    const HostilePack& p = GetParam();
    zemtest::TempInstall inst{zemtest::TempInstall::Layout::Demo};
    const std::string app = inst.dir();
    const std::string data = inst.path("queldata");
    zemtest::TempDir outside;
    for (const auto& [rel, bytes] : p.baseFiles)
        inst.write("queldata/" + rel, bytes);
    const std::string base = zemtest::SnapshotTree(data);
    ASSERT_EQ(modLanguage::SetGameLanguage(app, 1), SetOutcome::Done);

    for (const auto& [rel, bytes] : p.packFiles)
        inst.write("quelger/" + rel, bytes);
    if (p.linkedOutside)
        fs::create_symlink(outside.dir(), inst.path("queldata/") + p.linkedOutside);
    if (p.refusal != 0) {
        const std::string before = zemtest::SnapshotTree(app);
        try {
            modLanguage::SetGameLanguage(app, 1);
            ADD_FAILURE() << "not refused";
        } catch (const zem::Error& e) {
            EXPECT_EQ(e.code(), p.refusal) << e.file() << ": " << e.reason();
            EXPECT_NE(e.file().find(p.named), std::string::npos) << e.file();
        }
        EXPECT_EQ(zemtest::SnapshotTree(app), before);
        EXPECT_TRUE(fs::is_empty(outside.dir()));
        if (p.linkedOutside)
            fs::remove(inst.path("queldata/") + p.linkedOutside);
    } else {
        ASSERT_EQ(modLanguage::SetGameLanguage(app, 1), SetOutcome::Done);
        if (p.whileSwitched.first) {
            EXPECT_EQ(inst.read(std::string("queldata/") + p.whileSwitched.first), p.whileSwitched.second);
        }
    }
    ASSERT_EQ(modLanguage::SetGameLanguage(app, 0), SetOutcome::Done);
    fs::remove_all(inst.path("queldata/Additions"));
    EXPECT_EQ(zemtest::SnapshotTree(data), base);
    EXPECT_EQ(inst.read("filelist.quel"), "");
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePacks, testing::ValuesIn(kHostilePacks));

// ---- another path to the installation, older listings ----

TEST(LanguageRestore, UndoesTheSwitchThroughAnyPathToTheInstallation)
{
    enum class Way { Moved, SecondPath, EarlierListing, EarlierListingMoved };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"installation moved", Way::Moved},
        {"second path to it (a link to the folder)", Way::SecondPath},
        {"listing of an earlier version", Way::EarlierListing},
        {"listing of an earlier version, installation moved", Way::EarlierListingMoved},
    };
    for (const auto& c : cases) {
        zemtest::TempInstall inst{zemtest::TempInstall::Layout::Demo};
        zemtest::TempDir elsewhere;
        const std::string base = zemtest::SnapshotTree(inst.path("queldata"));
        ASSERT_EQ(modLanguage::SetGameLanguage(inst.dir(), 1), SetOutcome::Done) << c.name;
        if (c.way == Way::EarlierListing || c.way == Way::EarlierListingMoved) {
            // Earlier versions listed the targets only.
            std::string old;
            std::istringstream in(inst.read("filelist.quel"));
            for (std::string line; std::getline(in, line);)
                if (line.front() != '*')
                    old += line + "\n";
            inst.write("filelist.quel", old);
        }
        std::string app = inst.dir();
        if (c.way == Way::Moved || c.way == Way::EarlierListingMoved) {
            app = elsewhere.path("moved");
            fs::rename(inst.dir(), app);
        } else if (c.way == Way::SecondPath) {
            app = elsewhere.path("other");
            fs::create_symlink(inst.dir(), app);
        }
        platform::ClearPathCache();
        EXPECT_NO_THROW(modLanguage::RestoreBaseLanguage(app)) << c.name;
        fs::remove_all(app + "/queldata/Additions");
        EXPECT_EQ(zemtest::SnapshotTree(app + "/queldata"), base) << c.name;
        EXPECT_EQ(zemtest::ReadAll(app + "/filelist.quel"), "") << c.name;
        if (app == elsewhere.path("moved"))
            fs::rename(app, inst.dir());
    }
}

// ---- odd states of the installation ----

TEST_F(LanguageSwitch, MissingDataFolderIsNamedBeforeAnyChange)
{
    ASSERT_EQ(Set(1), SetOutcome::Done);
    zemtest::TempDir keep;
    fs::rename(data, keep.path("queldata"));
    const std::string before = zemtest::SnapshotTree(app);
    for (int option : {1, 0}) {
        try {
            Set(option);
            ADD_FAILURE() << "no error for option " << option;
        } catch (const zem::Error& e) {
            EXPECT_EQ(e.file(), data);
            EXPECT_EQ(e.code(), ENOENT);
            EXPECT_NE(e.reason().find("queldata"), std::string::npos) << e.reason();
        }
        EXPECT_EQ(zemtest::SnapshotTree(app), before);
    }
}

TEST_F(LanguageSwitch, ListingThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(inst.path("filelist.quel").c_str(), 0644), 0);
    // A child, so that a wait for a writer to the pipe ends the test.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        int refused = 0;
        for (int option : {0, 1}) {
            try {
                modLanguage::SetGameLanguage(app, option);
            } catch (const zem::Error& e) {
                refused += e.code() == EINVAL && e.file() == inst.path("filelist.quel");
            }
        }
        ::_exit(refused == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "hung until killed" : "not refused");
    EXPECT_EQ(zemtest::SnapshotTree(data), base);
}

// ---- failures ----

TEST_F(LanguageSwitch, FileThatCannotBeReplacedRefusesTheSwitchBeforeAnyChange)
{
    // A pack file whose target is a folder: nothing is switched, and the
    // failure names the target.
    inst.write("queldata/Text/blocked.txt/inner.txt", "a folder in the way");
    inst.write("quelger/text/blocked.txt", "pack");
    base = zemtest::SnapshotTree(data);
    try {
        Set(1);
        FAIL() << "no error";
    } catch (const modLanguage::SwitchFailed& e) {
        EXPECT_NE(e.file().find("blocked.txt"), std::string::npos) << e.file();
        EXPECT_EQ(e.code(), EISDIR);
        EXPECT_EQ(e.left(), modLanguage::Left::AsItWas);
        EXPECT_STREQ(modLanguage::FailureMessageKey(e), "NotSwitched.Message");
    }
    EXPECT_EQ(zemtest::SnapshotTree(data), base);
    EXPECT_FALSE(inst.exists("filelist.quel"));
}

TEST_F(LanguageSwitch, FailedCopyUndoesTheWholeSwitchAndNamesThePackFile)
{
    inst.write("queldata/Text/big.txt", "base");
    inst.write("quelger/text/BIG.TXT", std::string(64 * 1024, 'x'));
    base = zemtest::SnapshotTree(data);
    // A child whose files may not grow beyond 16 KB: the big file's copy fails.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            modLanguage::SetGameLanguage(app, 1);
        } catch (const modLanguage::SwitchFailed& e) {
            // The file being copied is named, as the pack spells it.
            ::_exit(e.code() == EFBIG && e.file() == inst.path("quelger/text/BIG.TXT") &&
                            e.left() == modLanguage::Left::AsItWas
                        ? 0
                        : 1);
        }
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The files switched before it are undone: the data folder is as it was.
    EXPECT_EQ(zemtest::SnapshotTree(data), base);
    EXPECT_EQ(Leftovers(data), std::vector<std::string>{});
    EXPECT_FALSE(inst.exists("filelist.quel"));
    EXPECT_EQ(modLanguage::InstalledLanguage(), "English");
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
