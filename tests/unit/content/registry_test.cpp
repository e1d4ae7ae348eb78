#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "content/registry.h"
#include "platform/registry.h"
#include "support/temp_install.h"

using modRegistry::HKEY_LOCAL_MACHINE;
using modRegistry::RegValue;

namespace {

const std::string kKey = "SOFTWARE\\Palimor Interactive\\Quellmark";
const std::string kValue = "Swearing Off";

std::string CaseName(std::string n)
{
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

class Registry : public testing::Test {
protected:
    zemtest::TempDir tmp;
    std::string file = tmp.path("zem-setup/registry.reg");
    std::string previous;
    void SetUp() override { previous = platform::SetRegistryFileForTests(file); }
    void TearDown() override { platform::SetRegistryFileForTests(previous); }

    std::optional<platform::RegData> Stored(const std::string& name = kValue) const
    {
        return platform::RegQueryValue(platform::HiveLocalMachine, kKey, name);
    }
    void Store(uint32_t type, const std::string& data, const std::string& name = kValue) const
    {
        ASSERT_TRUE(platform::RegSetValue(platform::HiveLocalMachine, kKey, name, platform::RegData{type, data}));
    }
};

// ---- writes: what is stored ----

struct WriteCase {
    const char* name;
    RegValue input;
    platform::RegData stored;
    RegValue readBack;
};

const WriteCase kWrites[] = {
    {"number 1 as a dword", RegValue(1), {4, std::string("\x01\0\0\0", 4)}, RegValue(1)},
    {"number 0 as a dword", RegValue(0), {4, std::string(4, '\0')}, RegValue(0)},
    {"text reading as a number as a dword", RegValue("1"), {4, std::string("\x01\0\0\0", 4)}, RegValue(1)},
    {"text with blanks reading as a number", RegValue(" 2 "), {4, std::string("\x02\0\0\0", 4)}, RegValue(2)},
    {"negative number", RegValue(-1), {4, std::string("\xff\xff\xff\xff", 4)}, RegValue(-1)},
    {"largest dword text", RegValue("4294967295"), {4, std::string("\xff\xff\xff\xff", 4)}, RegValue(-1)},
    {"trimmed text with its NUL", RegValue("Name  "), {1, std::string("Name\0", 5)}, RegValue("Name")},
    {"blanks on both sides", RegValue("  a b  "), {1, std::string("a b\0", 4)}, RegValue("a b")},
    {"empty text is the NUL alone", RegValue(""), {1, std::string(1, '\0')}, RegValue("")},
    {"decimal fraction stays text", RegValue("1.5"), {1, std::string("1.5\0", 4)}, RegValue("1.5")},
    {"too large for 32 bits stays text", RegValue("4294967296"), {1, std::string("4294967296\0", 11)},
     RegValue("4294967296")},
};

class RegistryWrites : public Registry, public testing::WithParamInterface<WriteCase> {};

TEST_P(RegistryWrites, StoreAndReadBack)
{
    const WriteCase& c = GetParam();
    modRegistry::RegWriteString(HKEY_LOCAL_MACHINE, kKey, kValue, c.input);
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey, kValue), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryWrites, testing::ValuesIn(kWrites),
                         [](const auto& row) { return CaseName(row.param.name); });

// ---- reads of values others stored ----

struct ReadCase {
    const char* name;
    uint32_t type;
    std::string data;
    RegValue expected;
};

const ReadCase kReads[] = {
    {"text 1 is a text, not a number", 1, std::string("1\0", 2), RegValue("1")},
    {"text without its NUL is read whole", 1, "abc", RegValue("abc")},
    {"text up to its first NUL", 1, std::string("ab\0cd\0", 6), RegValue("ab")},
    {"empty text", 1, std::string(1, '\0'), RegValue("")},
    {"short dword", 4, std::string("\x07\x01", 2), RegValue(0x107)},
    {"oversized dword is a failed read", 4, std::string(8, '\x01'), RegValue("")},
    {"expandable text", 2, std::string("%x%\0", 4), RegValue("")},
    {"multi text", 7, std::string("a\0\0", 3), RegValue("")},
    {"binary", 3, "\x01", RegValue("")},
    {"qword", 11, std::string(8, '\0'), RegValue("")},
    {"no type", 0, "", RegValue("")},
};

class RegistryReads : public Registry, public testing::WithParamInterface<ReadCase> {};

TEST_P(RegistryReads, GiveTextNumberOrEmpty)
{
    const ReadCase& c = GetParam();
    Store(c.type, c.data);
    const RegValue got = modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey, kValue);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(got.isNumber(), c.expected.isNumber());
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryReads, testing::ValuesIn(kReads),
                         [](const auto& row) { return CaseName(row.param.name); });

