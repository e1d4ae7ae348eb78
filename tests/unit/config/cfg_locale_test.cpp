// Numbers exchanged with the game use "." whatever locale the process runs
// under. These tests switch both the C and the C++ global locale to a
// decimal-comma locale first.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>

#include "config/cfg_file.h"
#include "config/game_settings.h"
#include "support/temp_install.h"

using namespace modZEM_Setup_Main;

namespace {

// Decimal comma, and a point as thousands separator in groups of three: a stream using this facet
// prints 1234.5 as "1.234,5", so grouping would show too.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class DecimalCommaLocale : public ::testing::Test {
protected:
    // Runs once for the suite. It uses an installed de_DE.UTF-8 C locale if there is one, and
    // otherwise tries to build it with localedef into a temporary folder. cName_ stays null when
    // neither works, and the C locale is reset to "C" so only SetUp switches it.
    static void SetUpTestSuite() {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            cName_ = "de_DE.UTF-8";
        } else if (std::system("command -v localedef >/dev/null 2>&1") == 0) {
            // Build the locale into a private folder; glibc looks there first.
            locales_ = new zemtest::TempDir;
            const std::string cmd = "localedef -i de_DE -f UTF-8 '" + locales_->path("de_DE.UTF-8") +
                                    "' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0)
                cName_ = "de_DE.UTF-8";
        }
        std::setlocale(LC_ALL, "C");
    }
    static void TearDownTestSuite() {
        delete locales_;
        locales_ = nullptr;
    }

    void SetUp() override {
        // locale::global returns the previous global locale, which is kept so TearDown can restore
        // it for later tests.
        previousCpp_ = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
        // LOCPATH must be set before the setlocale call below, so glibc can find a locale that
        // SetUpTestSuite built.
        if (locales_)
            ::setenv("LOCPATH", locales_->dir().c_str(), 1);
        // cActive_ tells the tests whether the C library's formatting was switched as well, not
        // only the C++ global locale.
        cActive_ = cName_ && std::setlocale(LC_ALL, cName_) != nullptr;
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        std::locale::global(previousCpp_);
    }

    bool cActive_ = false;

private:
    static inline zemtest::TempDir* locales_ = nullptr;
    static inline const char* cName_ = nullptr;
    std::locale previousCpp_;
};

TEST_F(DecimalCommaLocale, FormatAndParseKeepThePoint) {
    // The locale really is in force: the usual formatters write a comma.
    std::ostringstream os;
    os << 1.5;
    ASSERT_EQ(os.str(), "1,5");
    if (cActive_) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        ASSERT_STREQ(buf, "1,5");
    } else {
        std::printf("note: no decimal-comma C locale available; only the C++ global locale is switched\n");
    }

    for (int k = 0; k <= 40; ++k)
        EXPECT_EQ(FormatDecimal(k / 10.0), std::to_string(k / 10) + "." + std::to_string(k % 10));
    // 1234.5 must come out with a point and without any thousands separator.
    EXPECT_EQ(FormatDecimal(1234.5), "1234.5");
    EXPECT_EQ(DecodeTenths("1.3"), 13);
    EXPECT_EQ(EncodeTenths(13), "1.3");
}

// A load and save under the comma locale. Gamma 13 tenths must be written as "1.3" and
// MasterVolume 5 as "0.5", and the saved file must read back as the same record.
TEST_F(DecimalCommaLocale, SavedFilesUseThePoint) {
    zemtest::TempDir tmp;
    const std::string settings = tmp.path("Settings.cfg");
    const std::string defaults = tmp.path("Default.cfg");
    zemtest::WriteAll(settings, "set u_gl_gamma \"1.0\"\r\nset u_msound_mastervolume \"0.0\"\r\n");
    zemtest::WriteAll(defaults, "set debug 0\r\n");
    GameSettings s = ReadGameSettings(settings, defaults);
    s.Gamma = 13;
    s.MasterVolume = 5;
    WriteGameSettings(s, settings, defaults);
    EXPECT_EQ(zemtest::ReadAll(settings), "set u_gl_gamma \"1.3\"\r\nset u_msound_mastervolume \"0.5\"\r\n");
    EXPECT_EQ(ReadGameSettings(settings, defaults), s);
}

} // namespace
