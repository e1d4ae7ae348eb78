// Settings, value displays, defaults and logo rotation of the main window.
// (Being written; empty bodies keep the window linkable meanwhile.)
#include "ui/frmZEM_Setup_Main.h"

bool frmZEM_Setup_Main::LoadSettings() { return true; }
bool frmZEM_Setup_Main::SaveSettings() { return true; }
void frmZEM_Setup_Main::sldZEM_Gamma_Scroll() {}
void frmZEM_Setup_Main::sldZEM_MasterVolume_Scroll() {}
void frmZEM_Setup_Main::sldZEM_AmbientVolume_Scroll() {}
void frmZEM_Setup_Main::sldZEM_InterfaceVolume_Scroll() {}
void frmZEM_Setup_Main::sldZEM_CinematicVolume_Scroll() {}
void frmZEM_Setup_Main::sldZEM_MusicVolume_Scroll() {}
void frmZEM_Setup_Main::btnZEM_GraphicDefaults_Click() {}
void frmZEM_Setup_Main::btnZEM_SoundDefaults_Click() {}
void frmZEM_Setup_Main::tmrZEM_Setup_Timer() {}
void frmZEM_Setup_Main::chkZEM_Random_Click() {}
