#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "content/folder_walk.h"
#include "platform/error.h"
#include "platform/ui_hooks.h"
#include "support/as_user.h"
#include "support/temp_install.h"

namespace {

std::string CaseName(std::string n)
{
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// ---- NormalizeFolderPath ----

struct NormalizeCase {
    const char* name;
    const char* input;
    const char* expected;
};

const NormalizeCase kNormalize[] = {
    {"blank code, doubled and trailing backslashes", R"(C:\Game%20Dir\\data\\)", R"(C:\Game Dir\data)"},
    {"network path keeps its leading pair", R"(\\server\share\)", R"(\\server\share)"},
    {"drive root loses its backslash", R"(C:\)", "C:"},
    {"two characters keep a trailing backslash", R"(C\)", R"(C\)"},
    {"two backslashes alone stay", R"(\\)", R"(\\)"},
    {"length tested once: all trailing backslashes go", R"(C:\\\)", "C:"},
    {"three backslashes alone become empty", R"(\\\)", ""},
    {"three in a row become two", R"(a\\\b)", R"(a\\b)"},
    {"four in a row become two in one pass", R"(a\\\\b)", R"(a\\b)"},
    {"three leading become two", R"(\\\server)", R"(\\server)"},
    {"only the exact code is replaced", "a%2x%20", "a%2x "},
    {"two blank codes", "a%20%20b", "a  b"},
    {"blank code before the trailing backslash", R"(a%20\)", "a "},
    {"blank after a backslash is kept", R"(C:\a\ )", R"(C:\a\ )"},
    {"mixed separators of a native folder", R"(/tmp/x\quelger\)", R"(/tmp/x\quelger)"},
    {"forward slashes untouched", "/tmp//x/", "/tmp//x/"},
    {"empty text", "", ""},
};

class Normalize : public testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, GivesTheFolderText)
{
    EXPECT_EQ(modRekursion::NormalizeFolderPath(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Normalize, testing::ValuesIn(kNormalize),
                         [](const auto& row) { return CaseName(row.param.name); });

// ---- LastIndexOfChar ----

struct IndexCase {
    const char* name;
    const char* text;
    const char* ch;
    int expected;
};

const IndexCase kIndex[] = {
    {"last backslash of a path", R"(C:\a\b.txt)", "\\", 5},
    {"no backslash", "readme.txt", "\\", 0},
    {"empty text", "", "\\", 0},
    {"character text longer than one", "abcabc", "bc", 0},
    {"empty character text", "abc", "", 0},
    {"at the end", R"(a\b\)", "\\", 4},
    {"at the start", R"(\a)", "\\", 1},
    {"case-sensitive", "aBc", "b", 0},
    {"last of several", "a.b.c", ".", 4},
};

class LastIndex : public testing::TestWithParam<IndexCase> {};

TEST_P(LastIndex, GivesTheOneBasedPosition)
{
    EXPECT_EQ(modRekursion::LastIndexOfChar(GetParam().text, GetParam().ch), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LastIndex, testing::ValuesIn(kIndex),
                         [](const auto& row) { return CaseName(row.param.name); });

TEST(LastIndexOfChar, CoversTextsUpTo32767CharactersAndRefusesLonger)
{
    std::string text(32766, 'a');
    text += '\\';
    EXPECT_EQ(modRekursion::LastIndexOfChar(text, "\\"), 32767);
    text += 'a';
    EXPECT_THROW(modRekursion::LastIndexOfChar(text, "\\"), zem::Error);
}

// ---- the walk ----

class Walk : public testing::Test {
protected:
    zemtest::TempDir tmp;
    // The tool's style: a native folder with backslash suffixes.
    std::string top = tmp.dir() + "\\top";

    void write(const std::string& rel)
    {
        std::filesystem::path p = tmp.path("top/" + rel);
        std::filesystem::create_directories(p.parent_path());
        zemtest::WriteAll(p.string(), rel);
    }
    void folder(const std::string& rel) { std::filesystem::create_directories(tmp.path("top/" + rel)); }
    void link(const std::string& rel, const std::string& target)
    {
        ASSERT_EQ(::symlink(target.c_str(), tmp.path("top/" + rel).c_str()), 0);
    }
    std::vector<std::string> items(std::initializer_list<const char*> rels) const
    {
        std::vector<std::string> out;
        for (const char* r : rels)
            out.push_back(top + "\\" + r);
        return out;
    }

    // Files and folders in mixed case, hidden entries, a link that would loop
    // back to the top, a link to a file and a dangling link.
    void BuildMixedTree()
    {
        write("b.zem");
        write("A.txt");
        write("c.ZEM");
        write(".hidden.zem");
        write(".git/e.zem");
        write("Beta/b.txt");
        write("Beta/deeper/c.txt");
        write("Beta/deeper/x.zem");
        write("alpha/d.txt");
        write("old.zem/inner.zem"); // a folder whose name matches the pattern
        folder("empty");
        link("Beta/loop", tmp.path("top"));
        link("lnkfile.zem", tmp.path("top/A.txt"));
        link("dangling.zem", tmp.path("top/nowhere"));
        ASSERT_EQ(::mkfifo(tmp.path("top/pipe.zem").c_str(), 0644), 0);
    }
};

TEST_F(Walk, AllFilesDepthFirstInCaseBlindNameOrder)
{
    BuildMixedTree();
    std::vector<std::string> list{"kept"};
    modRekursion::FindFilesRecursive(list, top + "\\", "*.*");
    std::vector<std::string> expected{"kept"};
    for (const std::string& s : items({"A.txt", "b.zem", "c.ZEM", "lnkfile.zem", R"(alpha\d.txt)", R"(Beta\b.txt)",
                                       R"(Beta\deeper\c.txt)", R"(Beta\deeper\x.zem)", R"(old.zem\inner.zem)"}))
        expected.push_back(s);
    EXPECT_EQ(list, expected);
}

TEST_F(Walk, PatternSelectsFilesButEveryFolderIsSearched)
{
    BuildMixedTree();
    std::vector<std::string> list;
    modRekursion::FindFilesRecursive(list, top, "*.zem");
    EXPECT_EQ(list, items({"b.zem", "c.ZEM", "lnkfile.zem", R"(Beta\deeper\x.zem)", R"(old.zem\inner.zem)"}));
}

TEST_F(Walk, CollectTakesOnlyTheFolderItselfAndNoFolders)
{
    BuildMixedTree();
    std::vector<std::string> list;
    modRekursion::CollectFolderFiles(list, top, "*.zem");
    EXPECT_EQ(list, items({"b.zem", "c.ZEM", "lnkfile.zem"}));
}

TEST_F(Walk, ItemsKeepTheCallersSpellingOfTheFolder)
{
    write("Sub/f.txt");
    std::vector<std::string> list;
    const std::string spelled = tmp.dir() + "\\TOP\\\\sub\\";
    modRekursion::FindFilesRecursive(list, spelled, "*.*");
    EXPECT_EQ(list, std::vector<std::string>{tmp.dir() + "\\TOP\\sub\\f.txt"});
}

TEST_F(Walk, PumpsEventsAfterEachSubfolderFoundAndSearched)
{
    write("f1");
    write("A/a1");
    write("B/b1");
    std::vector<std::string> list;
    std::vector<size_t> sizesAtPump;
    auto previous = platform::SetPumpHandler([&] { sizesAtPump.push_back(list.size()); });
    modRekursion::FindFilesRecursive(list, top, "*.*");
    platform::SetPumpHandler(previous);
    // Found A, found B (only f1 so far), then after A's and after B's search.
    EXPECT_EQ(sizesAtPump, (std::vector<size_t>{1, 1, 2, 3}));
}

TEST_F(Walk, MissingFolderAddsNothing)
{
    std::vector<std::string> list;
    modRekursion::FindFilesRecursive(list, tmp.dir() + "\\nothing", "*.*");
    modRekursion::CollectFolderFiles(list, tmp.dir() + "\\nothing", "*.*");
    EXPECT_TRUE(list.empty());
}

TEST_F(Walk, ListingFailureEndsTheSearchWithAnError)
{
    // A name longer than the file system allows: the listing itself fails.
    write("f.txt");
    std::vector<std::string> list;
    EXPECT_THROW(modRekursion::FindFilesRecursive(list, top + "\\" + std::string(300, 'x'), "*.*"), zem::Error);
}

TEST_F(Walk, UnreadableFolderEndsTheSearchWithAnError)
{
    write("locked/f.txt");
    ASSERT_EQ(::chmod(tmp.path("top/locked").c_str(), 0), 0);
    // 0: the walk ended with an error that names the locked folder.
    const auto walk = [&] {
        std::vector<std::string> list;
        try {
            modRekursion::FindFilesRecursive(list, top, "*.*");
            return 1;
        } catch (const zem::Error& e) {
            return e.file().find("locked") != std::string::npos ? 0 : 3;
        } catch (...) {
            return 2;
        }
    };
    // Permissions do not bind the superuser: as root the walk runs as a player
    // who owns the tree, as a player would.
    if (zemtest::RunningAsRoot()) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.dir(), std::filesystem::directory_options::none))
            ASSERT_EQ(::lchown(e.path().c_str(), zemtest::kPlayerId, zemtest::kPlayerId), 0);
        ASSERT_EQ(::chown(tmp.dir().c_str(), zemtest::kPlayerId, zemtest::kPlayerId), 0);
        EXPECT_EQ(zemtest::InChildAs(zemtest::kPlayerId, zemtest::kPlayerId, walk), 0);
    } else {
        EXPECT_EQ(walk(), 0);
    }
    ::chmod(tmp.path("top/locked").c_str(), 0755);
}

// ---- EnsureDirectoryPath ----

TEST(EnsureDirectoryPath, CreatesTheWholeChain)
{
    zemtest::TempDir tmp;
    EXPECT_TRUE(modRekursion::EnsureDirectoryPath("  " + tmp.dir() + "\\a\\b\\c  "));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path("a/b/c")));
    // With a trailing backslash, and through an existing folder spelled in another case.
    EXPECT_TRUE(modRekursion::EnsureDirectoryPath(tmp.dir() + "\\A\\B\\d\\"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path("a/b/d")));
    EXPECT_FALSE(std::filesystem::exists(tmp.path("A")));
    // An existing chain is fine.
    EXPECT_TRUE(modRekursion::EnsureDirectoryPath(tmp.dir() + "\\a\\b"));
}

TEST(EnsureDirectoryPath, FailsWhenAFileIsInTheWay)
{
    zemtest::TempDir tmp;
    zemtest::WriteAll(tmp.path("file"), "x");
    EXPECT_FALSE(modRekursion::EnsureDirectoryPath(tmp.dir() + "\\file\\sub"));
    EXPECT_EQ(zemtest::ReadAll(tmp.path("file")), "x");
}

} // namespace
