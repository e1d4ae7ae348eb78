// Game and test-map start from the main window.
#include <QComboBox>
#include <QRadioButton>

#include "core/globals.h"
#include "launch/command_line.h"
#include "core/ini_access.h"
#include "launch/run_and_wait.h"
#include "launch/wine_summary.h"
#include "platform/ui_hooks.h"
#include "ui/frmZEM_Setup_Main.h"

bool frmZEM_Setup_Main::LaunchGame(const QString& mapName)
{
    // The game starts in the set-up the window shows, or not at all.
    if (!wine_) {
        platform::ShowMessageBox(modShell::WineNotKnownText(wineUnread_), modZEM_Setup_Main::Text("Form.Caption"),
                                 wineUnread_.empty() ? platform::MbInfo : platform::MbStop);
        return false;
    }
    // A save that failed has shown its box; starting the game with settings
    // other than those on screen would look like success.
    if (!SaveSettings())
        return false;
    const modShell::StartResult started = modShell::StartGame(
        modZEM_Setup_Main::AppDir, cmbZEM_GLDriver->currentIndex(), optZEM_Fullscreen[0]->isChecked(),
        cmbZEM_Resolution->currentIndex(), mapName.toStdString(), *wine_);
    return started.ok;
}

void frmZEM_Setup_Main::btnZEM_StartQuel_Click()
{
    // A failed start has been reported; the window stays for another try.
    if (LaunchGame(QString()))
        close();
}

void frmZEM_Setup_Main::btnZEM_TestMap_Click()
{
    const QString entry = cmbZEM_Map->currentIndex() >= 0 ? cmbZEM_Map->currentText() : QString();
    if (entry.trimmed().isEmpty())
        return;
    LaunchGame(QString::fromStdString(modShell::MapNameFromEntry(entry.toStdString())));
}
