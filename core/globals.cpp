#include "core/globals.h"

namespace modZEM_Setup_Main {

std::string AppDir;
std::string IniPath;
std::string SettingsCfgPath;
std::string DefaultCfgPath;
std::string VersionFilePath;
std::string GuiLanguage;

void SetPathGlobals(const std::string& appDir)
{
    AppDir = appDir;
    IniPath = appDir + "\\ZEM Setup.ini";
    SettingsCfgPath = appDir + "\\queldata\\SAVE\\GLOBAL\\Settings.cfg";
    DefaultCfgPath = appDir + "\\queldata\\CONFIGS\\Default.cfg";
    VersionFilePath = appDir + "\\queldata\\version.quel";
}

} // namespace modZEM_Setup_Main
