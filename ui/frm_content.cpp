// Game language switch and content options of the main window.
// (Being written; empty bodies keep the window linkable meanwhile.)
#include "ui/frmZEM_Setup_Main.h"

void frmZEM_Setup_Main::optLanguage_Click(int) {}
void frmZEM_Setup_Main::btnZEM_Set_Click() {}
void frmZEM_Setup_Main::RestoreBaseLanguage() {}
void frmZEM_Setup_Main::LoadContentOptions() {}
void frmZEM_Setup_Main::btnZEM_OK_Click() {}
