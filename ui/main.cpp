#include <QApplication>
#include <memory>

#include "core/startup.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/qt_hooks.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zemui::InstallQtHooks();

    std::unique_ptr<frmZEM_Setup_Main> mainWindow;
    bool loaded = false;
    auto outcome = modZEM_Setup_Main::Main(modZEM_Setup_Main::DefaultStartupServices([&] {
        mainWindow = std::make_unique<frmZEM_Setup_Main>();
        // A load that failed has shown its error box; end without writing anything.
        loaded = mainWindow->Form_Load();
        if (loaded)
            mainWindow->show();
    }));
    if (outcome != modZEM_Setup_Main::StartupOutcome::WindowOpened)
        return 0;
    if (!loaded)
        return 1;
    return app.exec();
}
