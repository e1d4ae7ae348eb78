/*
 * Checks the INI profile helpers at two levels. ProfileLookup, ProfileUpdate and ProfileSection
 * work on bytes in memory and are driven by tables of cases compared byte for byte.
 * GetProfileString, GetProfileSection and WriteProfileString work on real files in a
 * zemtest::TempDir. The file tests use inode numbers and modification times to tell a rewritten
 * file from one left alone. They also check that a failed write keeps the old bytes, that
 * permission bits and symlinks survive, and that reads see every outside change to the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/ini.h"
#include "platform/path.h"
#include "support/temp_install.h"

namespace {

// One lookup row: the raw file bytes, the section and key asked for, and the string the lookup
// must return. An empty expected string stands both for an empty value and for a missing key or
// section, so these rows cannot tell those two apart.
struct LookupCase {
    const char* name;
    const char* bytes;
    const char* section;
    const char* key;
    const char* expected;
};

// FileReadsMatchTheLookupTable also writes each row's bytes to disk, so a row added here is
// checked through the file functions as well.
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

// Holds no state; each test reads all it needs from its LookupCase parameter.
class IniLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValue)
{
    const LookupCase& c = GetParam();
    EXPECT_EQ(platform::ProfileLookup(c.bytes, c.section, c.key), c.expected);
}

// Test names may hold only letters, digits and underscores, so every other character of the row
// name becomes '_'; for example "plain value" becomes "plain_value". The cast to unsigned char
// keeps isalnum defined for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Table, IniLookup, testing::ValuesIn(kLookups), [](const auto& p) {
    std::string n = p.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// The limit counts characters. 1500 'x' are cut to 1023. The second string holds 1100 two-byte
// characters, 2200 bytes in all; 1023 characters of it are 2046 bytes, so the cut falls on a
// character boundary.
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

// One update row: the bytes before, the section, key and value passed to ProfileUpdate, and the
// whole file it must return.
struct UpdateCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// From the expected outputs: a rewritten line loses its original spacing ("Language = English"
// becomes "Language=German"). A new key goes after the last line of its section but before blank
// lines. A new section is appended at the end, using CRLF for an empty file and the file's own
// line end otherwise. In a Windows-1252 file, a value given in UTF-8 is stored as single bytes.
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

// Holds no state; the UpdateCase parameter carries the whole case.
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

// The path is built with a backslash after dir.dir(), while the file is read back through
// dir.path(). The write therefore has to map the backslash onto a real folder. The first read runs
// before the file exists and gives "". The created file uses CRLF line ends.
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
    // stat fills st with the file's inode number. If stat fails, st stays zeroed and the lambda
    // returns 0.
    auto inode = [&] {
        struct stat st{};
        ::stat(ini.c_str(), &st);
        return st.st_ino;
    };
    const auto before = inode();
    // The file already reads K as "1", so the write reports success without replacing the file and
    // the inode stays the same.
    ASSERT_TRUE(platform::WriteProfileString(ini, "S", "K", "1"));
    EXPECT_EQ(inode(), before) << "not replaced";
    // A value that reads differently is written.
    ASSERT_TRUE(platform::WriteProfileString(ini, "S", "L", "1"));
    // "L= 0" reads as "0", so writing "1" is a real change. The file gets a new inode, which shows
    // the write replaces it rather than editing it in place; the rewritten line also loses its
    // blank.
    EXPECT_NE(inode(), before);
    EXPECT_EQ(zemtest::ReadAll(ini), "[S]\r\nK=1\r\nL=1\r\n");
}

TEST(IniFile, FailedWriteChangesNothingAndLeavesNoTemporaryFile)
{
    zemtest::TempDir dir;
    // The file is over 4000 bytes, well past the 1 KiB size limit the child sets, so rewriting it
    // in full cannot succeed.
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
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the writing child died (status " << status << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reports its failure";
    EXPECT_EQ(zemtest::ReadAll(dir.path("a.ini")), before);
    // A temporary file would carry ".zemtmp" in its name, so its absence from the tree snapshot
    // shows nothing was left behind.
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

    // The link target "real.ini" is relative, so it resolves inside the same folder. The write
    // through the link has to change the target, keep the link a link and keep the target's mode.
    ASSERT_EQ(::symlink("real.ini", dir.path("link.ini").c_str()), 0);
    ASSERT_TRUE(platform::WriteProfileString(dir.path("link.ini"), "S", "K", "3"));
    EXPECT_EQ(zemtest::ReadAll(dir.path("real.ini")), "[S]\r\nK=3\r\n");
    ::lstat(dir.path("link.ini").c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ::stat(dir.path("real.ini").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Converts in both directions and checks that the round trip returns the original bytes. A
// character with no Windows-1252 form turns into "?". IsValidUtf8 accepts the converted text and
// rejects raw Windows-1252 bytes, truncated sequences and overlong forms.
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

// Bytes in, bytes out, and what every key reads before and after: a write
// changes its own line only, and no other key reads differently afterwards.
struct EncodingCase {
    const char* name;
    std::string before;
    const char* key; // in section S
    const char* value;
    std::string after;
};

// In these rows, a file with a byte that is not valid UTF-8 is treated as Windows-1252, while a
// byte order mark marks it as UTF-8. A new UTF-8 value is stored as single bytes when the file is
// Windows-1252 and the result would not read as UTF-8. Otherwise it is kept as UTF-8, and the
// key's own spelling is converted to match as well.
const EncodingCase kEncodingCases[] = {
    {"Windows-1252 line rewritten, UTF-8 text of another key reads the same",
     "[S]\r\nA=Gr\xC3\xBC\xC3\x9F" "e\r\nB=caf\xE9\r\n", "B", "cafe",
     "[S]\r\nA=Gr\xC3\xBC\xC3\x9F" "e\r\nB=cafe\r\n"},
    {"Windows-1252 file stays Windows-1252 for new text", "[S]\r\nA=x\r\nB=caf\xE9\r\n", "A", "\xC3\xA9t\xC3\xA9",
     "[S]\r\nA=\xE9t\xE9\r\nB=caf\xE9\r\n"},
    {"byte order mark and a non-UTF-8 byte keep the first section",
     "\xEF\xBB\xBF[S]\r\nA=1\r\nB=\xE9\r\n", "A", "2", "\xEF\xBB\xBF[S]\r\nA=2\r\nB=\xE9\r\n"},
    {"byte order mark file gets UTF-8 text", "\xEF\xBB\xBF[S]\r\nA=1\r\nB=\xE9\r\n", "A", "\xC3\xA4",
     "\xEF\xBB\xBF[S]\r\nA=\xC3\xA4\r\nB=\xE9\r\n"},
    {"undefined Windows-1252 byte written back as itself", "[S]\r\nA=\x81\xE9\r\nB=1\r\n", "B", "\xC2\x81",
     "[S]\r\nA=\x81\xE9\r\nB=\x81\r\n"},
    {"text Windows-1252 lacks goes in as UTF-8 instead of question marks", "[S]\r\nA=\xE9\r\nB=1\r\n", "B",
     "\xC4\x8D", "[S]\r\nA=\xE9\r\nB=\xC4\x8D\r\n"},
    {"Windows-1252 bytes that would read as UTF-8 go in as UTF-8", "[S]\r\nA=\xE9\r\nB=1\r\n", "B",
     "\xC3\x83\xC2\xA9", "[S]\r\nA=\xE9\r\nB=\xC3\x83\xC2\xA9\r\n"},
    {"key spelt in UTF-8 keeps reading in a Windows-1252 file", "[S]\r\nGr\xC3\xB6\xC3\x9F" "e=1\r\nB=\xE9\r\n",
     "Gr\xC3\xB6\xC3\x9F" "e", "\xC3\xA9", "[S]\r\nGr\xF6\xDF" "e=\xE9\r\nB=\xE9\r\n"},
};

class IniEncodingKept : public testing::TestWithParam<EncodingCase> {};

TEST_P(IniEncodingKept, ChangesOnlyItsLine)
{
    const EncodingCase& c = GetParam();
    // The update must give exactly the expected bytes, and reading the written key back must
    // return the value that was passed in.
    const std::string out = platform::ProfileUpdate(c.before, "S", c.key, c.value);
    EXPECT_EQ(out, c.after);
    EXPECT_EQ(platform::ProfileLookup(out, "S", c.key), c.value);
    // ProfileSection of the input lists every key of S with its value. The assertion that it is
    // not empty keeps the loop below from passing without checking anything.
    const auto before = platform::ProfileSection(c.before, "S");
    ASSERT_FALSE(before.empty()) << "the section must be found before the write";
    for (const auto& [key, value] : before) {
        // Every key other than the one written must read the same before and after. The
        // case-insensitive compare skips the written key even when it is spelt in another letter
        // case.
        if (!platform::EqualsNoCase(key, c.key)) {
            EXPECT_EQ(platform::ProfileLookup(out, "S", key), value) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IniEncodingKept, testing::ValuesIn(kEncodingCases), [](const auto& p) {
    std::string n = p.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// Requested names count without surrounding blanks, on write and on read;
// a value the file holds already changes nothing.
const UpdateCase kNameAndNoopCases[] = {
    {"section name trimmed", "[Section]\r\nKey=1\r\n", " Section ", "Key", "2", "[Section]\r\nKey=2\r\n"},
    {"key name trimmed", "[Section]\r\nKey=1\r\n", "Section", "\tKey  ", "2", "[Section]\r\nKey=2\r\n"},
    {"new section and key written trimmed", "[A]\r\nx=1\r\n", "  B ", " y ", "2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
    {"equal value leaves the spaced line", "[S]\r\na = 1\r\n", "S", "a", "1", "[S]\r\na = 1\r\n"},
    {"equal value leaves the quoted line", "[S]\r\na=\"1\"\r\n", "S", "a", "1", "[S]\r\na=\"1\"\r\n"},
    {"equal value leaves a last line without line end", "[S]\r\na=1", "S", "a", "1", "[S]\r\na=1"},
    {"equal value in another letter case of the key", "[s]\r\nA = v\r\n", "S", "a", "v", "[s]\r\nA = v\r\n"},
    {"line break in the value refused", "[S]\r\na=1\r\n", "S", "a", "2\r\n[Evil]", "[S]\r\na=1\r\n"},
    {"equals sign in the key refused", "[S]\r\na=1\r\n", "S", "a=b", "2", "[S]\r\na=1\r\n"},
    {"section line as key refused", "[S]\r\na=1\r\n", "S", "[T]x", "2", "[S]\r\na=1\r\n"},
    {"bracket in the section refused", "[S]\r\na=1\r\n", "S]x", "a", "2", "[S]\r\na=1\r\n"},
};

// Reuses UpdateCase for the trimming and refusal rows. A refused update gives back the input
// unchanged: a key with '=' or starting with '[', a section with ']', or a value with a line
// break.
class IniNamesAndNoop : public testing::TestWithParam<UpdateCase> {};

TEST_P(IniNamesAndNoop, GivesTheWholeFile)
{
    const UpdateCase& c = GetParam();
    EXPECT_EQ(platform::ProfileUpdate(c.before, c.section, c.key, c.value), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, IniNamesAndNoop, testing::ValuesIn(kNameAndNoopCases), [](const auto& p) {
    std::string n = p.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(IniLookup, RequestedNamesTrimmed)
{
    // Blanks and tabs around the requested section and key names are dropped before matching, in
    // both ProfileLookup and ProfileSection.
    EXPECT_EQ(platform::ProfileLookup("[Section]\r\nKey=v\r\n", " Section ", "  Key\t"), "v");
    EXPECT_EQ(platform::ProfileSection("[Section]\r\nKey=v\r\n", "\tSection ").size(), 1u);
}

TEST(IniFile, EqualValueWritesNothingAndUnwritableNamesAreRefused)
{
    zemtest::TempDir dir;
    const std::string path = dir.path("a.ini");
    const std::string bytes = "[S]\r\na = 1\r\n";
    zemtest::WriteAll(path, bytes);
    // Setting the times to 1000000000 seconds means any rewrite would move the modification time
    // to the present, which the check further down would see.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const ino_t inode = st.st_ino;

    // Both calls count as writing the value the file already holds, the second one even with
    // padded names and value. Both return true and leave the file untouched.
    EXPECT_TRUE(platform::WriteProfileString(path, "S", "A", "1"));
    EXPECT_TRUE(platform::WriteProfileString(path, " S ", "a ", " 1"));
    // A value with a line break is refused with false, and the file stays as it was.
    EXPECT_FALSE(platform::WriteProfileString(path, "S", "a", "2\n[T]"));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_ino, inode) << "the file was replaced";
    EXPECT_EQ(zemtest::ReadAll(path), bytes);

    // A real change rewrites the line without the blanks of "a = 1".
    EXPECT_TRUE(platform::WriteProfileString(path, "S", "a", "2"));
    EXPECT_EQ(zemtest::ReadAll(path), "[S]\r\na=2\r\n");
}

// Reading the file answers as the text-level look-up does, for every case of
// the table, read after read (later reads may come from the parsed file).
TEST(IniFile, FileReadsMatchTheLookupTable)
{
    zemtest::TempDir dir;
    int n = 0;
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(c.name);
        // Each row gets its own file name (f0.ini, f1.ini and so on), so a parse kept from an
        // earlier row cannot answer for this one.
        const std::string path = dir.path("f" + std::to_string(n++) + ".ini");
        zemtest::WriteAll(path, c.bytes);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(platform::GetProfileString(path, c.section, c.key), c.expected);
            EXPECT_EQ(platform::GetProfileSection(path, c.section), platform::ProfileSection(c.bytes, c.section));
        }
    }
    // A missing file and a folder both read as an empty string and an empty section.
    EXPECT_EQ(platform::GetProfileString(dir.path("missing.ini"), "S", "Key"), "");
    EXPECT_TRUE(platform::GetProfileSection(dir.path("missing.ini"), "S").empty());
    EXPECT_EQ(platform::GetProfileString(dir.dir(), "S", "Key"), "") << "a folder reads as nothing";
}

// Every change of the file shows in the next read: one of the same size
// written in place, a replaced file, our own write, a removed file; the name
// goes without regard to case.
TEST(IniFile, ReadsFollowEveryChangeOfTheFile)
{
    zemtest::TempDir dir;
    const std::string path = dir.path("Zem.ini");
    // The requested name differs in letter case from the file on disk, so every read below must
    // resolve it.
    const std::string asked = dir.path("ZEM.INI");
    zemtest::WriteAll(path, "[S]\r\nK=1\r\n");
    EXPECT_EQ(platform::GetProfileString(asked, "S", "K"), "1");
    {
        // In place, same size, same modification time put back.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        struct stat st{};
        ASSERT_EQ(::fstat(fd, &st), 0);
        // "[S]\r\n" is 5 bytes and "K=" is 2 more, so offset 7 is the value byte: it changes from
        // '1' to '2'. The file keeps its size.
        ASSERT_EQ(::pwrite(fd, "2", 1, 7), 1);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        // Putting back the original access and modification times leaves neither size nor time
        // changed. The next read must still return "2".
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    EXPECT_EQ(platform::GetProfileString(asked, "S", "K"), "2");
    // The section name is also matched without regard to case.
    EXPECT_EQ(platform::GetProfileSection(asked, "s").size(), 1u);
    ASSERT_TRUE(platform::WriteProfileString(asked, "S", "K", "3"));
    EXPECT_EQ(platform::GetProfileString(asked, "S", "K"), "3");
    zemtest::WriteAll(path + ".new", "[S]\r\nK=4\r\n");
    // rename puts a different file in place under the same name.
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    EXPECT_EQ(platform::GetProfileString(asked, "S", "K"), "4");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // Once the file is removed, the read returns "" instead of an earlier answer.
    EXPECT_EQ(platform::GetProfileString(asked, "S", "K"), "");
}

} // namespace
