/*
 * Checks the text-file registry: RegistryLookup and RegistryKeyPresent read registry editor export
 * text, and RegistryUpdate rewrites it while keeping every other line byte for byte in UTF-8,
 * Windows-1252 or UTF-16 files. RegistryFile then checks RegSetValue, RegQueryValue and
 * RegKeyExists against a real file, redirected into a temporary folder with
 * SetRegistryFileForTests and restored afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/temp_install.h"

using platform::RegData;

namespace {

// The full key path, hive name included, as it appears in export section lines.
const std::string kKey = R"(HKEY_LOCAL_MACHINE\SOFTWARE\Palimor Interactive\Quellmark)";
// The export header line followed by a blank line, both with CRLF.
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Little-endian bytes of a DWORD; for example Dword(0xfffe) gives FE FF 00 00.
std::string Dword(uint32_t v)
{
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// Makes a gtest-legal test name by replacing every non-alphanumeric byte with '_'.
std::string CaseName(std::string n)
{
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// ---- reading the text ----

struct LookupCase {
    const char* name;
    std::string file;
    std::string value;
    // std::nullopt means the lookup must report that there is no value.
    std::optional<RegData> expected;
};

// The section line that opens kKey, with CRLF.
const std::string kSection = "[" + kKey + "]\r\n";

// RegData pairs a Windows registry type number with raw bytes: 4 is DWORD, 1 text, 2 expandable
// text, 3 binary, 7 multi-text, 11 QWORD. A quoted string reads as UTF-8 plus a trailing NUL. In a
// version 5.00 file, hex(1) bytes are UTF-16 converted to UTF-8, keeping only the NULs they
// contain; in a REGEDIT4 file they are taken as single bytes. Malformed entries are skipped, and
// the later of two entries wins.
const LookupCase kLookups[] = {
    {"dword", kHeader + kSection + "\"Swearing Off\"=dword:00000001\r\n", "Swearing Off", RegData{4, Dword(1)}},
    {"dword zero", kHeader + kSection + "\"Swearing Off\"=dword:00000000\r\n", "Swearing Off", RegData{4, Dword(0)}},
    {"dword with few and upper-case digits", kHeader + kSection + "\"n\"=DWORD:FfFe\r\n", "n", RegData{4, Dword(0xfffe)}},
    {"text with its NUL", kHeader + kSection + "\"t\"=\"1\"\r\n", "t", RegData{1, std::string("1\0", 2)}},
    {"escapes", kHeader + kSection + R"("p"="C:\\Games\\\"Q\"")" "\r\n", "p",
     RegData{1, std::string("C:\\Games\\\"Q\"\0", 13)}},
    {"empty text", kHeader + kSection + "\"e\"=\"\"\r\n", "e", RegData{1, std::string(1, '\0')}},
    {"default value", kHeader + kSection + "@=\"dflt\"\r\n", "", RegData{1, std::string("dflt\0", 5)}},
    {"key and value names without regard to case",
     kHeader + R"([hkey_local_machine\software\PALIMOR INTERACTIVE\quellmark])" "\r\n\"SWEARING off\"=dword:00000001\r\n",
     "Swearing Off", RegData{4, Dword(1)}},
    {"text without NUL from UTF-16 bytes", kHeader + kSection + "\"r\"=hex(1):61,00,62,00\r\n", "r",
     RegData{1, "ab"}},
    {"UTF-16 text with NUL inside", kHeader + kSection + "\"r\"=hex(1):61,00,00,00,62,00,00,00\r\n", "r",
     RegData{1, std::string("a\0b\0", 4)}},
    {"multi text", kHeader + kSection + "\"m\"=hex(7):41,00,00,00,00,00\r\n", "m",
     RegData{7, std::string("A\0\0", 3)}},
    {"expandable text", kHeader + kSection + "\"x\"=hex(2):25,00,00,00\r\n", "x", RegData{2, std::string("%\0", 2)}},
    {"binary", kHeader + kSection + "\"b\"=hex:00,ff,10\r\n", "b", RegData{3, std::string("\0\xff\x10", 3)}},
    {"qword", kHeader + kSection + "\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n", "q",
     RegData{11, std::string("\x01\0\0\0\0\0\0\0", 8)}},
    {"continued hex lines", kHeader + kSection + "\"b\"=hex:01,02,\\\r\n  03,04\r\n\"after\"=dword:00000002\r\n", "b",
     RegData{3, "\x01\x02\x03\x04"}},
    {"value after a continued one", kHeader + kSection + "\"b\"=hex:01,02,\\\r\n  03,04\r\n\"after\"=dword:00000002\r\n",
     "after", RegData{4, Dword(2)}},
    {"later entry wins", kHeader + kSection + "\"v\"=dword:00000001\r\n\r\n" + kSection + "\"v\"=\"two\"\r\n", "v",
     RegData{1, std::string("two\0", 4)}},
    {"removal entry hides the value", kHeader + kSection + "\"v\"=dword:00000001\r\n\"v\"=-\r\n", "v", std::nullopt},
    {"LF line ends", "Windows Registry Editor Version 5.00\n\n" + std::string("[") + kKey + "]\n\"v\"=dword:00000003\n", "v",
     RegData{4, Dword(3)}},
    {"UTF-8 byte order mark", "\xEF\xBB\xBF" + kHeader + kSection + "\"v\"=\"\xC3\xA4\"\r\n", "v",
     RegData{1, std::string("\xC3\xA4\0", 3)}},
    {"Windows-1252 file", kHeader + kSection + "\"v\"=\"\xE4\"\r\n", "v", RegData{1, std::string("\xC3\xA4\0", 3)}},
    {"old format: hex text bytes are single-byte", "REGEDIT4\r\n\r\n" + kSection + "\"v\"=hex(1):61,62,00\r\n", "v",
     RegData{1, std::string("ab\0", 3)}},
    {"missing value", kHeader + kSection + "\"other\"=dword:00000001\r\n", "v", std::nullopt},
    {"missing key", kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"v\"=dword:00000001\r\n", "v", std::nullopt},
    {"subkey's value is not the key's", kHeader + "[" + kKey + "\\Sub]\r\n\"v\"=dword:00000001\r\n", "v", std::nullopt},
    {"deleted key section ignored", kHeader + "[-" + kKey + "]\r\n\"v\"=dword:00000001\r\n", "v", std::nullopt},
    {"value before any key ignored", kHeader + "\"v\"=dword:00000001\r\n" + kSection, "v", std::nullopt},
    {"bad dword ignored", kHeader + kSection + "\"v\"=dword:0000000g\r\n", "v", std::nullopt},
    {"too long dword ignored", kHeader + kSection + "\"v\"=dword:000000001\r\n", "v", std::nullopt},
    {"unterminated text ignored", kHeader + kSection + "\"v\"=\"open\r\n", "v", std::nullopt},
    {"garbage around a good value", kHeader + "garbage\r\n[unclosed\r\n" + kSection + "junk=1\r\n\"v\"=dword:00000005\r\n\x01\x02\r\n",
     "v", RegData{4, Dword(5)}},
    {"empty file", "", "v", std::nullopt},
};

class RegistryText : public testing::TestWithParam<LookupCase> {};

TEST_P(RegistryText, ReadsTheValue)
{
    const LookupCase& c = GetParam();
    EXPECT_EQ(platform::RegistryLookup(c.file, kKey, c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryText, testing::ValuesIn(kLookups),
                         [](const auto& row) { return CaseName(row.param.name); });

TEST(RegistryText, ReadsTheEditorsUtf16Export)
{
    // Only used for comparison; the actual input is the UTF-16 bytes built below.
    std::string text = kHeader + kSection + "\"v\"=\"\xC3\xA4x\"\r\n";
    std::string utf16 = "\xFF\xFE";
    // A byte order mark followed by each code point split into its low and high byte. Every
    // character here fits in 16 bits, so this gives valid UTF-16LE.
    for (char32_t c : std::u32string{U"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor "
                                     U"Interactive\\Quellmark]\r\n\"v\"=\"\u00e4x\"\r\n"}) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    EXPECT_EQ(platform::RegistryLookup(utf16, kKey, "v"), (RegData{1, std::string("\xC3\xA4x\0", 4)}));
    // Written back in the same encoding, with the change.
    std::string updated = platform::RegistryUpdate(utf16, kKey, "w", RegData{4, Dword(1)});
    // The rewritten file keeps the UTF-16 byte order mark, and the untouched value still reads the
    // same.
    EXPECT_EQ(updated.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(platform::RegistryLookup(updated, kKey, "v"), (RegData{1, std::string("\xC3\xA4x\0", 4)}));
    EXPECT_EQ(platform::RegistryLookup(updated, kKey, "w"), (RegData{4, Dword(1)}));
}

TEST(RegistryText, KeyPresentWithASubkeyOnly)
{
    const std::string file = kHeader + "[" + kKey + "\\Sub]\r\n";
    // A subkey section implies that its key and all parents exist. A shorter name only counts when
    // it ends at a separator, so "SOFT" is not present.
    EXPECT_TRUE(platform::RegistryKeyPresent(file, kKey));
    EXPECT_TRUE(platform::RegistryKeyPresent(file, "hkey_local_machine\\software"));
    EXPECT_FALSE(platform::RegistryKeyPresent(file, kKey + "\\Other"));
    EXPECT_FALSE(platform::RegistryKeyPresent(file, "HKEY_LOCAL_MACHINE\\SOFT"));
}

// ---- writing the text ----

struct UpdateCase {
    const char* name;
    std::string before;
    std::string value;
    RegData data;
    std::string after;
};

// From the expected outputs: a new file gets the header and a section for each missing parent,
// each followed by a blank line. Text ending in NUL is written as a quoted string with backslash
// escapes, and text without one as hex(1) UTF-16 bytes. Empty type-0 data becomes "hex(0):". A
// missing header is added and LF files stay LF. A last line ending in a bare CR is taken as ending
// there and completed to CRLF.
const UpdateCase kUpdates[] = {
    {"new file with header, the key and its parents", "", "Swearing Off", RegData{4, Dword(1)},
     kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive]\r\n\r\n" +
         kSection + "\"Swearing Off\"=dword:00000001\r\n\r\n"},
    {"replaced in place, every other line kept",
     kHeader + "; a note\r\n" + kSection + "\"A\"=\"x\"\r\nnonsense here\r\n\"swearing off\"=dword:00000001\r\n\"Z\"=dword:0\r\n",
     "Swearing Off", RegData{4, Dword(0)},
     kHeader + "; a note\r\n" + kSection +
         "\"A\"=\"x\"\r\nnonsense here\r\n\"swearing off\"=dword:00000000\r\n\"Z\"=dword:0\r\n"},
    {"appended to its key before the blank line",
     kHeader + kSection + "\"A\"=\"x\"\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n", "B", RegData{1, std::string("y\0", 2)},
     kHeader + kSection + "\"A\"=\"x\"\r\n\"B\"=\"y\"\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n"},
    {"missing parents only", kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n", "v", RegData{4, Dword(2)},
     kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive]\r\n\r\n" +
         kSection + "\"v\"=dword:00000002\r\n\r\n"},
    {"text escaped", kHeader + kSection, "p", RegData{1, std::string("C:\\\"x\"\0", 7)},
     kHeader + kSection + "\"p\"=\"C:\\\\\\\"x\\\"\"\r\n"},
    {"text without its NUL as UTF-16 bytes", kHeader + kSection, "r", RegData{1, "ab"},
     kHeader + kSection + "\"r\"=hex(1):61,00,62,00\r\n"},
    {"empty data", kHeader + kSection, "n", RegData{0, ""}, kHeader + kSection + "\"n\"=hex(0):\r\n"},
    {"file without header gets one", kSection + "\"a\"=dword:00000001\r\n", "a", RegData{4, Dword(3)},
     kHeader + kSection + "\"a\"=dword:00000003\r\n"},
    {"LF file stays LF", "Windows Registry Editor Version 5.00\n\n[HKEY_USERS\\x]\n", "d", RegData{1, std::string(1, '\0')},
     "Windows Registry Editor Version 5.00\n\n[HKEY_USERS\\x]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive]\n\n[" + kKey + "]\n\"d\"=\"\"\n\n"},
    {"removal entry replaced", kHeader + kSection + "\"v\"=-\r\n", "v", RegData{4, Dword(1)},
     kHeader + kSection + "\"v\"=dword:00000001\r\n"},
    {"last line cut after its CR: read as its line end", kHeader + kSection + "\"a\"=dword:00000001\r", "b",
     RegData{4, Dword(3)}, kHeader + kSection + "\"a\"=dword:00000001\r\n\"b\"=dword:00000003\r\n"},
};

class RegistryWrite : public testing::TestWithParam<UpdateCase> {};

TEST_P(RegistryWrite, GivesTheFile)
{
    const UpdateCase& c = GetParam();
    const std::string after = platform::RegistryUpdate(c.before, kKey, c.value, c.data);
    EXPECT_EQ(after, c.after);
    // Besides the exact bytes, reading the output must give back the data that was written.
    EXPECT_EQ(platform::RegistryLookup(after, kKey, c.value), c.data);
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryWrite, testing::ValuesIn(kUpdates),
                         [](const auto& row) { return CaseName(row.param.name); });

TEST(RegistryWrite, LongValuesWrapAndReadBack)
{
    std::string bytes;
    // Writes the 200 byte values 0 to 199 as one binary value, enough to force many continued hex
    // lines.
    for (int i = 0; i < 200; ++i)
        bytes += static_cast<char>(i);
    const RegData data{3, bytes};
    const std::string file = platform::RegistryUpdate("", kKey, "blob", data);
    size_t lines = 0;
    // last is the start of the current line and p its CRLF, so p - last is the line length. The
    // count covers every line of the file, header and parent sections included.
    for (size_t p = file.find("\r\n"), last = 0; p != std::string::npos; last = p + 2, p = file.find("\r\n", last)) {
        EXPECT_LT(p - last, 80u) << file.substr(last, p - last);
        ++lines;
    }
    EXPECT_GT(lines, 10u);
    EXPECT_EQ(platform::RegistryLookup(file, kKey, "blob"), data);
    // A second value after it is still read, and the first survives a change of the second.
    const std::string more = platform::RegistryUpdate(file, kKey, "after", RegData{4, Dword(9)});
    EXPECT_EQ(platform::RegistryLookup(more, kKey, "blob"), data);
    EXPECT_EQ(platform::RegistryLookup(more, kKey, "after"), (RegData{4, Dword(9)}));
}

TEST(RegistryWrite, UnreadableLinesSurviveAWrite)
{
    const std::string messy = "garbage first line\r\n[" + kKey + "]\r\n\"v\"=dword:zz\r\n\x01\xff junk\r\n[-HKEY_USERS\\gone]\r\n";
    // The line "dword:zz" cannot be read, so lines like it stay in the output while the new value
    // is added. The lookup then finds the new value.
    const std::string after = platform::RegistryUpdate(messy, kKey, "v", RegData{4, Dword(1)});
    EXPECT_NE(after.find("garbage first line\r\n"), std::string::npos);
    EXPECT_NE(after.find("\"v\"=dword:zz\r\n"), std::string::npos);
    EXPECT_NE(after.find("[-HKEY_USERS\\gone]"), std::string::npos);
    EXPECT_EQ(platform::RegistryLookup(after, kKey, "v"), (RegData{4, Dword(1)}));
}

// ---- encodings: bytes of lines we do not change stay as they were ----

std::string Utf16(const std::u16string& text)
{
    // A byte order mark followed by each 16-bit unit as its low and then its high byte. Units are
    // copied without checking, which lets the lone-surrogate row build a file that is not valid
    // UTF-16.
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

struct KeptCase {
    const char* name;
    std::string before;
    std::vector<std::string> others; // values that must read the same afterwards
    std::string after;               // after setting "Swearing Off" to dword 1
};

// The same section line as kSection, without its line end, as UTF-16 text.
const std::u16string kU16Section = u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark]";

// Untouched lines keep their bytes even when they cannot be decoded. In the mixed row, the
// unterminated last line gets CRLF and the appended line is left without a line end. The UTF-16
// file cut after an odd byte loses that byte.
const KeptCase kKept[] = {
    {"undefined Windows-1252 byte in another value", kHeader + kSection + "\"a\"=\"\x81x\xE9\"\r\n\"Swearing Off\"=dword:00000000\r\n",
     {"a"}, kHeader + kSection + "\"a\"=\"\x81x\xE9\"\r\n\"Swearing Off\"=dword:00000001\r\n"},
    {"only non-UTF-8 byte in the rewritten value",
     kHeader + kSection + "\"u\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\r\n\"Swearing Off\"=\"\xE9\"\r\n", {"u"},
     kHeader + kSection + "\"u\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\r\n\"Swearing Off\"=dword:00000001\r\n"},
    {"byte order mark and a non-UTF-8 byte", "\xEF\xBB\xBF" + kHeader + kSection + "\"a\"=\"\xE9\"\r\n", {"a"},
     "\xEF\xBB\xBF" + kHeader + kSection + "\"a\"=\"\xE9\"\r\n\"Swearing Off\"=dword:00000001\r\n"},
    {"mixed line ends", "Windows Registry Editor Version 5.00\r\n\n" + kSection + "\"a\"=\"x\"\n\"b\"=dword:00000002",
     {"a", "b"},
     "Windows Registry Editor Version 5.00\r\n\n" + kSection + "\"a\"=\"x\"\n\"b\"=dword:00000002\r\n\"Swearing Off\"=dword:00000001"},
    {"lone surrogate in a UTF-16 file", Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n" + kU16Section + u"\r\n\"a\"=\"\xD800\"\r\n"), {"a"},
     Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n" + kU16Section + u"\r\n\"a\"=\"\xD800\"\r\n\"Swearing Off\"=dword:00000001\r\n")},
    {"UTF-16 file cut after an odd byte", Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n" + kU16Section + u"\r\n\"a\"=\"x\"") + "\xE4", {"a"},
     Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n" + kU16Section + u"\r\n\"a\"=\"x\"\r\n\"Swearing Off\"=dword:00000001")},
};

class RegistryKept : public testing::TestWithParam<KeptCase> {};

TEST_P(RegistryKept, OnlyTheValuesLineChanges)
{
    const KeptCase& c = GetParam();
    const RegData one{4, Dword(1)};
    const std::string after = platform::RegistryUpdate(c.before, kKey, "Swearing Off", one);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(platform::RegistryLookup(after, kKey, "Swearing Off"), one);
    for (const std::string& name : c.others) {
        // Each listed value must be readable before the write; otherwise comparing it afterwards
        // would prove nothing.
        ASSERT_TRUE(platform::RegistryLookup(c.before, kKey, name)) << name;
        EXPECT_EQ(platform::RegistryLookup(after, kKey, name), platform::RegistryLookup(c.before, kKey, name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryKept, testing::ValuesIn(kKept),
                         [](const auto& row) { return CaseName(row.param.name); });

TEST(RegistryText, ByteOrderMarkFileWithABadByteReadsAsText)
{
    // Despite the byte order mark, the byte that is not valid UTF-8 is read as Windows-1252 and
    // returned as UTF-8 text with a NUL.
    EXPECT_EQ(platform::RegistryLookup("\xEF\xBB\xBF" + kHeader + kSection + "\"a\"=\"\xE9\"\r\n", kKey, "a"),
              (RegData{1, std::string("\xC3\xA9\0", 3)}));
}

// ---- the file ----

class RegistryFile : public testing::Test {
protected:
    // tmp is declared before file, so it exists when file's initializer calls tmp.path(). The
    // config folder under it is not created in advance.
    zemtest::TempDir tmp;
    std::string file = tmp.path("config/zem-setup/registry.reg");
    std::string previous;
    // Sends every registry call to the temporary file and keeps the earlier path so that TearDown
    // can restore it.
    void SetUp() override { previous = platform::SetRegistryFileForTests(file); }
    void TearDown() override { platform::SetRegistryFileForTests(previous); }
};

TEST_F(RegistryFile, StandardPlaceIsTheUsersConfigurationFolder)
{
    // An empty path brings back the standard location, which the checks below derive from the
    // environment.
    platform::SetRegistryFileForTests("");
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";

    ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    EXPECT_EQ(platform::RegistryFilePath(), "/x/cfg/zem-setup/registry.reg");
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    // A relative XDG_CONFIG_HOME is ignored and the path falls back to HOME plus ".config". The
    // same happens when the variable is unset.
    EXPECT_EQ(platform::RegistryFilePath(), "/home/someone/.config/zem-setup/registry.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::RegistryFilePath(), "/home/someone/.config/zem-setup/registry.reg");

    // Puts the test process environment back as it was, so later tests see the original values.
    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(RegistryFile, WriteCreatesFolderAndFileAndReadsBack)
{
    const RegData one{4, Dword(1)};
    EXPECT_FALSE(platform::RegQueryValue(platform::HiveLocalMachine, "SOFTWARE\\Palimor Interactive\\Quellmark", "v"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path("config")));
    // The first query and the exists check show that nothing is there yet, so this write has to
    // create both the folders and the file.
    ASSERT_TRUE(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE\\Palimor Interactive\\Quellmark", "v", one));
    // Key path and value name match without regard to case. The parent key counts as existing,
    // while another hive does not.
    EXPECT_EQ(platform::RegQueryValue(platform::HiveLocalMachine, "software\\palimor interactive\\quellmark", "V"), one);
    EXPECT_TRUE(platform::RegKeyExists(platform::HiveLocalMachine, "SOFTWARE\\Palimor Interactive"));
    EXPECT_FALSE(platform::RegKeyExists(platform::HiveCurrentUser, "SOFTWARE"));
    EXPECT_EQ(zemtest::ReadAll(file).rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    // No temporary file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path("config/zem-setup")), {}), 1);
}

TEST_F(RegistryFile, BadHiveOrKeyPathNeitherReadsNorWrites)
{
    const RegData one{4, Dword(1)};
    // Rejected calls: an unknown hive value, a leading separator, an empty component, and a line
    // break in the key path or the value name. None of them creates the file.
    EXPECT_FALSE(platform::RegSetValue(0x12345678, "SOFTWARE", "v", one));
    EXPECT_FALSE(platform::RegSetValue(platform::HiveLocalMachine, "\\SOFTWARE", "v", one));
    EXPECT_FALSE(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE\\\\X", "v", one));
    EXPECT_FALSE(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE\nX", "v", one));
    EXPECT_FALSE(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE", "two\r\nlines", one));
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE", "v", one));
    EXPECT_FALSE(platform::RegQueryValue(0x12345678, "SOFTWARE", "v"));
    // The hive's own values, and a trailing separator, are fine.
    EXPECT_TRUE(platform::RegSetValue(platform::HiveLocalMachine, "", "top", one));
    EXPECT_EQ(platform::RegQueryValue(platform::HiveLocalMachine, "", "top"), one);
    EXPECT_EQ(platform::RegQueryValue(platform::HiveLocalMachine, "SOFTWARE\\", "v"), one);
}

TEST_F(RegistryFile, FileThatCannotBeReadIsNeverOverwritten)
{
    // With a folder where the file should be, reading fails, so the write must fail too and leave
    // the folder in place.
    std::filesystem::create_directories(file); // a folder where the file should be
    EXPECT_FALSE(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE", "v", RegData{4, Dword(1)}));
    EXPECT_FALSE(platform::RegQueryValue(platform::HiveLocalMachine, "SOFTWARE", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(RegistryFile, KeepsTheFilesPermissions)
{
    ASSERT_TRUE(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE", "v", RegData{4, Dword(1)}));
    // The mode set between two writes has to survive the second one, which rewrites the file.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE", "v", RegData{4, Dword(2)}));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
