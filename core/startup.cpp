#include "core/startup.h"

#include "core/file_exists.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/app.h"
#include "platform/ui_hooks.h"

namespace modZEM_Setup_Main {

StartupOutcome Main(const StartupServices& services)
{
    if (services.earlierInstanceRunning && services.earlierInstanceRunning()) {
        if (services.endProcess)
            services.endProcess();
        return StartupOutcome::AlreadyRunning;
    }
    SetPathGlobals(services.appDir);
    // Read before the file is tested: a missing file simply gives no language.
    GuiLanguage = ReadIniValue(IniPath, "GUI_Language", "Language");

    if (!modFileOps::FileExists(services.appDir + "\\ZEM Setup.ini")) {
        platform::ShowMessageBox("ZEM Setup.ini is missing. Please reinstall ZEM Setup!", "Quellmark ZEM Setup",
                                 platform::MbStop);
        return StartupOutcome::IniMissing;
    }
    if (!modFileOps::FileExists(services.appDir + "\\Quel.exe")) {
        const std::string text = ReadIniValue(IniPath, GuiLanguage, "QuelMissing.Message");
        const std::string title = ReadIniValue(IniPath, GuiLanguage, "Form.Caption");
        platform::ShowMessageBox(text, title, platform::MbStop);
        return StartupOutcome::GameMissing;
    }
    if (services.loadAndShowMainWindow)
        services.loadAndShowMainWindow();
    return StartupOutcome::WindowOpened;
}

namespace {

std::string FolderOf(const std::string& gamePath)
{
    return gamePath.substr(0, gamePath.find_last_of('\\'));
}

} // namespace

std::vector<std::string> InstanceLockFolders(const std::string& appDir)
{
    const InstallationPaths paths = PathsFor(appDir);
    return {FolderOf(paths.versionFile), FolderOf(paths.defaultCfg), FolderOf(paths.settingsCfg)};
}

bool InstallationInUse(const std::string& appDir)
{
    return !platform::AcquireInstanceLock(appDir, InstanceLockFolders(appDir));
}

StartupServices DefaultStartupServices(std::function<void()> loadAndShowMainWindow)
{
    StartupServices s;
    s.appDir = platform::ApplicationDirectory();
    const std::string dir = s.appDir;
    s.earlierInstanceRunning = [dir] { return InstallationInUse(dir); };
    s.endProcess = [] { platform::EndProcessNow(0); };
    s.loadAndShowMainWindow = std::move(loadAndShowMainWindow);
    return s;
}

} // namespace modZEM_Setup_Main
