// Game and test-map start from the main window.
// (Being written; empty bodies keep the window linkable meanwhile.)
#include "ui/frmZEM_Setup_Main.h"

void frmZEM_Setup_Main::LaunchGame(const QString&) {}
void frmZEM_Setup_Main::btnZEM_StartQuel_Click() {}
void frmZEM_Setup_Main::btnZEM_TestMap_Click() {}
