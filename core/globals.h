#pragma once
#include <string>

// Installation paths and the interface language, shared by every part of the
// tool. Set once at start-up; tests set them for a temporary installation.
namespace modZEM_Setup_Main {

extern std::string AppDir; // application directory, no trailing separator
extern std::string IniPath;
extern std::string SettingsCfgPath;
extern std::string DefaultCfgPath;
extern std::string VersionFilePath;
extern std::string GuiLanguage;

struct InstallationPaths {
    std::string ini, settingsCfg, defaultCfg, versionFile;
};
// The four files' paths for an application directory.
InstallationPaths PathsFor(const std::string& appDir);

// Sets AppDir and the four path globals, in order.
void SetPathGlobals(const std::string& appDir);

} // namespace modZEM_Setup_Main
