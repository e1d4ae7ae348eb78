#include <QApplication>
#include <memory>

#include "core/startup.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/logo_pictures.h"
#include "ui/qt_hooks.h"
#include "ui/raise_channel.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zemui::InstallQtHooks();
    zemui::StartDecodingLogoPictures();

    std::unique_ptr<frmZEM_Setup_Main> mainWindow;
    bool loaded = false;
    auto outcome = modZEM_Setup_Main::Main(zemui::WithRaiseRequest(modZEM_Setup_Main::DefaultStartupServices([&] {
        mainWindow = std::make_unique<frmZEM_Setup_Main>();
        // A load that failed has shown its error box; end without writing anything.
        loaded = mainWindow->Form_Load();
        if (loaded) {
            mainWindow->show();
            zemui::ServeRaiseRequests(mainWindow.get());
        }
    })));
    if (outcome != modZEM_Setup_Main::StartupOutcome::WindowOpened)
        return 0;
    if (!loaded)
        return 1;
    return app.exec();
}
