#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/ini.h"
#include "support/temp_install.h"

namespace {

namespace fs = std::filesystem;

const char* const kLanguages[] = {"English", "German", "Czech", "French"};

// The tool's own choices in [System]: looked up like texts, but not texts.
const std::set<std::string> kNotTexts = {"Random.Clock", "Random.Image"};

// Every text key the tool's code names: each quoted "Name.Part" in its
// sources (a name with a capital or digit first, its last part no lower-case
// file extension such as "Settings.cfg"), so that a key the code starts
// using is checked without a list to keep.
std::set<std::string> KeysTheCodeUses()
{
    static const std::regex literal(R"re("([A-Z0-9][A-Za-z0-9]*(?:\.[A-Za-z0-9]+)+)")re");
    std::set<std::string> keys;
    for (const char* folder : {"core", "config", "content", "launch", "platform", "ui", "cli", "wine"}) {
        for (const auto& e : fs::recursive_directory_iterator(std::string(ZEM_SOURCE_DIR) + "/" + folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string code = zemtest::ReadAll(e.path().string());
            for (std::sregex_iterator m(code.begin(), code.end(), literal), end; m != end; ++m) {
                const std::string key = (*m)[1];
                const std::string last = key.substr(key.rfind('.') + 1);
                const bool letters = std::any_of(key.begin(), key.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
                if (letters && !std::islower(static_cast<unsigned char>(last[0])) && !kNotTexts.count(key))
                    keys.insert(key);
            }
        }
    }
    return keys;
}

// The keys of one section of an INI text, as written.
std::set<std::string> SectionKeys(const std::string& bytes, const std::string& section)
{
    std::set<std::string> keys;
    std::istringstream lines(bytes);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            inside = line == "[" + section + "]";
        else if (inside && line.find('=') != std::string::npos && line.front() != ';')
            keys.insert(line.substr(0, line.find('=')));
    }
    return keys;
}

TEST(InterfaceTexts, EveryKeyTheCodeUsesInEveryLanguageOfTheShippedFile)
{
    const std::set<std::string> keys = KeysTheCodeUses();
    // The scan finds the keys where the code names them (a lookup, a table
    // of captions, a key chosen by an error's code).
    for (const char* known : {"Form.Caption", "Additions.1", "3DSoundOptions.Caption", "DiskFull.Message", "Wine.Registry"})
        ASSERT_TRUE(keys.count(known)) << known;
    const std::string bytes = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini");
    for (const char* lang : kLanguages)
        for (const std::string& key : keys)
            EXPECT_FALSE(platform::ProfileLookup(bytes, lang, key).empty()) << "[" << lang << "] " << key;
    EXPECT_EQ(platform::ProfileLookup(bytes, "GUI_Language", "Language"), "English");
    EXPECT_EQ(platform::ProfileLookup(bytes, "System", "Random.Clock"), "1");
    EXPECT_EQ(platform::ProfileLookup(bytes, "System", "Random.Image"), "0");
}

// The Windows-1252 copy an older release installed: every language has the
// keys its English section has, and its German texts read as the current
// file's once decoded. Keys added since are missing from it as a whole.
TEST(InterfaceTexts, OlderWindows1252FileIsCompleteAndShowsTheSameGermanTexts)
{
    const std::string utf8 = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini");
    const std::string cp1252 = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.cp1252.ini");
    ASSERT_FALSE(platform::IsValidUtf8(cp1252)) << "the old-release copy must really be Windows-1252";
    const std::set<std::string> english = SectionKeys(cp1252, "English");
    ASSERT_TRUE(english.count("Form.Caption"));
    for (const char* lang : kLanguages)
        EXPECT_EQ(SectionKeys(cp1252, lang), english) << lang;
    EXPECT_EQ(platform::ProfileLookup(cp1252, "System", "Random.Clock"), "1");
    for (const std::string& key : KeysTheCodeUses()) {
        if (english.count(key))
            EXPECT_EQ(platform::ProfileLookup(cp1252, "German", key), platform::ProfileLookup(utf8, "German", key)) << key;
    }
}

// The Wine texts the code fills in: each placeholder it fills is there in
// every language.
TEST(InterfaceTexts, WineTextsHoldThePlaceholdersTheCodeFills)
{
    const std::string bytes = zemtest::ReadAll(std::string(ZEM_ASSETS_DIR) + "/ZEM Setup.ini");
    const struct {
        const char* key;
        const char* placeholders[2];
    } texts[] = {
        {"Wine.Registry", {"%1"}},  {"Wine.Prefix", {"%1"}},           {"Wine.Start", {"%1"}},
        {"Wine.Through", {"%1"}},   {"Wine.Direct", {"%1"}},           {"Wine.LauncherMissing", {"%1", "%2"}},
        {"Wine.LauncherNoPrefix", {"%1"}}, {"WineBusy.Message", {"%1"}}, {"Wine.BuildsDiffer", {"%1", "%2"}},
        {"Wine.AlsoIn", {"%1"}}, {"Wine.NoArguments", {"%1"}}, {"Wine.NoStart", {"%1"}},
        {"Wine.Unread", {"%1"}}, {"WineUnread.Message", {"%1"}},
    };
    for (const char* lang : kLanguages)
        for (const auto& t : texts) {
            const std::string text = platform::ProfileLookup(bytes, lang, t.key);
            for (const char* p : t.placeholders)
                if (p)
                    EXPECT_NE(text.find(p), std::string::npos) << "[" << lang << "] " << t.key << ": " << p;
        }
}

} // namespace
