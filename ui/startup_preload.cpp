#include "ui/startup_preload.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

#include "ui/wine_discovery.h"
#include "core/globals.h"
#include "platform/ini.h"
#include "platform/path.h"

namespace zemui {

namespace {
StartupPreload* g_running = nullptr;
}

StartupPreload::StartupPreload(const std::string& appDir)
{
    // The launchers' records may take long, or never answer: not waited for here.
    SetStartupDiscovery(WineDiscovery::Start(appDir, modZEM_Setup_Main::PathsFor(appDir).ini));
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

void StartupPreload::Wait()
{
    if (g_running == nullptr)
        return;
    g_running->thread_.join();
    g_running = nullptr;
}

} // namespace zemui
