#include "core/globals.h"

#include <utility>

namespace modZEM_Setup_Main {

std::string AppDir;
std::string IniPath;
std::string SettingsCfgPath;
std::string DefaultCfgPath;
std::string VersionFilePath;
std::string GuiLanguage;

InstallationPaths PathsFor(const std::string& appDir)
{
    return {appDir + "\\ZEM Setup.ini", appDir + "\\queldata\\SAVE\\GLOBAL\\Settings.cfg",
            appDir + "\\queldata\\CONFIGS\\Default.cfg", appDir + "\\queldata\\version.quel"};
}

void SetPathGlobals(const std::string& appDir)
{
    AppDir = appDir;
    InstallationPaths paths = PathsFor(appDir);
    IniPath = std::move(paths.ini);
    SettingsCfgPath = std::move(paths.settingsCfg);
    DefaultCfgPath = std::move(paths.defaultCfg);
    VersionFilePath = std::move(paths.versionFile);
}

} // namespace modZEM_Setup_Main
