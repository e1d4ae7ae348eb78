/*
 * Loads and saves the player's Wine choice in the ini file's [Wine] section, reads the environment
 * variables discovery depends on, derives the XDG config and data folders, and turns Source and
 * Bits into display text. FromProcess first consults a function-local static that
 * SetEnvironmentForTests swaps, so a test sets it before discovery runs and restores the returned
 * previous value afterwards.
 */
#include "wine/records.h"

#include <cstdlib>

#include "platform/ini.h"
#include "platform/path.h"

namespace wine {

// The operating system services this room builds on.
using namespace platform;
namespace {
constexpr const char* kSection = "Wine";
} // namespace

bool Choice::automatic() const
{
    // Any capitalisation of "auto" counts, so "AUTO" also means discovery.
    return prefix.empty() || EqualsNoCase(prefix, "auto");
}

bool Choice::directStart() const
{
    return EqualsNoCase(start, "direct");
}

Choice LoadChoice(const std::string& iniPath)
{
    return {GetProfileString(iniPath, kSection, "Prefix"), GetProfileString(iniPath, kSection, "Wine"),
            GetProfileString(iniPath, kSection, "Start")};
}

bool SaveChoice(const std::string& iniPath, const Choice& choice)
{
    // The start key appears once the player has chosen a start.
    const bool start = !choice.start.empty() || !GetProfileString(iniPath, kSection, "Start").empty();
    // The && chain stops at the first failed write, so a failed Prefix write leaves Wine and Start
    // untouched.
    return WriteProfileString(iniPath, kSection, "Prefix", choice.prefix) &&
           WriteProfileString(iniPath, kSection, "Wine", choice.wine) &&
           (!start || WriteProfileString(iniPath, kSection, "Start", choice.start));
}

namespace {
std::optional<Environment>& TestEnvironment()
{
    static std::optional<Environment> env;
    return env;
}
} // namespace

std::optional<Environment> SetEnvironmentForTests(std::optional<Environment> env)
{
    std::optional<Environment> previous = std::move(TestEnvironment());
    // The moved-from value left by the previous line is overwritten here before anyone reads it.
    TestEnvironment() = std::move(env);
    return previous;
}

Environment Environment::FromProcess()
{
    // While a test environment is set, no process variable is read at all.
    if (TestEnvironment())
        return *TestEnvironment();
    Environment env;
    // An unset variable and one set to empty both leave the field empty.
    if (const char* p = std::getenv("WINEPREFIX"))
        env.winePrefix = p;
    if (const char* h = std::getenv("HOME"))
        env.home = h;
    if (const char* v = std::getenv("XDG_CONFIG_HOME"))
        env.xdgConfigHome = v;
    if (const char* v = std::getenv("XDG_DATA_HOME"))
        env.xdgDataHome = v;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"))
        env.xdgRuntimeDir = v;
    if (const char* v = std::getenv("PATH"))
        env.path = v;
    if (const char* v = std::getenv("STEAM_EXTRA_COMPAT_TOOLS_PATHS"))
        env.steamExtraCompatToolsPaths = v;
    return env;
}

// Relative XDG values are invalid and ignored, as the base directory rules say.
std::string Environment::configHome() const
{
    // With XDG_CONFIG_HOME="cfg" and HOME=/home/p this gives /home/p/.config; without HOME it
    // gives empty.
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        return xdgConfigHome;
    return home.empty() ? std::string() : home + "/.config";
}

std::string Environment::dataHome() const
{
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        return xdgDataHome;
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string SourceText(Source source)
{
    switch (source) {
    case Source::Choice:
        return "saved choice";
    case Source::Launcher:
        return "launcher";
    case Source::AboveInstallation:
        return "folder above the installation";
    case Source::WinePrefixVariable:
        return "WINEPREFIX";
    case Source::HomeWine:
        return "~/.wine";
    case Source::None:
        // None, and any value outside the enum, fall through to "none".
        break;
    }
    return "none";
}

std::string BitsText(Bits bits)
{
    switch (bits) {
    case Bits::Bits32:
        return "32-bit";
    case Bits::Bits64:
        return "64-bit";
    case Bits::Unknown:
        break;
    }
    return "unknown";
}

} // namespace wine
