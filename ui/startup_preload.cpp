#include "ui/startup_preload.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <utility>

#include "platform/ini.h"

namespace zemui {

namespace {
StartupPreload* g_running = nullptr;
}

StartupPreload::StartupPreload(std::string iniPath)
{
    try {
        thread_ = std::thread([ini = std::move(iniPath)] {
            FcInit();
            // Any read parses the whole file into the cache.
            platform::GetProfileString(ini, "GUI_Language", "Language");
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
