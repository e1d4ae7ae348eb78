#pragma once
// A main window loaded in a temporary installation, with message boxes
// recorded, the registry in the installation's folder and the end of the
// tool caught.
#include <QString>

#include <memory>
#include <string>

#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/registry.h"
#include "support/message_script.h"
#include "support/temp_install.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/wine_discovery.h"

namespace zemtest {

class UiSession {
public:
    // guiLanguage: the "GUI_Language" value the start-up reads.
    explicit UiSession(const std::string& guiLanguage = "English")
    {
        previousRegistry_ = platform::SetRegistryFileForTests(inst.path("registry.reg"));
        // The load takes the Wine set-up however busy the machine is.
        zemui::WineDiscovery::SetStartupBudget(std::chrono::seconds(20));
        modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "GUI_Language", "Language", guiLanguage);
        modZEM_Setup_Main::GuiLanguage =
            modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, "GUI_Language", "Language");
    }
    ~UiSession()
    {
        window.reset();
        platform::SetRegistryFileForTests(previousRegistry_);
    }
    UiSession(const UiSession&) = delete;
    UiSession& operator=(const UiSession&) = delete;

    // Creates the window and runs its load; false when the load failed.
    bool load()
    {
        window = std::make_unique<frmZEM_Setup_Main>();
        window->EndTool = [this] { ++endCalls; };
        return window->Form_Load();
    }

    // An interface text of the given section.
    QString text(const char* section, const char* key) const
    {
        return QString::fromStdString(modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, section, key));
    }

    TempInstall inst;
    MessageScript boxes;
    std::unique_ptr<frmZEM_Setup_Main> window;
    int endCalls = 0;

private:
    std::string previousRegistry_;
};

} // namespace zemtest
