#include "ui/startup_preload.h"

#include <fontconfig/fontconfig.h>

#include <optional>
#include <system_error>

#include "content/content_options.h"
#include "core/globals.h"
#include "platform/ini.h"
#include "platform/path.h"

namespace zemui {

namespace {
StartupPreload* g_running = nullptr;
std::optional<bool> g_swearingOff; // set on the preload's thread, read after it is joined
std::optional<wine::GameWine> g_wine; // likewise
}

StartupPreload::StartupPreload(const std::string& appDir)
{
    try {
        thread_ = std::thread([appDir, paths = modZEM_Setup_Main::PathsFor(appDir)] {
            // Best effort: whatever fails here is done again, and reported,
            // where the window needs it.
            try {
                FcInit();
                // Any read parses the whole file into the cache.
                platform::GetProfileString(paths.ini, "GUI_Language", "Language");
                platform::GetProfileString(paths.versionFile, "Version", "Language");
                platform::ResolvePath(paths.settingsCfg);
                platform::ResolvePath(paths.defaultCfg);
                // The game's Wine set-up (a launcher's records, the prefix)
                // and the value from its hive; one that waits for Wine is
                // read by the window once it shows.
                const wine::GameWine g = wine::ForInstallation(appDir, paths.ini);
                g_wine = g;
                if (!modContentOptions::SwearingOffReadWaits(g))
                    g_swearingOff = modContentOptions::SwearingOffTicks(g);
            } catch (...) {
            }
        });
        g_running = this;
    } catch (const std::system_error&) {
    }
}

StartupPreload::~StartupPreload()
{
    Wait();
}

std::optional<bool> StartupPreload::TakeSwearingOff()
{
    if (g_running != nullptr)
        return std::nullopt;
    std::optional<bool> value = g_swearingOff;
    g_swearingOff.reset();
    return value;
}

std::optional<wine::GameWine> StartupPreload::TakeWine()
{
    if (g_running != nullptr)
        return std::nullopt;
    std::optional<wine::GameWine> value = std::move(g_wine);
    g_wine.reset();
    return value;
}

void StartupPreload::Wait()
{
    if (g_running == nullptr)
        return;
    g_running->thread_.join();
    g_running = nullptr;
}

} // namespace zemui
