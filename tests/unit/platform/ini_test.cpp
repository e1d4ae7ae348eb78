#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/ini.h"
#include "support/temp_install.h"

namespace {

struct LookupCase {
    const char* name;
    const char* bytes;
    const char* section;
    const char* key;
    const char* expected;
};

const LookupCase kLookups[] = {
    {"plain value", "[English]\r\nForm.Caption=Quellmark Setup\r\n", "English", "Form.Caption", "Quellmark Setup"},
    {"section and key without regard to case", "[german]\r\nform.caption=Einrichtung\r\n", "German", "Form.Caption",
     "Einrichtung"},
    {"blanks around the value dropped", "[S]\nKey =   spaced value  \n", "S", "Key", "spaced value"},
    {"one pair of quotes removed", "[S]\nKey=\"  quoted  \"\n", "S", "Key", "  quoted  "},
    {"only one pair of quotes removed", "[S]\nKey=\"\"twice\"\"\n", "S", "Key", "\"twice\""},
    {"value after the first equals sign", "[S]\nKey=a=b\n", "S", "Key", "a=b"},
    {"empty value", "[S]\nKey=\n", "S", "Key", ""},
    {"absent key", "[S]\nOther=1\n", "S", "Key", ""},
    {"absent section", "[S]\nKey=1\n", "T", "Key", ""},
    {"key of another section not found", "[A]\nKey=1\n[B]\nX=2\n", "B", "Key", ""},
    {"first section of that name wins", "[S]\nKey=first\n[S]\nKey=second\n", "S", "Key", "first"},
    {"last line without line end", "[S]\nKey=end", "S", "Key", "end"},
    {"indented section line", "  [S]  \nKey=v\n", "S", "Key", "v"},
    {"byte order mark ignored", "\xEF\xBB\xBF[S]\r\nKey=v\r\n", "S", "Key", "v"},
    {"Windows-1252 file decoded", "[German]\r\nK=Gr\xFC\xDF" "e\r\n", "German", "K", "Gr\xC3\xBC\xC3\x9F" "e"},
    {"UTF-8 file kept", "[German]\r\nK=Gr\xC3\xBC\xC3\x9F" "e\r\n", "German", "K", "Gr\xC3\xBC\xC3\x9F" "e"},
};

class IniLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValue)
{
    const LookupCase& c = GetParam();
    EXPECT_EQ(platform::ProfileLookup(c.bytes, c.section, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, IniLookup, testing::ValuesIn(kLookups), [](const auto& p) {
    std::string n = p.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(IniLookup, CutsLongValuesTo1023Characters)
{
    const std::string value(1500, 'x');
    EXPECT_EQ(platform::ProfileLookup("[S]\nK=" + value + "\n", "S", "K"), std::string(1023, 'x'));
    // Characters, not bytes: an umlaut counts once.
    std::string umlauts;
    for (int i = 0; i < 1100; ++i)
        umlauts += "\xC3\xA4";
    EXPECT_EQ(platform::ProfileLookup("[S]\nK=" + umlauts + "\n", "S", "K"), umlauts.substr(0, 2046));
}

struct UpdateCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

const UpdateCase kUpdates[] = {
    {"value replaced in place, other lines byte for byte",
     "; comment\r\n[GUI_Language]\r\nLanguage = English\r\n\r\n[System]\r\nRandom.Clock=1\r\n", "GUI_Language",
     "Language", "German", "; comment\r\n[GUI_Language]\r\nLanguage=German\r\n\r\n[System]\r\nRandom.Clock=1\r\n"},
    {"names matched without regard to case", "[system]\r\nrandom.image=3\r\n", "System", "Random.Image", "0",
     "[system]\r\nrandom.image=0\r\n"},
    {"missing key appended to its section before blank lines", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3",
     "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
    {"missing key in the last section", "[A]\r\nx=1\r\n", "A", "z", "3", "[A]\r\nx=1\r\nz=3\r\n"},
    {"missing key after a last line without line end", "[A]\r\nx=1", "A", "z", "3", "[A]\r\nx=1\r\nz=3\r\n"},
    {"missing section appended at the end", "[A]\r\nx=1\r\n", "System", "Random.Clock", "0",
     "[A]\r\nx=1\r\n[System]\r\nRandom.Clock=0\r\n"},
    {"empty file", "", "S", "K", "v", "[S]\r\nK=v\r\n"},
    {"LF-only file keeps LF", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
    {"only the first matching key changes", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "9", "[A]\r\nk=9\r\nk=2\r\n"},
    {"Windows-1252 file stays Windows-1252", "[G]\r\nT=Gr\xFC\xDF" "e\r\nL=x\r\n", "G", "L", "\xC3\xA4",
     "[G]\r\nT=Gr\xFC\xDF" "e\r\nL=\xE4\r\n"},
};

class IniUpdate : public testing::TestWithParam<UpdateCase> {};

TEST_P(IniUpdate, GivesTheWholeFile)
{
    const UpdateCase& c = GetParam();
    EXPECT_EQ(platform::ProfileUpdate(c.before, c.section, c.key, c.value), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, IniUpdate, testing::ValuesIn(kUpdates), [](const auto& p) {
    std::string n = p.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(IniFile, WriteThenReadBackAndCreateMissingFile)
{
    zemtest::TempDir dir;
    const std::string ini = dir.dir() + "\\ZEM Setup.ini";
    EXPECT_EQ(platform::GetProfileString(ini, "GUI_Language", "Language"), "");
    ASSERT_TRUE(platform::WriteProfileString(ini, "GUI_Language", "Language", "German"));
    EXPECT_EQ(platform::GetProfileString(ini, "GUI_Language", "Language"), "German");
    EXPECT_EQ(zemtest::ReadAll(dir.path("ZEM Setup.ini")), "[GUI_Language]\r\nLanguage=German\r\n");
}

TEST(IniFile, WriteOfTheValueTheFileHoldsLeavesTheFileAlone)
{
    zemtest::TempDir dir;
    const std::string ini = dir.path("a.ini");
    zemtest::WriteAll(ini, "[S]\r\nK=1\r\nL= 0\r\n");
    auto inode = [&] {
        struct stat st{};
        ::stat(ini.c_str(), &st);
        return st.st_ino;
    };
    const auto before = inode();
    ASSERT_TRUE(platform::WriteProfileString(ini, "S", "K", "1"));
    EXPECT_EQ(inode(), before) << "not replaced";
    // Bytes that differ are written, even where the value reads the same.
    ASSERT_TRUE(platform::WriteProfileString(ini, "S", "L", "0"));
    EXPECT_NE(inode(), before);
    EXPECT_EQ(zemtest::ReadAll(ini), "[S]\r\nK=1\r\nL=0\r\n");
}

TEST(IniFile, FailedWriteChangesNothingAndLeavesNoTemporaryFile)
{
    zemtest::TempDir dir;
    const std::string before = "[S]\r\nK=1\r\n" + std::string(4000, ';') + "\r\n";
    zemtest::WriteAll(dir.path("a.ini"), before);
    // The write runs out of space in a child process limited to 1 KiB files.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ::_exit(platform::WriteProfileString(dir.path("a.ini"), "S", "K", "2") ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reports its failure";
    EXPECT_EQ(zemtest::ReadAll(dir.path("a.ini")), before);
    EXPECT_EQ(zemtest::SnapshotTree(dir.dir()).find(".zemtmp"), std::string::npos);
}

TEST(IniFile, KeepsPermissionBitsAndWritesThroughAnOwnLink)
{
    zemtest::TempDir dir;
    zemtest::WriteAll(dir.path("real.ini"), "[S]\r\nK=1\r\n");
    ::chmod(dir.path("real.ini").c_str(), 0640);
    ASSERT_TRUE(platform::WriteProfileString(dir.path("real.ini"), "S", "K", "2"));
    struct stat st{};
    ::stat(dir.path("real.ini").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ASSERT_EQ(::symlink("real.ini", dir.path("link.ini").c_str()), 0);
    ASSERT_TRUE(platform::WriteProfileString(dir.path("link.ini"), "S", "K", "3"));
    EXPECT_EQ(zemtest::ReadAll(dir.path("real.ini")), "[S]\r\nK=3\r\n");
    ::lstat(dir.path("link.ini").c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ::stat(dir.path("real.ini").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(IniEncoding, Cp1252RoundTrip)
{
    const std::string cp1252 = "\x80 \x84 \xE4\xF6\xFC\xDF \x9A";
    const std::string utf8 = platform::Cp1252ToUtf8(cp1252);
    EXPECT_EQ(utf8, "\xE2\x82\xAC \xE2\x80\x9E \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F \xC5\xA1");
    EXPECT_EQ(platform::Utf8ToCp1252(utf8), cp1252);
    EXPECT_EQ(platform::Utf8ToCp1252("\xC4\x8D"), "?"); // a Czech letter Windows-1252 lacks
    EXPECT_TRUE(platform::IsValidUtf8(utf8));
    EXPECT_FALSE(platform::IsValidUtf8(cp1252));
    EXPECT_FALSE(platform::IsValidUtf8("\xC3"));         // cut short
    EXPECT_FALSE(platform::IsValidUtf8("\xC0\xAF"));     // overlong
}

} // namespace
