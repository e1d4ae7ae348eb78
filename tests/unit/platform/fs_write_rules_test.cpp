// Whose files a whole-file write may replace, what a replaced file keeps,
// how links are treated, and the clean-up of temporary files left by killed
// writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/app.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "support/as_user.h"
#include "support/temp_install.h"

namespace fs = std::filesystem;

namespace {

enum class Who { Player, Other, Root, NoLink };

// The player is the user the tool runs as; as root the test makes one up.
uid_t IdOf(Who w)
{
    switch (w) {
    case Who::Player:
        return zemtest::RunningAsRoot() ? zemtest::kPlayerId : ::geteuid();
    case Who::Other:
        return zemtest::kOtherId;
    default:
        return 0;
    }
}

struct TargetCase {
    const char* name;
    bool copy;       // CopyFileReplace over the target instead of WriteFileAtomic
    Who fileOwner;   // of "real.cfg"
    mode_t fileMode;
    Who link;        // "link.cfg" -> "real.cfg" owned by, or NoLink (the target is real.cfg)
    bool byRoot;     // the tool runs as root instead of as the player
    int refusal;     // expected errno, 0 when written
    Who ownerAfter;  // owner (and group) of the written file
};

const TargetCase kTargets[] = {
    {"own file keeps its mode", false, Who::Player, 0640, Who::NoLink, false, 0, Who::Player},
    {"own read-only file is refused", false, Who::Player, 0444, Who::NoLink, false, EACCES, Who::Player},
    {"another user's file is refused", false, Who::Other, 0644, Who::NoLink, false, EACCES, Who::Other},
    {"another user's file open to all keeps its mode", false, Who::Other, 0666, Who::NoLink, false, 0, Who::Player},
    {"root keeps the player's owner and group", false, Who::Player, 0640, Who::NoLink, true, 0, Who::Player},
    {"own link is written through", false, Who::Player, 0600, Who::Player, false, 0, Who::Player},
    {"root's link is written through", false, Who::Player, 0600, Who::Root, false, 0, Who::Player},
    {"another user's link is refused", false, Who::Player, 0600, Who::Other, false, EPERM, Who::Player},
    {"root refuses another user's link to the player's file", false, Who::Player, 0600, Who::Other, true, EPERM,
     Who::Player},
    {"copy replaces an own link itself", true, Who::Player, 0600, Who::Player, false, 0, Who::Player},
    {"copy refuses another user's link", true, Who::Player, 0600, Who::Other, false, EPERM, Who::Player},
    {"copy replaces an own read-only file keeping its mode", true, Who::Player, 0444, Who::NoLink, false, 0,
     Who::Player},
    {"copy refuses another user's file", true, Who::Other, 0644, Who::NoLink, false, EACCES, Who::Other},
    {"root's copy keeps the player's owner", true, Who::Player, 0640, Who::NoLink, true, 0, Who::Player},
};

class WriteTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(WriteTarget, RefusedOrWrittenKeepingOwnerAndMode)
{
    const TargetCase& c = GetParam();
    const bool needsRoot = c.fileOwner != Who::Player || c.byRoot || (c.link != Who::Player && c.link != Who::NoLink);
    if (needsRoot && !zemtest::RunningAsRoot())
        GTEST_SKIP() << "needs a second user: run as root";

    zemtest::TempDir d;
    const uid_t player = IdOf(Who::Player);
    ASSERT_EQ(::chown(d.dir().c_str(), player, player), 0);
    const std::string real = d.path("real.cfg"), link = d.path("link.cfg"), src = d.path("src");
    zemtest::WriteAll(real, "old");
    zemtest::WriteAll(src, "new");
    ASSERT_EQ(::chown(src.c_str(), player, player), 0);
    ASSERT_EQ(::chown(real.c_str(), IdOf(c.fileOwner), IdOf(c.fileOwner)), 0);
    ASSERT_EQ(::chmod(real.c_str(), c.fileMode), 0);
    if (c.link != Who::NoLink) {
        ASSERT_EQ(::symlink("real.cfg", link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), IdOf(c.link), IdOf(c.link)), 0);
    }
    const std::string target = c.link == Who::NoLink ? real : link;
    const std::string before = zemtest::SnapshotTree(d.dir());

