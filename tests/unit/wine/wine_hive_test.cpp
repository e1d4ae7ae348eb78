#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/reg_syntax.h"
#include "wine/wine_hive.h"

namespace {

namespace hive = wine::hive;
using platform::RegData;

const std::string kHead = "WINE REGISTRY Version 2\n"
                          ";; All keys relative to \\\\Machine\n"
                          "\n"
                          "#arch=win64\n"
                          "\n";
// A key before and after ours, a hex value wrapped over lines, our key with
// another value, the 32-bit view's node.
const std::string kBody = "[Software\\\\Alpha] 1797123748\n"
                          "#time=1dd8a9d9f6dfe9c\n"
                          "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\n"
                          "  18,19\n"
                          "\n"
                          "[Software\\\\Palimor Interactive\\\\Quellmark] 1797123750\n"
                          "#time=1dd8a9d9f6e0000\n"
                          "\"Install Path\"=\"C:\\\\Games\\\\Q\"\n"
                          "\"swearing off\"=dword:00000000\n"
                          "\n"
                          "[Software\\\\Wow6432Node\\\\Classes] 1797123740\n"
                          "#time=1dd8a9d9e4b6eb4\n"
                          "#link\n"
                          "\n"
                          "[Software\\\\Zeta] 1797123751\n"
                          "#time=1dd8a9d9f6e1111\n"
                          "@=\"default\"\n";

RegData Dword(uint32_t v) { return RegData{platform::RegDword, platform::regsyntax::DwordBytes(v)}; }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

struct EditCase {
    const char* name;
    std::string file;
    const char* key;
    const char* value;
    uint32_t number;
    std::vector<std::string> removed; // lines of the file that go
    std::vector<std::string> added;   // lines that come, in order
    size_t addedAt;                   // line index of the first added line in the result
};

const EditCase kEdits[] = {
    {"ValueChangedInPlaceKeepsItsSpelling", kHead + kBody, "software\\PALIMOR INTERACTIVE\\Quellmark",
     "Swearing Off", 1, {"\"swearing off\"=dword:00000000"}, {"\"swearing off\"=dword:00000001"}, 13},
    {"ValueAddedAfterTheLastValueOfItsKey", kHead + kBody, "Software\\Palimor Interactive\\Quellmark", "Volume", 42,
     {}, {"\"Volume\"=dword:0000002a"}, 14},
    {"ValueAddedToAKeyWithoutValues", kHead + kBody, "Software\\Wow6432Node\\Classes", "Swearing Off", 1, {},
     {"\"Swearing Off\"=dword:00000001"}, 18},
    {"WrappedHexValueReplacedWithAllItsLines", kHead + kBody, "Software\\Alpha", "Blob", 7,
     {"\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\", "  18,19"},
     {"\"Blob\"=dword:00000007"}, 7},
    {"KeyAppendedWithItsTimeStamps", kHead + kBody, "Software\\Palimor Interactive\\Quellmark\\Sub", "Swearing Off", 1,
     {},
     {"", "[Software\\\\Palimor Interactive\\\\Quellmark\\\\Sub] 1797200000", "#time=1dd8b4f2925c000",
      "\"Swearing Off\"=dword:00000001"},
     22},
    {"ThirtyTwoBitViewOfASixtyFourBitPrefix", kHead + kBody, "SOFTWARE\\Wow6432Node\\Palimor Interactive\\Quellmark",
     "Swearing Off", 1, {},
     {"", "[SOFTWARE\\\\Wow6432Node\\\\Palimor Interactive\\\\Quellmark] 1797200000", "#time=1dd8b4f2925c000",
      "\"Swearing Off\"=dword:00000001"},
     22},
    {"KeyAppendedToAFileWithoutFinalLineEnd", kHead + "[Software\\\\A] 1\n#time=1\n\"x\"=dword:00000001",
     "Software\\B", "y", 2, {}, {"", "[Software\\\\B] 1797200000", "#time=1dd8b4f2925c000", "\"y\"=dword:00000002"},
     8},
    // A file cut between the "\r" and the "\n" of its header's line end.
    {"KeyAppendedToAHeaderCutBeforeItsLineFeed", "WINE REGISTRY Version 2\r", "Software\\B", "y", 2, {},
     {"\r", "[Software\\\\B] 1797200000\r", "#time=1dd8b4f2925c000\r", "\"y\"=dword:00000002\r"}, 1},
};

class HiveEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(HiveEdit, ChangesOnlyTheValuesLinesAndReadsBack)
{
    const EditCase& c = GetParam();
    hive::Edit edit = hive::SetValue(c.file, c.key, c.value, Dword(c.number), 1797200000);
    ASSERT_TRUE(edit.ok) << edit.error;

    // Every other line byte for byte: the result is the file with the
    // removed lines taken out and the added ones put in at their place.
    std::vector<std::string> expected = Lines(c.file);
    size_t at = c.addedAt;
    ASSERT_LE(at + c.removed.size(), expected.size());
    if (!c.removed.empty()) {
        ASSERT_EQ(std::vector<std::string>(expected.begin() + static_cast<long>(at),
                                           expected.begin() + static_cast<long>(at + c.removed.size())),
                  c.removed);
        expected.erase(expected.begin() + static_cast<long>(at), expected.begin() + static_cast<long>(at + c.removed.size()));
    }
    expected.insert(expected.begin() + static_cast<long>(at), c.added.begin(), c.added.end());
    EXPECT_EQ(Lines(edit.bytes), expected);
    EXPECT_EQ(edit.bytes.back(), '\n');

    auto back = hive::Lookup(edit.bytes, c.key, c.value);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Dword(c.number));
    // Setting the same again changes nothing further.
    hive::Edit again = hive::SetValue(edit.bytes, c.key, c.value, Dword(c.number), 1797300000);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.bytes, edit.bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, HiveEdit, ::testing::ValuesIn(kEdits),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HiveEdit, AKeyLineCutBeforeItsLineFeedGetsOnlyTheLineFeed)
{
    // The file's last line is the key's, ended by "\r" alone; the new value
    // follows on its own line, the file still without a final line end.
    const std::string file = "WINE REGISTRY Version 2\r\n\r\n[Software\\\\A] 1\r";
    hive::Edit edit = hive::SetValue(file, "Software\\A", "y", Dword(2), 1797200000);
    ASSERT_TRUE(edit.ok) << edit.error;
    EXPECT_EQ(edit.bytes, file + "\n\"y\"=dword:00000002");
    EXPECT_EQ(hive::Lookup(edit.bytes, "Software\\A", "y"), Dword(2));
}

TEST(HiveEdit, AFileWithoutWinesHeaderIsRefusedUntouched)
{
    for (const std::string& file :
         {std::string(), "Windows Registry Editor Version 5.00\r\n\r\n" + kBody, "WINE REGISTRY Version 1\n" + kBody,
          " WINE REGISTRY Version 2\n" + kBody, std::string("\x89PNG\r\n\x1a\n", 8)}) {
        hive::Edit edit = hive::SetValue(file, "Software\\Palimor Interactive\\Quellmark", "Swearing Off", Dword(1), 0);
        EXPECT_FALSE(edit.ok) << file.substr(0, 30);
        EXPECT_NE(edit.error.find("WINE REGISTRY Version 2"), std::string::npos) << edit.error;
        EXPECT_TRUE(edit.bytes.empty());
    }
}

TEST(HiveEdit, TextsAndNamesUseWinesEscapes)
{
    const std::string file = kHead;
    hive::Edit edit = hive::SetValue(file, "Software\\K[1]", "Na\"me\\", RegData{platform::RegSz, "C:\\Spiel \xc3\xa9t\xc3\xa9\n" + std::string(1, '\0')}, 5);
    ASSERT_TRUE(edit.ok);
    EXPECT_EQ(edit.bytes, kHead + "\n[Software\\\\K\\[1\\]] 5\n#time=19db1ded8397080\n"
                                  "\"Na\\\"me\\\\\"=\"C:\\\\Spiel \\x00e9t\\x00e9\\x000a\"\n");
    auto back = hive::Lookup(edit.bytes, "software\\k[1]", "na\"ME\\");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, platform::RegSz);
    EXPECT_EQ(back->data, "C:\\Spiel \xc3\xa9t\xc3\xa9\n" + std::string(1, '\0'));
}

