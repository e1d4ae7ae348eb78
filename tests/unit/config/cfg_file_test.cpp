/*
 * Checks how settings lines are found and rewritten in raw cfg bytes, first on strings and then
 * through real files in a temporary folder. Two table-driven suites feed CfgLookup and CfgRewrite
 * a byte buffer, a key and the Plain or Quoted mode. The rewrite suite also reads each written
 * value back with CfgLookup. Further tests cover bad-line errors, very large inputs,
 * FormatDecimal's one-decimal rounding, and ReadCfgSetting and WriteCfgSetting on disk. On disk, a
 * write must keep the permission bits, and a refused write must leave the folder exactly as it
 * was.
 */
#include "config/cfg_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/error.h"
#include "support/temp_install.h"

using namespace modZEM_Setup_Main;

namespace {

// Names for the last bool argument of the lookup and rewrite calls. Plain takes what follows the
// first space after the key, so "set debug  1 // on" gives " 1 // on". Quoted takes everything
// after the first quote except the line's last character.
constexpr bool Plain = true;
constexpr bool Quoted = false;

// One lookup row: name becomes the test's name, bytes is the whole file content, and expected is
// the exact text CfgLookup must return.
struct LookupCase {
    const char* name;
    std::string bytes;
    const char* key;
    bool plain;
    std::string expected;
};

// A line matches when it starts with the key byte for byte, so "set u_gl_modes" answers for "set
// u_gl_mode", while "Set" or a leading blank do not. The first match wins, and no match gives
// empty text. CR, LF and CRLF each end a line. The comma rule goes by position: "1,3" reads as
// "1.3", but "12,5" reads as "1.,5", its second character turned into a point.
const LookupCase kLookupCases[] = {
    {"quoted_value", "set gl_driver \"opengl32\"\r\n", "set gl_driver", Quoted, "opengl32"},
    {"plain_value", "set debug 0\r\n", "set debug", Plain, "0"},
    {"missing_key_gives_empty", "set gl_driver \"opengl32\"\r\n", "set u_gl_mode", Quoted, ""},
    {"empty_file", "", "set debug", Plain, ""},
    {"first_of_two_lines_wins", "set u_gl_mode \"3\"\r\nset u_gl_mode \"5\"\r\n", "set u_gl_mode", Quoted, "3"},
    {"capital_S_does_not_match", "Set gl_driver \"metagl\"\r\n", "set gl_driver", Quoted, ""},
    {"leading_blank_does_not_match", " set gl_driver \"metagl\"\r\n", "set gl_driver", Quoted, ""},
    {"longer_name_matches_prefix", "set u_gl_modes \"7\"\r\nset u_gl_mode \"3\"\r\n", "set u_gl_mode", Quoted, "7"},
    {"other_lines_skipped", "// c\r\n\r\nbind x \"y\"\r\nset u_gl_gamma \"1.3\"\r\n", "set u_gl_gamma", Quoted,
     "1.3"},
    {"decimal_comma_read_as_point", "set u_gl_gamma \"1,3\"\r\n", "set u_gl_gamma", Quoted, "1.3"},
    {"comma_rule_is_positional", "set u_gl_gamma \"12,5\"\r\n", "set u_gl_gamma", Quoted, "1.,5"},
    {"single_comma_kept", "set u_gl_gamma \",\"\r\n", "set u_gl_gamma", Quoted, ","},
    {"quoted_drops_last_character_not_closing_quote", "set gl_driver \"opengl32\" // renderer\r\n",
     "set gl_driver", Quoted, "opengl32\" // rendere"},
    {"quote_as_last_character_gives_empty", "set gl_driver \"\r\n", "set gl_driver", Quoted, ""},
    {"blanks_before_quote_ignored", "set gl_driver\t  \"metagl\"\r\n", "set gl_driver", Quoted, "metagl"},
    {"quoted_line_without_quote_gives_line_less_last", "set gl_driver metagl\r\n", "set gl_driver", Quoted,
     "set gl_driver metag"},
    {"plain_line_without_space_gives_whole_line", "set debug\r\n", "set debug", Plain, "set debug"},
    {"plain_takes_rest_after_name", "set debug  1 // on\r\n", "set debug", Plain, " 1 // on"},
    {"plain_longer_name_uses_its_own_end", "set debugger 1\r\n", "set debug", Plain, "1"},
    {"cr_only_line_ends", "x\rset debug 1\ry\r", "set debug", Plain, "1"},
    {"last_line_without_line_end", "x\r\nset debug 1", "set debug", Plain, "1"},
    {"lone_lf_ends_a_line", "set debug 0\nset debug 1\r\n", "set debug", Plain, "0"},
    {"eight_bit_bytes_untouched", "set u_name \"M\xfcller\"\r\n", "set u_name", Quoted, "M\xfcller"},
};

class CfgLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(CfgLookupTest, FindsValue) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(CfgLookup(c.bytes, c.key, c.plain), c.expected);
}