    const uid_t writer = c.byRoot ? 0 : player;
    const int result = zemtest::InChildAs(writer, writer, [&] {
        if (c.copy) {
            errno = 0;
            return platform::CopyFileReplace(src, target) ? 0 : (errno != 0 ? errno : 255);
        }
        try {
            platform::WriteFileAtomic(target, "new");
            return 0;
        } catch (const zem::Error& e) {
            const bool named = e.file() == target && !e.reason().empty();
            return named ? e.code() : 253;
        }
    });
    ASSERT_EQ(result, c.refusal);

    if (c.refusal != 0) {
        EXPECT_EQ(zemtest::SnapshotTree(d.dir()), before) << "nothing written";
        return;
    }
    // A write goes through a link to its file; a copy replaces the entry.
    const bool through = c.link != Who::NoLink && !c.copy;
    const std::string written = through ? real : target;
    EXPECT_EQ(zemtest::ReadAll(target), "new");
    struct stat st{};
    ASSERT_EQ(::lstat(written.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, IdOf(c.ownerAfter));
    EXPECT_EQ(st.st_gid, IdOf(c.ownerAfter));
    if (c.link == Who::NoLink || through) {
        EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    }
    if (through) {
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    } else if (c.link != Who::NoLink) {
        EXPECT_EQ(zemtest::ReadAll(real), "old") << "the link's file is not written";
    }
    for (const auto& e : fs::directory_iterator(d.dir()))
        EXPECT_EQ(e.path().filename().string().find("zemtmp"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteTarget, testing::ValuesIn(kTargets), [](const auto& row) {
    std::string n = row.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(WriteTarget, LinkChainsAndDanglingOwnLinksAreWrittenWhereTheyLead)
{
    zemtest::TempDir d;
    fs::create_directories(d.path("synced"));
    zemtest::WriteAll(d.path("synced/Settings.cfg"), "old");
    ::chmod(d.path("synced/Settings.cfg").c_str(), 0604);
    ASSERT_EQ(::symlink("synced/Settings.cfg", d.path("middle").c_str()), 0);
    ASSERT_EQ(::symlink(d.path("middle").c_str(), d.path("Settings.cfg").c_str()), 0);
    platform::WriteFileAtomic(d.path("Settings.cfg"), "new");
    EXPECT_EQ(zemtest::ReadAll(d.path("synced/Settings.cfg")), "new");
    EXPECT_TRUE(fs::is_symlink(d.path("Settings.cfg")));
    EXPECT_TRUE(fs::is_symlink(d.path("middle")));
    EXPECT_EQ(fs::status(d.path("synced/Settings.cfg")).permissions(), static_cast<fs::perms>(0604));

    ASSERT_EQ(::symlink("synced/new.ini", d.path("dangling.ini").c_str()), 0);
    platform::WriteFileAtomic(d.path("dangling.ini"), "made");
    EXPECT_EQ(zemtest::ReadAll(d.path("synced/new.ini")), "made");

    ASSERT_EQ(::symlink("loop", d.path("loop").c_str()), 0);
    try {
        platform::WriteFileAtomic(d.path("loop"), "x");
        ADD_FAILURE() << "a link loop is written";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.code(), ELOOP);
    }
    fs::create_directories(d.path("folder"));
    EXPECT_THROW(platform::WriteFileAtomic(d.path("folder"), "x"), zem::Error);
}

// The INI writer goes the same way: a file the player may not write stays
// as it is and the write reports failure.
TEST(WriteTarget, TheIniOfAnotherUserOrReadOnlyIsLeftAsItIs)
{
    zemtest::TempDir d;
    const uid_t player = IdOf(Who::Player);
    ASSERT_EQ(::chown(d.dir().c_str(), player, player), 0);
    const std::string ini = d.path("ZEM Setup.ini");
    const std::string text = "[GUI_Language]\r\nLanguage=English\r\n";
    std::vector<std::pair<uid_t, mode_t>> cases = {{player, 0444}};
    if (zemtest::RunningAsRoot())
        cases.push_back({zemtest::kOtherId, 0644});
    for (const auto& [owner, mode] : cases) {
        zemtest::WriteAll(ini, text);
        ASSERT_EQ(::chown(ini.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(ini.c_str(), mode), 0);
        EXPECT_EQ(zemtest::InChildAs(player, player, [&] {
                      return platform::WriteProfileString(ini, "GUI_Language", "Language", "German") ? 1 : 0;
                  }),
                  0);
        EXPECT_EQ(zemtest::ReadAll(ini), text);
        struct stat st{};
        ASSERT_EQ(::stat(ini.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(std::distance(fs::directory_iterator(d.dir()), fs::directory_iterator()), 1);
        ::unlink(ini.c_str());
    }
}

// ---- temporary files left by killed writes ----

class Leftovers : public testing::Test {
protected:
    zemtest::TempDir inst;
    zemtest::TempDir outside;
    const std::vector<std::string> ours = {".Settings.cfg.zemtmp-a1B2c3", ".Default.cfg.zemtmp-XyZ789"};
    const std::vector<std::string> notOurs = {".Settings.cfg.zemtmp-12345", "Settings.cfg.zemtmp-a1B2c3",
                                              ".zem-switch.tmp", ".Settings.cfg.zemtmp-a1B2c3x"};

    ~Leftovers() override { platform::ReleaseInstanceLock(); }

    void Plant(const std::string& folder)
    {
        fs::create_directories(folder);
        for (const auto& n : ours)
            zemtest::WriteAll(folder + "/" + n, "half");
        for (const auto& n : notOurs)
            zemtest::WriteAll(folder + "/" + n, "keep");
    }
    std::vector<std::string> Left(const std::string& folder) const
    {
        std::vector<std::string> out;
        for (const auto& n : ours)
            if (fs::exists(folder + "/" + n))
                out.push_back(n);
        for (const auto& n : notOurs)
            EXPECT_TRUE(fs::exists(folder + "/" + n)) << n << " is not ours";
        return out;
    }
};

TEST_F(Leftovers, RemovedBesideAWriteWhileTheInstallationIsLocked)
{
    const std::string cfgFolder = inst.path("queldata/SAVE/GLOBAL");
    Plant(cfgFolder);
    Plant(outside.dir());
    zemtest::WriteAll(cfgFolder + "/Settings.cfg", "a");

    // Without the lock another run of the tool may be writing: nothing goes.
    platform::WriteFileAtomic(cfgFolder + "/Settings.cfg", "b");
    EXPECT_EQ(Left(cfgFolder), ours);

    ASSERT_TRUE(platform::AcquireInstanceLock(inst.dir()));
    ASSERT_EQ(platform::CurrentInstanceLockState(), platform::InstanceLockState::Held);
    platform::WriteFileAtomic(cfgFolder + "/Settings.cfg", "c");
    EXPECT_EQ(Left(cfgFolder), std::vector<std::string>{});
    EXPECT_EQ(zemtest::ReadAll(cfgFolder + "/Settings.cfg"), "c");

    // A folder outside the installation (the registry file's) keeps them.
    platform::WriteFileAtomic(outside.path("registry.reg"), "r");
    EXPECT_EQ(Left(outside.dir()), ours);

    // A copy cleans its folder too, reached through another path.
    const std::string other = inst.path("queldata/gameflow");
    Plant(other);
    const std::string alias = outside.path("alias");
    ASSERT_EQ(::symlink(inst.dir().c_str(), alias.c_str()), 0);
    zemtest::WriteAll(other + "/src", "s");
    ASSERT_TRUE(platform::CopyFileReplace(other + "/src", alias + "/queldata/gameflow/global77.ape"));
    EXPECT_EQ(Left(other), std::vector<std::string>{});
}

} // namespace