TEST_F(Registry, MissesReadEmptyAndCreateNothing)
{
    EXPECT_TRUE(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey, kValue).isEmpty());
    EXPECT_FALSE(std::filesystem::exists(tmp.path("zem-setup")));

    Store(4, std::string(4, '\0'), "Other");
    const std::string before = zemtest::ReadAll(file);
    EXPECT_TRUE(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey, kValue).isEmpty());
    EXPECT_TRUE(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey + "\\Missing", kValue).isEmpty());
    EXPECT_FALSE(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey + "\\Missing", kValue).isNumber());
    EXPECT_EQ(zemtest::ReadAll(file), before);
    EXPECT_FALSE(platform::RegKeyExists(platform::HiveLocalMachine, kKey + "\\Missing"));
}

TEST_F(Registry, WriteCreatesTheKeyWithItsParents)
{
    modRegistry::RegWriteString(HKEY_LOCAL_MACHINE, kKey, kValue, RegValue(1));
    EXPECT_TRUE(platform::RegKeyExists(platform::HiveLocalMachine, "SOFTWARE"));
    EXPECT_TRUE(platform::RegKeyExists(platform::HiveLocalMachine, "SOFTWARE\\Palimor Interactive"));
    const std::string text = zemtest::ReadAll(file);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark]\r\n"
                        "\"Swearing Off\"=dword:00000001\r\n"),
              std::string::npos)
        << text;
    // A second write changes the value in place.
    modRegistry::RegWriteString(HKEY_LOCAL_MACHINE, kKey, kValue, RegValue(0));
    const std::string again = zemtest::ReadAll(file);
    EXPECT_EQ(again.size(), text.size());
    EXPECT_NE(again.find("\"Swearing Off\"=dword:00000000\r\n"), std::string::npos);
}

TEST_F(Registry, MalformedFileIsReadAroundAndKeptOnWrite)
{
    std::filesystem::create_directories(tmp.path("zem-setup"));
    const std::string messy = "\x01\x02 not a header\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark\r\n"
                              "\"Swearing Off\"=dword:1\r\n\"Broken\"=hex:zz,\\\r\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark]\r\n"
                              "\"Swearing Off\"=dword:00000001\r\n\"Half\"=\"open\r\n";
    zemtest::WriteAll(file, messy);
    EXPECT_EQ(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey, kValue), RegValue(1));
    EXPECT_TRUE(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey, "Half").isEmpty());
    EXPECT_TRUE(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey, "Broken").isEmpty());

    modRegistry::RegWriteString(HKEY_LOCAL_MACHINE, kKey, kValue, RegValue(0));
    EXPECT_EQ(modRegistry::RegReadString(HKEY_LOCAL_MACHINE, kKey, kValue), RegValue(0));
    const std::string after = zemtest::ReadAll(file);
    for (const char* kept : {"\x01\x02 not a header\r\n", "\"Broken\"=hex:zz,\\\r\n", "\"Half\"=\"open\r\n"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
}

// ---- what reads as a number ----

struct NumberCase {
    const char* text;
    std::optional<int32_t> expected;
};

const NumberCase kNumbers[] = {
    {"1", 1},   {" 2 ", 2},     {"-7", -7},          {"+3", 3},           {"0", 0},
    {"-2147483648", INT32_MIN}, {"4294967295", -1},  {"4294967296", {}},  {"-2147483649", {}},
    {"", {}},   {"   ", {}},    {"1.5", {}},         {"0x10", {}},        {"+-1", {}},
    {"1 2", {}}, {"abc", {}},   {"1a", {}},
};

class ReadsAsNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadsAsNumber, Decides)
{
    EXPECT_EQ(modRegistry::ReadsAsNumber(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
    EXPECT_EQ(RegValue(GetParam().text).asNumber(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadsAsNumber, testing::ValuesIn(kNumbers));

} // namespace