// The lambda turns each row's name into the test name, so names in the table must be unique and
// made only of letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, CfgLookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct RewriteCase {
    const char* name;
    std::string bytes;
    const char* key;
    const char* value;
    bool plain;
    std::string expected;
};

// A matching plain line becomes the key, one space and the value, losing extra blanks and any
// comment. A matching quoted line keeps everything up to its first quote, then gets the value and
// a closing quote. Every line end comes out as CRLF, so "a\r\r\nb" gives two ends. A non-empty
// file gains a final CRLF, while an empty one stays empty. The NUL row builds its strings with an
// explicit length of 5, since a plain literal would stop at the NUL.
const RewriteCase kRewriteCases[] = {
    {"quoted_line_replaced_others_kept",
     "// header\r\nset gl_driver \"opengl32\"\r\nset u_gl_mode \"3\"\r\n", "set gl_driver", "metagl", Quoted,
     "// header\r\nset gl_driver \"metagl\"\r\nset u_gl_mode \"3\"\r\n"},
    {"plain_line_replaced", "set debug 0\r\n", "set debug", "1", Plain, "set debug 1\r\n"},
    {"plain_extra_blanks_and_comment_dropped", "set debug   0 // off\r\n", "set debug", "1", Plain,
     "set debug 1\r\n"},
    {"quoted_text_after_value_dropped", "set gl_driver \"opengl32\" // renderer\r\n", "set gl_driver", "metagl",
     Quoted, "set gl_driver \"metagl\"\r\n"},
    {"quoted_keeps_text_before_quote", "set gl_driver\t  \"opengl32\"\r\n", "set gl_driver", "metagl", Quoted,
     "set gl_driver\t  \"metagl\"\r\n"},
    {"every_matching_line_rewritten", "set u_gl_mode \"3\"\r\nx\r\nset u_gl_mode \"5\"\r\n", "set u_gl_mode", "7",
     Quoted, "set u_gl_mode \"7\"\r\nx\r\nset u_gl_mode \"7\"\r\n"},
    {"longer_name_rewritten", "set u_gl_modes \"1\"\r\n", "set u_gl_mode", "3", Quoted,
     "set u_gl_modes \"3\"\r\n"},
    {"capital_S_and_leading_blank_untouched", "Set gl_driver \"a\"\r\n set gl_driver \"b\"\r\n", "set gl_driver",
     "metagl", Quoted, "Set gl_driver \"a\"\r\n set gl_driver \"b\"\r\n"},
    {"missing_key_adds_nothing", "a\r\nb\r\n", "set debug", "1", Plain, "a\r\nb\r\n"},
    {"final_line_end_added", "a\r\nset debug 0", "set debug", "1", Plain, "a\r\nset debug 1\r\n"},
    {"final_line_end_added_without_match", "a\r\nb", "set debug", "1", Plain, "a\r\nb\r\n"},
    {"empty_file_stays_empty", "", "set debug", "1", Plain, ""},
    {"cr_only_ends_become_crlf", "a\rset debug 0\r", "set debug", "1", Plain, "a\r\nset debug 1\r\n"},
    {"empty_lines_kept", "\r\n\r\nset debug 0\r\n\r\n", "set debug", "1", Plain, "\r\n\r\nset debug 1\r\n\r\n"},
    {"cr_cr_lf_is_two_line_ends", "a\r\r\nb", "set debug", "1", Plain, "a\r\n\r\nb\r\n"},
    {"lf_only_file_keeps_every_line", "set debug 0\nset developer 0\nexec a.cfg\n", "set debug", "1", Plain,
     "set debug 1\r\nset developer 0\r\nexec a.cfg\r\n"},
    {"value_inserted_verbatim", "set gl_driver \"x\"\r\n", "set gl_driver", "a\"b", Quoted,
     "set gl_driver \"a\"b\"\r\n"},
    {"eight_bit_bytes_carried", "// M\xfcller\r\nset debug 0\r\n", "set debug", "1", Plain,
     "// M\xfcller\r\nset debug 1\r\n"},
    {"nul_bytes_carried", std::string("a\0b\r\n", 5), "set debug", "1", Plain, std::string("a\0b\r\n", 5)},
};

class CfgRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(CfgRewriteTest, RebuildsMatchingLines) {
    const RewriteCase& c = GetParam();
    const std::string out = CfgRewrite(c.bytes, c.key, c.value, c.plain);
    EXPECT_EQ(out, c.expected);
    // When the key had a non-empty value and the new value holds no quote, the output must also
    // read back as that value, tying the writer's layout to the reader's rules. Rows with a
    // missing key, and the value_inserted_verbatim row, skip this check.
    if (!CfgLookup(c.bytes, c.key, c.plain).empty() && std::string(c.value).find('"') == std::string::npos) {
        EXPECT_EQ(CfgLookup(out, c.key, c.plain), c.value) << "a written value reads back";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CfgRewriteTest, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A matching line that lacks its mode's separator makes the rewrite throw ErrBadLine. The
// separator is a quote when Quoted and a space when Plain; a tab does not count. With the fifth
// argument as the file's name, file() gives that name, a colon and the 1-based number of the bad
// line, and reason() names the key.
TEST(CfgRewrite, MatchingLineWithoutSeparatorIsBadLine) {
    const struct {
        std::string bytes;
        const char* key;
        bool plain;
        const char* file; // the file as named, with the line
    } cases[] = {
        {"x\r\nset gl_driver opengl32\r\n", "set gl_driver", Quoted, "Some.cfg:2"},
        {"set debug\r\n", "set debug", Plain, "Some.cfg:1"},
        {"set debug\t1\r\n", "set debug", Plain, "Some.cfg:1"},
        // a later bad line fails the whole rewrite even after a good one
        {"set debug 0\r\nset debugx\r\n", "set debug", Plain, "Some.cfg:2"},
    };
    for (const auto& c : cases) {
        try {
            CfgRewrite(c.bytes, c.key, "1", c.plain, "Some.cfg");
            // ADD_FAILURE rather than FAIL keeps the loop going, so one wrong row does not hide
            // the others.
            ADD_FAILURE() << "no error for " << c.bytes;
        } catch (const zem::Error& e) {
            EXPECT_EQ(e.code(), zem::ErrBadLine);
            EXPECT_EQ(e.file(), c.file);
            EXPECT_NE(e.reason().find(c.key), std::string::npos) << e.reason();
        }
    }
}

// About 79 KB of short bind lines come first, then a key of 40006 bytes ("set u_" plus 40000
// letters), whose quote lies past byte 40000 of its line. The rewrite must leave the head
// untouched, and both old and new text must still look up.
TEST(CfgRewrite, NoLineCountOrPositionLimit) {
    // Far beyond 1001 lines, and a value separator past position 32767.
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += "bind k" + std::to_string(i) + " \"x\"\r\n";
    const std::string longName = "set u_" + std::string(40000, 'n');
    const std::string head = bytes;
    bytes += longName + " \"old\"\r\n";
    const std::string out = CfgRewrite(bytes, longName, "new", Quoted);
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two strings of well over 100
    // KB each.
    EXPECT_TRUE(out == head + longName + " \"new\"\r\n");
    EXPECT_EQ(CfgLookup(out, longName, Quoted), "new");
    EXPECT_EQ(CfgLookup(bytes, longName, Quoted), "old");
}

// Tenths such as 2.3 have no exact double, yet the text must be exactly "2.3". The expected text
// is built from k / 10 and k % 10, without any float formatting.
TEST(FormatDecimal, EveryTenthOfTheSliderRanges) {
    for (int k = 0; k <= 40; ++k) {
        const std::string expected = std::to_string(k / 10) + "." + std::to_string(k % 10);
        EXPECT_EQ(FormatDecimal(k / 10.0), expected) << k;
    }
}

// Halves round away from zero, including 0.15 and 9.95, whose doubles lie just below the half. A
// negative value that rounds to zero prints "0.0" without a sign, and 1e20 prints every digit with
// no exponent.
TEST(FormatDecimal, RoundsHalfAwayFromZero) {
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {0.0, "0.0"},       {-0.0, "0.0"},       {0.04, "0.0"},           {-0.04, "0.0"},
        {0.05, "0.1"},      {0.15, "0.2"},       {0.25, "0.3"},           {-1.25, "-1.3"},
        {9.95, "10.0"},     {99.96, "100.0"},    {1.349999, "1.3"},       {123456.7, "123456.7"},
        {214748364.7, "214748364.7"},            {-214748364.8, "-214748364.8"},
        {1e20, "100000000000000000000.0"},       {1e-9, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDecimal(c.in), c.out) << c.in;
}

// tmp must be declared before file, since members initialise in declaration order and file's
// initialiser asks tmp for a path.
class CfgFileTest : public ::testing::Test {
protected:
    zemtest::TempDir tmp;
    std::string file = tmp.path("Settings.cfg");
};

TEST_F(CfgFileTest, ReadAndWriteThroughTheFile) {
    zemtest::WriteAll(file, "// user\r\nset gl_driver \"opengl32\"\r\nset u_gl_mode \"3\"");
    // The mode is set by hand to 0640 so the later check shows the write carried these bits over
    // instead of giving the file fresh ones.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(ReadCfgSetting(file, "set gl_driver", Quoted), "opengl32");

    WriteCfgSetting(file, "set gl_driver", "metagl", Quoted);
    EXPECT_EQ(zemtest::ReadAll(file), "// user\r\nset gl_driver \"metagl\"\r\nset u_gl_mode \"3\"\r\n");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "permission bits kept";
    // The snapshot lists everything left in the folder, so a leftover whose name holds "zemtmp"
    // would show here.
    EXPECT_EQ(zemtest::SnapshotTree(tmp.dir()).find("zemtmp"), std::string::npos) << "no temporary file left";
}

// The path uses another letter case and a backslash before the name, yet both the read and the
// write must reach the Settings.cfg that exists on disk.
TEST_F(CfgFileTest, GamePathWithOtherCaseAndBackslashes) {
    zemtest::WriteAll(file, "set debug 0\r\n");
    const std::string gamePath = tmp.dir() + "\\SETTINGS.CFG";
    EXPECT_EQ(ReadCfgSetting(gamePath, "set debug", Plain), "0");
    WriteCfgSetting(gamePath, "set debug", "1", Plain);
    EXPECT_EQ(zemtest::ReadAll(file), "set debug 1\r\n");
}

// Neither call may treat a missing file as empty: both must throw ENOENT. The write must also
// create nothing, so the folder snapshot stays empty.
TEST_F(CfgFileTest, MissingFileFailsBothWays) {
    try {
        ReadCfgSetting(file, "set debug", Plain);
        ADD_FAILURE() << "read of a missing file returned";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(e.file().find("Settings.cfg"), std::string::npos);
    }
    try {
        WriteCfgSetting(file, "set debug", "1", Plain);
        ADD_FAILURE() << "write to a missing file returned";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
    EXPECT_EQ(zemtest::SnapshotTree(tmp.dir()), "") << "the writer created nothing";
}

TEST_F(CfgFileTest, RefusedWritesLeaveTheFileByteIdentical) {
    const std::string original = "a\r\nset gl_driver \"opengl32\"\r\nset gl_driver opengl32\r\nb";
    zemtest::WriteAll(file, original);
    const std::string before = zemtest::SnapshotTree(tmp.dir());
    try {
        WriteCfgSetting(file, "set gl_driver", "metagl", Quoted);
        ADD_FAILURE() << "bad line accepted";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.code(), zem::ErrBadLine);
        EXPECT_NE(e.file().find("Settings.cfg"), std::string::npos);
        EXPECT_NE(e.reason().find("line 3"), std::string::npos) << e.reason();
    }
    EXPECT_EQ(zemtest::SnapshotTree(tmp.dir()), before);

    // A file without owner write permission is the owner's protection: kept.
    zemtest::WriteAll(file, "set debug 0\r\n");
    // The folder itself stays writable, so the write must refuse because of the file's own bits,
    // with EACCES, and keep its 0444 mode.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string readOnly = zemtest::SnapshotTree(tmp.dir());
    try {
        WriteCfgSetting(file, "set debug", "1", Plain);
        ADD_FAILURE() << "read-only file replaced";
    } catch (const zem::Error& e) {
        EXPECT_EQ(e.code(), EACCES);
    }
    EXPECT_EQ(zemtest::SnapshotTree(tmp.dir()), readOnly);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

} // namespace
