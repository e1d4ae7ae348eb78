#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "wine/wine.h"
#include "support/fake_prefix.h"
#include "support/temp_install.h"

namespace {

namespace fs = std::filesystem;
namespace w = wine;

// A file with the PE header of a program for the given machine.
void MakeProgram(const std::string& path, unsigned machine)
{
    std::string bytes(0x100, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = static_cast<char>(0x80);
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    bytes[0x84] = static_cast<char>(machine & 0xFF);
    bytes[0x85] = static_cast<char>(machine >> 8);
    fs::create_directories(fs::path(path).parent_path());
    zemtest::WriteAll(path, bytes);
}

// ---- which prefix ----

struct DiscoveryCase {
    const char* name;
    const char* choice;     // saved prefix, "" for automatic; '@' is the temporary folder
    const char* installDir; // below '@'
    const char* winePrefix; // $WINEPREFIX
    bool homeWine;          // a prefix at ~/.wine
    const char* expected;   // prefix found, "" for none
    w::Source source;
    const char* ignored; // the choice reported as ignored
};

// '@/pfx' is a prefix with drive_c holding '@/pfx/drive_c/Games/Q'; '@/env'
// and '@/home/.wine' are prefixes; '@/plain' is an ordinary folder.
const DiscoveryCase kDiscovery[] = {
    {"SavedChoiceFirst", "@/env", "pfx/drive_c/Games/Q", "@/env2", true, "@/env", w::Source::Choice, ""},
    {"AutoMeansFind", "auto", "pfx/drive_c/Games/Q", "", false, "@/pfx", w::Source::AboveInstallation, ""},
    {"InstallationInsideDriveC", "", "pfx/drive_c/Games/Q", "@/env", true, "@/pfx", w::Source::AboveInstallation, ""},
    {"NearestFolderAboveWins", "", "pfx/drive_c/inner/drive_c/Q", "", false, "@/pfx/drive_c/inner",
     w::Source::AboveInstallation, ""},
    {"SystemRegWithoutDriveCIsNotEnclosing", "", "bare/Q", "", false, "", w::Source::None, ""},
    {"WinePrefixVariable", "", "games/Q", "@/env", true, "@/env", w::Source::WinePrefixVariable, ""},
    {"WinePrefixThatIsNoPrefixIsPassed", "", "games/Q", "@/plain", true, "@/home/.wine", w::Source::HomeWine, ""},
    {"HomeWine", "", "games/Q", "", true, "@/home/.wine", w::Source::HomeWine, ""},
    {"None", "", "games/Q", "", false, "", w::Source::None, ""},
    {"ChoiceThatIsNoPrefixIsIgnored", "@/plain", "games/Q", "@/env", false, "@/env", w::Source::WinePrefixVariable,
     "@/plain"},
    {"RelativeChoiceIsBelowTheInstallation", "../../env", "games/Q", "", false, "@/env", w::Source::Choice, ""},
};

class PrefixDiscovery : public ::testing::TestWithParam<DiscoveryCase> {};

std::string At(const std::string& text, const std::string& root)
{
    std::string out = text;
    for (size_t p = out.find('@'); p != std::string::npos; p = out.find('@', p + root.size()))
        out.replace(p, 1, root);
    return out;
}

TEST_P(PrefixDiscovery, FollowsTheOrder)
{
    const DiscoveryCase& c = GetParam();
    zemtest::TempDir tmp;
    const std::string root = fs::canonical(tmp.dir()).string();
    zemtest::MakeFakePrefix(root + "/pfx");
    zemtest::MakeFakePrefix(root + "/pfx/drive_c/inner");
    zemtest::MakeFakePrefix(root + "/env");
    zemtest::MakeFakePrefix(root + "/env2");
    zemtest::MakeFakePrefix(root + "/bare", {.driveC = false});
    fs::create_directories(root + "/plain");
    if (c.homeWine)
        zemtest::MakeFakePrefix(root + "/home/.wine");
    fs::create_directories(root + "/home");
    const std::string install = root + "/" + c.installDir;
    fs::create_directories(install);

    w::Prefix p = w::FindPrefix(install, {At(c.choice, root), "", ""}, {At(c.winePrefix, root), root + "/home", "", "", "", "", ""});
    EXPECT_EQ(p.folder, At(c.expected, root));
    EXPECT_EQ(p.source, c.source);
    EXPECT_EQ(p.ignoredChoice, At(c.ignored, root));
}

INSTANTIATE_TEST_SUITE_P(Table, PrefixDiscovery, ::testing::ValuesIn(kDiscovery),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- which view ----

TEST(WineView, ThirtyTwoBitGameInSixtyFourBitPrefixReadsWow6432Node)
{
    zemtest::TempDir tmp;
    struct Case {
        unsigned machine;
        const char* arch;
        w::Bits game;
        bool wow64;
    };
    const Case cases[] = {
        {0x14c, "win64", w::Bits::Bits32, true},
        {0x8664, "win64", w::Bits::Bits64, false},
        {0x14c, "win32", w::Bits::Bits32, false},
        {0x1c0, "win64", w::Bits::Unknown, false}, // another machine: read directly
    };
    for (const Case& c : cases) {
        const std::string pfx = tmp.path(std::string("pfx-") + c.arch + std::to_string(c.machine));
        zemtest::MakeFakePrefix(pfx, {.arch = c.arch});
        const std::string game = pfx + "/drive_c/Q";
        MakeProgram(game + "/QUEL.EXE", c.machine);
        zemtest::WriteAll(game + "/ZEM Setup.ini", "[Wine]\r\nPrefix=\r\n");
        w::GameWine g = w::ForInstallation(game, game + "/ZEM Setup.ini", {});
        EXPECT_EQ(g.gameProgram, game + "/QUEL.EXE");
        EXPECT_EQ(g.gameBits, c.game) << c.machine;
        EXPECT_EQ(g.prefixBits, std::string(c.arch) == "win64" ? w::Bits::Bits64 : w::Bits::Bits32);
        EXPECT_EQ(g.wow64View, c.wow64) << c.machine << " " << c.arch;
        EXPECT_EQ(w::ViewKey("SOFTWARE\\Palimor Interactive\\Quellmark", g.wow64View),
                  c.wow64 ? "SOFTWARE\\Wow6432Node\\Palimor Interactive\\Quellmark"
                          : "SOFTWARE\\Palimor Interactive\\Quellmark");
    }
    // A script is no Windows program.
    zemtest::WriteAll(tmp.path("script"), "#!/bin/sh\n");
    EXPECT_EQ(w::ProgramBits(tmp.path("script")), w::Bits::Unknown);
}

// ---- is a server running ----

TEST(WineServer, FoundByItsSocketInWinesAndDebiansFolder)
{
    // No Flatpak runtime folder of the machine's adds its sockets.
    const auto savedEnv = w::SetEnvironmentForTests(w::Environment{});
    zemtest::TempDir tmp;
    const std::string pfx = tmp.path("pfx");
    zemtest::MakeFakePrefix(pfx);
    struct stat st {};
    ASSERT_EQ(::stat(pfx.c_str(), &st), 0);
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::string wines = "/tmp/.wine-" + std::to_string(::getuid()) + "/" + name + "/socket";

    // Debian's Wine names its private folder in <prefix>/wineserver.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", tmp.dir().c_str(), 1);
    zemtest::WriteAll(pfx + "/wineserver", "wine-AbC123");
    const std::string debians = tmp.dir() + "/wine-AbC123/" + name + "/socket";
    const auto sockets = w::ServerSockets(pfx);
    ASSERT_GE(sockets.size(), 2u);
    EXPECT_EQ(sockets[0], wines);
    EXPECT_EQ(sockets[1], debians);
    EXPECT_FALSE(w::ServerRunning(pfx));

    // A socket file nobody listens on (a server that died) is no server.
    // Wine makes its folders the player's, closed to others.
    fs::create_directories(fs::path(debians).parent_path());
    ::chmod(fs::path(debians).parent_path().parent_path().c_str(), 0700);
    ::chmod(fs::path(debians).parent_path().c_str(), 0700);
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", debians.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_FALSE(w::ServerRunning(pfx));
    ASSERT_EQ(::listen(s, 5), 0);
    EXPECT_TRUE(w::ServerRunning(pfx));
    ::close(s);
    EXPECT_FALSE(w::ServerRunning(pfx));

    // A name that would lead out of the temporary folder is not followed.
    zemtest::WriteAll(pfx + "/wineserver", "../etc");
    EXPECT_EQ(w::ServerSockets(pfx).size(), 1u);
    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    w::SetEnvironmentForTests(savedEnv);
}

// ---- the saved choice ----

TEST(WineChoice, SavedInTheWineSectionAndReadBack)
{
    zemtest::TempDir tmp;
    const std::string ini = tmp.path("ZEM Setup.ini");
    zemtest::WriteAll(ini, "[English]\r\nForm.Caption=X\r\n");
    EXPECT_TRUE(w::LoadChoice(ini).automatic());
    ASSERT_TRUE(w::SaveChoice(ini, {"/games/pfx", "/opt/wine/bin/wine", ""}));
    EXPECT_EQ(zemtest::ReadAll(ini),
              "[English]\r\nForm.Caption=X\r\n[Wine]\r\nPrefix=/games/pfx\r\nWine=/opt/wine/bin/wine\r\n");
    const w::Choice c = w::LoadChoice(ini);
    EXPECT_EQ(c.prefix, "/games/pfx");
    EXPECT_EQ(c.wine, "/opt/wine/bin/wine");
    EXPECT_FALSE(c.automatic());
    EXPECT_TRUE((w::Choice{"AUTO", "", ""}).automatic());
}

} // namespace