TEST(HiveRead, ArchAndValuesAsWineWritesThem)
{
    const std::string file = kHead + kBody;
    EXPECT_EQ(hive::Arch(file), "win64");
    EXPECT_EQ(hive::Arch("WINE REGISTRY Version 2\n\n[Software] 1\n#arch=win32\n"), "");
    auto path = hive::Lookup(file, "Software\\Palimor Interactive\\Quellmark", "install path");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->data, std::string("C:\\Games\\Q") + '\0');
    auto blob = hive::Lookup(file, "Software\\Alpha", "Blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->type, platform::RegBinary);
    EXPECT_EQ(blob->data.size(), 26u);
    EXPECT_FALSE(hive::Lookup(file, "Software\\Palimor Interactive", "Swearing Off"));
    EXPECT_FALSE(hive::Lookup(file, "Software\\Wow6432Node\\Palimor Interactive\\Quellmark", "Swearing Off"));
}

} // namespace

namespace {

const char* const kGame = "Software\\Palimor Interactive\\Quellmark";
const std::string kGameLine = "[Software\\\\Palimor Interactive\\\\Quellmark] 1797123750\n";

// Files as Wine reads them: which key a value line belongs to.
struct ReadCase {
    const char* name;
    std::string body; // after the header
    const char* key;
    const char* value;
    std::optional<RegData> expected;
};

const ReadCase kReadCases[] = {
    {"a key line indented with blanks opens its key", kGameLine + "\"A\"=dword:00000002\n  [Software\\\\Other] 1\n\"Swearing Off\"=dword:00000001\n",
     kGame, "Swearing Off", std::nullopt},
    {"... and the value is that key's", kGameLine + "  [Software\\\\Other] 1\n\"Swearing Off\"=dword:00000001\n",
     "Software\\Other", "Swearing Off", Dword(1)},
    {"a key line indented with a tab opens its key", kGameLine + "\t[Software\\\\Other] 1\n\"Swearing Off\"=dword:00000001\n",
     kGame, "Swearing Off", std::nullopt},
    {"a key line after a vertical tab, form feed or CR (as Wine 8 reads it)",
     kGameLine + "\v[Software\\\\V] 1\n\f[Software\\\\F] 1\n\r[Software\\\\R] 1\n\"Swearing Off\"=dword:00000001\n",
     kGame, "Swearing Off", std::nullopt},
    {"a string value ending in a backslash does not go on", kGameLine + "\"s\"=\"abc\"\\\n\"Swearing Off\"=dword:00000001\n",
     kGame, "Swearing Off", Dword(1)},
    {"indented value lines belong to the key", kGameLine + " \t\"Swearing Off\"=dword:00000001\n", kGame,
     "Swearing Off", Dword(1)},
    {"an indented default value", kGameLine + "  @=\"d\"\n", kGame, "", RegData{platform::RegSz, std::string("d") + '\0'}},
    {"the last of two, the second indented", kGameLine + "\"Swearing Off\"=dword:00000000\n  \"swearing off\"=dword:00000001\n",
     kGame, "Swearing Off", Dword(1)},
    {"a wrapped hex value's next line is data, even when it looks like a key",
     "[Software\\\\A] 1\n\"x\"=hex:01,02,\\\n  " + kGameLine + "\"Swearing Off\"=dword:00000001\n", kGame, "Swearing Off",
     std::nullopt},
    {"... so the value after it stays in the key before", "[Software\\\\A] 1\n\"x\"=hex:01,02,\\\n  " + kGameLine + "\"Swearing Off\"=dword:00000001\n",
     "Software\\A", "Swearing Off", Dword(1)},
    {"an indented wrapped value of our key", kGameLine + "  \"Blob\"=hex:01,02,\\\n\t03\n", kGame, "Blob",
     RegData{platform::RegBinary, std::string("\x01\x02\x03", 3)}},
    {"values after a key line Wine cannot read belong to no key", kGameLine + "\"A\"=dword:00000002\n[Software\\\\\\\\X] 1\n\"Swearing Off\"=dword:00000001\n",
     kGame, "Swearing Off", std::nullopt},
    {"a key spelled with escapes", "[Software\\\\Palimor Interactive\\\\Quell\\x006dark] 1\n\"Swearing Off\"=dword:00000001\n",
     kGame, "Swearing Off", Dword(1)},
    {"a key line without its closing bracket opens nothing", kGameLine + "[Software\\\\Other 1\n\"Swearing Off\"=dword:00000001\n",
     kGame, "Swearing Off", std::nullopt},
    {"a longer key is another key", "[Software\\\\Palimor Interactive\\\\Quellmark2] 1\n\"Swearing Off\"=dword:00000001\n",
     kGame, "Swearing Off", std::nullopt},
    {"CR LF line ends", "[Software\\\\Palimor Interactive\\\\Quellmark] 1\r\n  \"Swearing Off\"=dword:00000001\r\n", kGame,
     "Swearing Off", Dword(1)},
};

class HiveReadAsWine : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HiveReadAsWine, OnePassAndFullParseAgree)
{
    const ReadCase& c = GetParam();
    const std::string file = kHead + c.body;
    EXPECT_EQ(hive::LookupParsed(file, c.key, c.value), c.expected);
    EXPECT_EQ(hive::Lookup(file, c.key, c.value), c.expected);
    // Fed a few bytes at a time, as from disk.
    for (size_t piece : {1u, 3u, 64u}) {
        hive::Scanner scan(c.key, c.value);
        for (size_t at = 0; at < file.size(); at += piece)
            scan.Feed(std::string_view(file).substr(at, piece));
        EXPECT_EQ(scan.Finish(), c.expected) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HiveReadAsWine, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n + "_" + std::to_string(info.index);
                         });

