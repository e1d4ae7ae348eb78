/*
 * Checks the KeyValues reader and writer in text and binary form. Each row of a table of texts is
 * parsed with ParseText; Flat turns the tree into one line, which must match the row's expected
 * text, or the parse must fail with an error giving a byte position. Every accepted text is
 * written back with WriteText and must parse to an equal tree. Other tests cover case-blind
 * lookup, a nesting limit, a binary shortcuts record read and rewritten byte for byte, every
 * truncation of it, and KeepPaths, which stores only chosen entries but still reads and checks the
 * rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "wine/launchers/keyvalues.h"

namespace {

namespace kv = wine::kv;

// The tree as one line: key=value, key{...}.
std::string Flat(const kv::Node& n)
{
    std::string out;
    for (const kv::Node& c : n.children) {
        if (!out.empty())
            out += ' ';
        out += c.key;
        // Siblings are joined by one space and blocks recurse, so a block holding b=1 and c=2
        // under a gives a{b=1 c=2}. An empty block gives a{} and an empty value gives b=.
        out += c.isBlock() ? "{" + Flat(c) + "}" : "=" + c.text;
    }
    return out;
}

struct TextCase {
    const char* name;
    const char* text;
    const char* flat; // nullptr: malformed
};

// Rows with a null flat must be refused, and the others must give the tree their flat text shows.
// Quoted braces stay text, so the keys a{ and }b flatten to a{=}b, and conditions in brackets are
// read but leave no trace in the tree.
const TextCase kText[] = {
    {"libraryfolders", "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/Steam\"\n"
                       "\t\t\"apps\"\n\t\t{\n\t\t\t\"2400\"\t\t\"123\"\n\t\t}\n\t}\n}\n",
     "libraryfolders{0{path=/home/p/.local/share/Steam apps{2400=123}}}"},
    {"escapes", "\"k\" \"C:\\\\Steam \\\"q\\\" a\\tb\\nc\"", "k=C:\\Steam \"q\" a\tb\nc"},
    {"unknown escape stays", "\"k\" \"a\\qb\"", "k=a\\qb"},
    {"bare tokens", "AppState { appid 2400 installdir Quellmark }", "AppState{appid=2400 installdir=Quellmark}"},
    {"bare token ends at brace and quote", "a{b\"c\"}", "a{b=c}"},
    {"comments", "// head\n\"a\" // after key\n\"b\" // after value\n\"c\" { // open\n}\n", "a=b c{}"},
    {"conditions", "\"a\" \"1\" [$WIN32]\n\"b\" [!$X360] { \"c\" \"2\" [$LINUX] }", "a=1 b{c=2}"},
    {"byte order mark and CRLF", "\xEF\xBB\xBF\"a\"\r\n{\r\n\"b\"\t\"\"\r\n}\r\n", "a{b=}"},
    {"empty file", "  \n// nothing\n", ""},
    {"quoted braces are text", "\"a{\" \"}b\"", "a{=}b"},
    {"missing closing brace", "\"a\" { \"b\" \"c\"", nullptr},
    {"stray closing brace", "\"a\" \"b\" }", nullptr},
    {"key without value", "\"a\" { \"b\" }", nullptr},
    {"key at end of file", "\"a\"", nullptr},
    {"unterminated quote", "\"a\" \"b", nullptr},
    {"escape at end", "\"a\" \"b\\", nullptr},
    {"unclosed condition", "\"a\" \"b\" [$WIN32\n\"c\" \"d\"", nullptr},
    {"value cut mid-key", "\"AppState\"\n{\n\t\"appid\"\t\t\"2400\"\n\t\"install", nullptr},
};

class KeyValuesText : public ::testing::TestWithParam<TextCase> {};

TEST_P(KeyValuesText, ReadsOrRefuses)
{
    const TextCase& c = GetParam();
    const kv::Result r = kv::ParseText(c.text);
    // A refusal must still carry a position: the error has to contain " at byte ". The partial
    // root is printed only to show what was read before the fault.
    if (!c.flat) {
        EXPECT_FALSE(r.ok) << Flat(r.root);
        EXPECT_NE(r.error.find(" at byte "), std::string::npos) << r.error;
        return;
    }
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Flat(r.root), c.flat);
    // Written back, it reads the same.
    const kv::Result again = kv::ParseText(kv::WriteText(r.root));
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.root, r.root);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyValuesText, ::testing::ValuesIn(kText), [](const auto& row) {
    std::string n = row.param.name;
    // Test names from the table may hold only letters, digits and underscores, so every other byte
    // becomes '_'. For example, "byte order mark and CRLF" becomes byte_order_mark_and_CRLF.
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(KeyValuesText, LookupIgnoresCaseAndTakesTheFirst)
{
    const kv::Result r = kv::ParseText("\"AppState\" { \"InstallDir\" \"A\" \"installdir\" \"B\" \"sub\" {} }");
    ASSERT_TRUE(r.ok);
    // find ignores case and returns the first match, so "appstate" finds AppState, and installdir
    // gives A, not the later B.
    const kv::Node* app = r.root.find("appstate");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->value("installdir"), "A");
    EXPECT_EQ(app->value("sub"), ""); // a block has no value
    EXPECT_EQ(app->value("missing"), "");
}

TEST(KeyValuesText, DeepNestingIsRefusedNotOverflowed)
{
    std::string deep;
    // 100000 unclosed a{ levels: the parser must stop with a depth error rather than recurse until
    // the stack is exhausted.
    for (int i = 0; i < 100000; ++i)
        deep += "a{";
    const kv::Result r = kv::ParseText(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nesting too deep"), std::string::npos) << r.error;
}

// shortcuts.vdf as Steam writes it: one entry with a stored appid and tags.
std::string Shortcuts()
{
    using namespace std::string_literals;
    return "\x00shortcuts\x00"s + "\x00"s + "0\x00"s + "\x02" "appid\x00"s + "\x01\xEE\xFF\xC0"s +
           "\x01" "AppName\x00Quellmark\x00"s + "\x01" "Exe\x00\"/g/quel.exe\"\x00"s +
           "\x01" "StartDir\x00\"/g/\"\x00"s + "\x02" "IsHidden\x00"s + "\x00\x00\x00\x00"s +
           "\x07" "LastPlayTime64\x00"s + "\x01\x02\x03\x04\x05\x06\x07\x08"s + "\x00tags\x00\x08"s + "\x08"s +
           "\x08"s + "\x08"s;
}

TEST(KeyValuesBinary, ReadsShortcutsAsSteamWritesThem)
{
    const kv::Result r = kv::ParseBinary(Shortcuts());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Flat(r.root), "shortcuts{0{appid=3237998081 AppName=Quellmark Exe=\"/g/quel.exe\" StartDir=\"/g/\" "
                            "IsHidden=0 LastPlayTime64=578437695752307201 tags{}}}");
    // The lookup is case-blind here too: APPID finds appid. The entry keeps the type it was stored
    // with, Int32, which WriteBinary needs to give the same bytes back.
    const kv::Node* id = r.root.find("shortcuts")->find("0")->find("APPID");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->type, kv::Type::Int32);
    // Written back, the tree must give the exact bytes read, so entry types, order and empty
    // blocks all survive.
    EXPECT_EQ(kv::WriteBinary(r.root), Shortcuts());
}

TEST(KeyValuesBinary, EveryCutIsRefused)
{
    const std::string file = Shortcuts();
    // Every strict prefix of the file, from empty to one byte short, must be refused with a
    // non-empty error.
    for (size_t n = 0; n < file.size(); ++n) {
        const kv::Result r = kv::ParseBinary(file.substr(0, n));
        EXPECT_FALSE(r.ok) << "cut at " << n;
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_FALSE(kv::ParseBinary(file + "x").ok); // data after the end
    std::string unknownType = file;
    // The first byte is the type of the outermost entry; set to 9, the error must name that type.
    unknownType[0] = '\x09';
    EXPECT_NE(kv::ParseBinary(unknownType).error.find("unknown entry type 9"), std::string::npos);
}

// Only the entries a reader keeps are stored (what a large record costs in
// memory); the rest is still read, and a fault there still fails the file.
TEST(KeyValuesKept, OnlyTheNamedPathsAreStored)
{
    const std::string text = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"Path\"\t\"/a\"\n\t\t\"apps\"\n\t\t{\n"
                             "\t\t\t\"2400\"\t\"123\"\n\t\t}\n\t}\n\t\"1\"\t\"/old\"\n}\n\"other\" { \"x\" \"y\" }\n";
    // A path lists keys from the top, and "*" matches any key at its level. Matching ignores case,
    // so "path" keeps Path. A value at a prefix of a path, like 1=/old, is kept too, while apps
    // and other, off every path, are dropped.
    const kv::KeepPaths paths = {{"libraryfolders", "*", "path"}};
    const kv::Result kept = kv::ParseText(text, paths);
    ASSERT_TRUE(kept.ok) << kept.error;
    EXPECT_EQ(Flat(kept.root), "libraryfolders{0{Path=/a} 1=/old}");
    EXPECT_EQ(Flat(kv::ParseText(text).root),
              "libraryfolders{0{Path=/a apps{2400=123}} 1=/old} other{x=y}");
    // A fault in a part that is not kept still makes the file malformed.
    EXPECT_FALSE(kv::ParseText(text + "\"other2\" { \"x\"", paths).ok);

    // Two paths keep two entries of one block in stored order, appid before Exe, not in the order
    // the paths are given.
    const kv::Result binary = kv::ParseBinary(Shortcuts(), {{"shortcuts", "*", "exe"}, {"shortcuts", "*", "appid"}});
    ASSERT_TRUE(binary.ok) << binary.error;
    EXPECT_EQ(Flat(binary.root), "shortcuts{0{appid=3237998081 Exe=\"/g/quel.exe\"}}");
    // Cut at 40 bytes, the file is refused even though only Exe is asked for.
    EXPECT_FALSE(kv::ParseBinary(Shortcuts().substr(0, 40), {{"shortcuts", "*", "exe"}}).ok);
}

} // namespace
