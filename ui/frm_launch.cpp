// Game and test-map start from the main window.
#include <QComboBox>
#include <QRadioButton>

#include "core/globals.h"
#include "launch/command_line.h"
#include "launch/run_and_wait.h"
#include "ui/frmZEM_Setup_Main.h"

bool frmZEM_Setup_Main::LaunchGame(const QString& mapName)
{
    // A save that failed has shown its box; starting the game with settings
    // other than those on screen would look like success.
    if (!SaveSettings())
        return false;
    const modShell::StartResult started =
        modShell::StartGame(modZEM_Setup_Main::AppDir, cmbZEM_GLDriver->currentIndex(),
                            optZEM_Fullscreen[0]->isChecked(), cmbZEM_Resolution->currentIndex(), mapName.toStdString());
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