TEST(HiveEdit, WritesTheKeyWineReadsNotTheOneAfterAnIndentedKeyLine)
{
    // The game's key, then another key on an indented line holding a value of
    // the same name: Wine gives that value to the other key.
    const std::string file = kHead + kGameLine + "\"Install Path\"=\"C:\\\\Q\"\n  [Software\\\\Other] 1\n"
                                                 "\"Swearing Off\"=dword:00000000\n";
    hive::Edit edit = hive::SetValue(file, kGame, "Swearing Off", Dword(1), 5);
    ASSERT_TRUE(edit.ok) << edit.error;
    EXPECT_EQ(hive::Lookup(edit.bytes, kGame, "Swearing Off"), Dword(1));
    EXPECT_EQ(hive::Lookup(edit.bytes, "Software\\Other", "Swearing Off"), Dword(0));
    EXPECT_EQ(edit.bytes, kHead + kGameLine + "\"Install Path\"=\"C:\\\\Q\"\n\"Swearing Off\"=dword:00000001\n"
                                              "  [Software\\\\Other] 1\n\"Swearing Off\"=dword:00000000\n");
}

TEST(HiveEdit, AValueInsertedAfterAWrappedValueEndingInABlankLineStaysAValue)
{
    // The blank line is the wrapped value's last line to Wine: a line put
    // before it would be read as hex data.
    const std::string file = kHead + kGameLine + "\"Blob\"=hex:01,02,\\\n\n";
    hive::Edit edit = hive::SetValue(file, kGame, "Swearing Off", Dword(1), 5);
    ASSERT_TRUE(edit.ok) << edit.error;
    EXPECT_EQ(hive::Lookup(edit.bytes, kGame, "Swearing Off"), Dword(1));
    EXPECT_EQ(hive::Lookup(edit.bytes, kGame, "Blob"), (RegData{platform::RegBinary, std::string("\x01\x02", 2)}));
}

} // namespace

namespace {

TEST(HiveEdit, AFileCutInsideAWrappedValueIsNotAddedTo)
{
    // Wine drops the cut value; a line added after it would become its data.
    const std::string cut = kHead + "[Software\\\\A] 1\n\t\"x\"=hex:01,02,\\";
    hive::Edit edit = hive::SetValue(cut, kGame, "Swearing Off", Dword(1), 5);
    EXPECT_FALSE(edit.ok);
    EXPECT_NE(edit.error.find("wrapped value"), std::string::npos) << edit.error;
    EXPECT_TRUE(edit.bytes.empty());
    // A value replaced where it stands adds nothing after the cut.
    const std::string ours = kHead + kGameLine + "\"Swearing Off\"=dword:00000000\n[Software\\\\A] 1\n\"x\"=hex:01,\\";
    edit = hive::SetValue(ours, kGame, "Swearing Off", Dword(1), 5);
    ASSERT_TRUE(edit.ok) << edit.error;
    EXPECT_EQ(hive::Lookup(edit.bytes, kGame, "Swearing Off"), Dword(1));
    EXPECT_EQ(hive::Lookup(edit.bytes, "Software\\A", "x"), hive::Lookup(ours, "Software\\A", "x"));
}

} // namespace
