#include "ui/frmZEM_Setup_Main.h"

#include "core/ini_access.h"

frmZEM_Setup_Main::frmZEM_Setup_Main(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmZEM_Setup_Main");
}

void frmZEM_Setup_Main::Form_Load()
{
    setWindowTitle(QString::fromStdString(modZEM_Setup_Main::Text("Form.Caption")));
}
