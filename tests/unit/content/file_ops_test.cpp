/*
 * Tests two file helpers that take game-style paths (backslashes, any letter case, surrounding
 * blanks). CopyFileOverwrite returns 1 or 0 and never shows a box. ShellFileOperation copies,
 * renames or deletes, returns 0 on success, and on failure shows one stop box starting with the
 * operation's message and naming the paths involved. The Shell fixture records every busy-pointer
 * change so tests can check it goes on and then off. Other tests check that a rename never
 * replaces a file, a copy never writes through a link, and deleting a link never touches its
 * target.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/file_ops.h"
#include "core/ini_access.h"
#include "platform/fs.h"
#include "platform/ui_hooks.h"
#include "support/message_script.h"
#include "support/temp_install.h"

namespace fs = std::filesystem;

namespace {

bool IsLink(const std::string& p)
{
    // symlink_status does not follow the link, so the link itself is detected whether or not its
    // target exists.
    return fs::is_symlink(fs::symlink_status(p));
}

void MakeReadOnly(const std::string& p)
{
    // On failure the assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
}

// ---- CopyFileOverwrite ----

class CopyOverwrite : public testing::Test {
protected:
    // The source holds "new" and the target "old", so reading the target tells whether it was
    // replaced.
    zemtest::TempDir tmp;
    std::string src = tmp.path("src.txt");
    std::string dst = tmp.path("dst.txt");
    void SetUp() override
    {
        zemtest::WriteAll(src, "new");
        zemtest::WriteAll(dst, "old");
    }
};

TEST_F(CopyOverwrite, TrimsBothPathsAndReplacesTheTarget)
{
    // Blanks around both paths are trimmed before use; 1 means the copy succeeded.
    EXPECT_EQ(modFileOps::CopyFileOverwrite("  " + src + "  ", " " + dst + "  "), 1);
    EXPECT_EQ(zemtest::ReadAll(dst), "new");
    // Game-path spelling: backslashes and another letter case.
    EXPECT_EQ(modFileOps::CopyFileOverwrite(tmp.dir() + "\\SRC.TXT", tmp.dir() + "\\fresh.txt",
                                            platform::Durability::NoFlush),
              1);
    // "SRC.TXT" with backslashes found src.txt on disk, and NoFlush still produced the new file.
    EXPECT_EQ(zemtest::ReadAll(tmp.path("fresh.txt")), "new");
}

// Missing source, missing target folder, or a folder on either side: each returns 0 with no box
// and the target keeps "old".
TEST_F(CopyOverwrite, FailsQuietlyAndLeavesTheTarget)
{
    zemtest::MessageScript boxes;
    EXPECT_EQ(modFileOps::CopyFileOverwrite(tmp.path("missing.txt"), dst), 0);
    EXPECT_EQ(modFileOps::CopyFileOverwrite(src, tmp.path("no/such/folder/x.txt")), 0);
    EXPECT_EQ(modFileOps::CopyFileOverwrite(tmp.dir(), dst), 0);
    EXPECT_EQ(modFileOps::CopyFileOverwrite(src, tmp.dir()), 0);
    EXPECT_EQ(zemtest::ReadAll(dst), "old");
    EXPECT_TRUE(boxes.boxes().empty());
}

// A read-only target is refused until SetAttributesNormal makes it writable; the second copy then
// succeeds.
TEST_F(CopyOverwrite, ReadOnlyTargetNeedsAnAttributeResetFirst)
{
    MakeReadOnly(dst);
    EXPECT_EQ(modFileOps::CopyFileOverwrite(src, dst), 0);
    EXPECT_EQ(zemtest::ReadAll(dst), "old");
    ASSERT_TRUE(platform::SetAttributesNormal(dst));
    EXPECT_EQ(modFileOps::CopyFileOverwrite(src, dst), 1);
    EXPECT_EQ(zemtest::ReadAll(dst), "new");
}

// The link at the target is replaced by a plain file, and the file it pointed to keeps its
// content.
TEST_F(CopyOverwrite, LinkAtTheTargetIsReplacedNotWrittenThrough)
{
    const std::string outside = tmp.path("outside.txt");
    zemtest::WriteAll(outside, "keep");
    fs::remove(dst);
    fs::create_symlink(outside, dst);
    EXPECT_EQ(modFileOps::CopyFileOverwrite(src, dst), 1);
    EXPECT_FALSE(IsLink(dst));
    EXPECT_EQ(zemtest::ReadAll(dst), "new");
    EXPECT_EQ(zemtest::ReadAll(outside), "keep");
}

// ---- ShellFileOperation ----

class Shell : public testing::Test {
protected:
    // The busy handler appends every change of the pointer; TearDown restores the handler in place
    // before SetUp.
    zemtest::TempInstall install{zemtest::TempInstall::Layout::Minimal};
    zemtest::MessageScript boxes;
    std::vector<bool> busy;
    platform::BusyHandler previousBusy;
    std::string dir = install.dir();

    void SetUp() override
    {
        previousBusy = platform::SetBusyHandler([this](bool on) { busy.push_back(on); });
    }
    void TearDown() override { platform::SetBusyHandler(previousBusy); }

    // Builds a game-style path by appending a backslash suffix to the install folder.
    std::string game(const std::string& suffix) const { return dir + suffix; }

    // Exactly one box, style 16, titled with the form caption, whose text starts with the message
    // for `messageKey` and contains every string in `mentions`.
    void ExpectOneFailureBox(const char* messageKey, const std::vector<std::string>& mentions) const
    {
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const auto& box = boxes.boxes().front();
        EXPECT_EQ(box.style, 16);
        EXPECT_EQ(box.title, modZEM_Setup_Main::Text("Form.Caption"));
        const std::string text = modZEM_Setup_Main::Text(messageKey);
        ASSERT_FALSE(text.empty());
        // rfind with start 0 matches only at the beginning, so this is a prefix test.
        EXPECT_EQ(box.text.rfind(text, 0), 0u) << box.text;
        for (const std::string& m : mentions)
            EXPECT_NE(box.text.find(m), std::string::npos) << m << " not in: " << box.text;
    }
};

TEST_F(Shell, FlagsAndCodesAreTheShellsValues)
{
    // The operation codes and flags are pinned to the values the shell expects.
    EXPECT_EQ(modShell::FO_COPY, 2);
    EXPECT_EQ(modShell::FO_DELETE, 3);
    EXPECT_EQ(modShell::FO_RENAME, 4);
    EXPECT_EQ(modShell::ShellOperationFlags, 0x0290u);
}

TEST_F(Shell, RenameToANewNameWithoutQuestion)
{
    install.write("Queldata/Save/Global/quelcin.lst", "game list");
    const std::string lst = game("\\Queldata\\Save\\Global\\quelcin.lst");
    // A rename to a free name succeeds with no box, and the pointer goes busy and back exactly
    // once.
    EXPECT_EQ(modShell::ShellFileOperation(lst, lst + ".quel", modShell::FO_RENAME), 0);
    EXPECT_FALSE(install.exists("Queldata/Save/Global/quelcin.lst"));
    EXPECT_EQ(install.read("Queldata/Save/Global/quelcin.lst.quel"), "game list");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

TEST_F(Shell, RenameNeverReplacesAnotherFile)
{
    install.write("queldata/a.txt", "a");
    install.write("queldata/b.txt", "b");
    const int32_t status =
        modShell::ShellFileOperation(game("\\queldata\\a.txt"), game("\\queldata\\b.txt"), modShell::FO_RENAME);
    // A rename onto an existing file fails, both files keep their content, and the box names both
    // native paths.
    EXPECT_NE(status, 0);
    EXPECT_EQ(install.read("queldata/a.txt"), "a");
    EXPECT_EQ(install.read("queldata/b.txt"), "b");
    ExpectOneFailureBox("RenameFailed.Message", {install.path("queldata/a.txt"), install.path("queldata/b.txt")});
}

TEST_F(Shell, RenameChangingOnlyTheLetterCase)
{
    install.write("queldata/name.txt", "n");
    // A rename that only changes letter case succeeds, leaving only the new spelling on disk.
    EXPECT_EQ(modShell::ShellFileOperation(game("\\queldata\\name.txt"), game("\\queldata\\NAME.txt"),
                                           modShell::FO_RENAME),
              0);
    EXPECT_EQ(install.read("queldata/NAME.txt"), "n");
    EXPECT_FALSE(fs::exists(install.path("queldata/name.txt")));
}

TEST_F(Shell, CopyReplacesAndCreatesMissingFolders)
{
    install.write("Quelger/Additions/quelcin.lst", "alternative");
    install.write("queldata/SAVE/GLOBAL/quelcin.lst", "old");
    MakeReadOnly(install.path("queldata/SAVE/GLOBAL/quelcin.lst"));
    // The target path is matched to the differently cased folders on disk, and the read-only
    // target is replaced without prompting.
    EXPECT_EQ(modShell::ShellFileOperation(game("\\Quelger\\Additions\\quelcin.lst"),
                                           game("\\Queldata\\Save\\Global\\quelcin.lst"), modShell::FO_COPY),
              0);
    EXPECT_EQ(install.read("queldata/SAVE/GLOBAL/quelcin.lst"), "alternative");

    // Missing folders on the target path are created.
    EXPECT_EQ(modShell::ShellFileOperation(game("\\Quelger\\Additions\\quelcin.lst"),
                                           game("\\queldata\\new\\deep\\copy.lst"), modShell::FO_COPY),
              0);
    EXPECT_EQ(install.read("queldata/new/deep/copy.lst"), "alternative");

    // Onto an existing folder: into it, under the source's name.
    EXPECT_EQ(modShell::ShellFileOperation(game("\\Quelger\\Additions\\quelcin.lst"), game("\\queldata\\new"),
                                           modShell::FO_COPY),
              0);
    // A copy onto an existing folder lands inside it under the source's file name.
    EXPECT_EQ(install.read("queldata/new/quelcin.lst"), "alternative");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Shell, FailedCopyReportsAndReturnsNonzero)
{
    install.write("queldata/gameflow/global77.ape", "game script");
    const std::string missing = game("\\queldata\\gameflow\\global77.ape.quel");
    // A missing source leaves the target intact and returns nonzero; the box names the source and
    // the not-found text.
    const int32_t status =
        modShell::ShellFileOperation(missing, game("\\queldata\\gameflow\\global77.ape"), modShell::FO_COPY);
    EXPECT_NE(status, 0);
    EXPECT_EQ(install.read("queldata/gameflow/global77.ape"), "game script");
    ExpectOneFailureBox("CopyFailed.Message",
                        {install.path("queldata/gameflow/global77.ape.quel"),
                         modZEM_Setup_Main::Text("NotFound.Message")});
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

TEST_F(Shell, DeleteIsPermanentAndAsksNothing)
{
    install.write("queldata/gameflow/global77.ape", "x");
    MakeReadOnly(install.path("queldata/gameflow/global77.ape"));
    const std::string ape = game("\\Queldata\\gameflow\\global77.ape");
    // Delete works on the first path; the file goes even though read-only, and nothing is moved
    // elsewhere.
    EXPECT_EQ(modShell::ShellFileOperation(ape, ape, modShell::FO_DELETE), 0);
    EXPECT_FALSE(install.exists("queldata/gameflow/global77.ape"));
    EXPECT_TRUE(boxes.boxes().empty());
    // Nothing went to a trash folder: the folder is empty.
    EXPECT_TRUE(fs::is_empty(install.path("queldata/gameflow")));
}

TEST_F(Shell, DeletingAFolderRemovesLinksNotWhatTheyPointTo)
{
    install.write("keep/kept.txt", "k");
    install.write("queldata/old/a.txt", "a");
    fs::create_directory_symlink(install.path("keep"), install.path("queldata/old/link"));
    fs::create_symlink(install.path("keep/kept.txt"), install.path("queldata/filelink"));
    // A second path may be empty for a delete.
    EXPECT_EQ(modShell::ShellFileOperation(game("\\queldata\\old"), "", modShell::FO_DELETE), 0);
    EXPECT_EQ(modShell::ShellFileOperation(game("\\queldata\\filelink"), "", modShell::FO_DELETE), 0);
    EXPECT_FALSE(fs::exists(install.path("queldata/old")));
    EXPECT_FALSE(IsLink(install.path("queldata/filelink")));
    // The folder went with its directory link inside, and the file link went too, yet the linked
    // file remains.
    EXPECT_EQ(install.read("keep/kept.txt"), "k");
}

TEST_F(Shell, DeletingNothingReportsAndReturnsNonzero)
{
    const std::string ape = game("\\Queldata\\gameflow\\global77.ape");
    EXPECT_NE(modShell::ShellFileOperation(ape, ape, modShell::FO_DELETE), 0);
    // The box shows the folder found on disk ("queldata") followed by the rest of the path as
    // given, with slashes.
    ExpectOneFailureBox("DeleteFailed.Message", {install.path("queldata") + "/gameflow/global77.ape"});
}

TEST_F(Shell, PointerEndsAtDefaultEvenWhenTheCallerSetItBusy)
{
    // The pointer is already busy before the call; whatever the outcome, the operation leaves it
    // off.
    platform::SetBusyPointer(true);
    modShell::ShellFileOperation(game("\\nothing"), game("\\nothing2"), modShell::FO_RENAME);
    ASSERT_FALSE(busy.empty());
    EXPECT_FALSE(busy.back());
}

} // namespace
