#include <QApplication>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>

#include "core/startup.h"
#include "core/version.h"
#include "platform/app.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/qt_hooks.h"
#include "ui/raise_channel.h"
#include "ui/startup_preload.h"

// --help and --version are answered on the terminal, before any window
// system is touched; every other argument is ignored.
static bool AnsweredOnTerminal(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("Usage: zem-setup [--help | --version]\n\n"
                       "Opens ZEM Setup for the Quellmark installation that holds this program:\n"
                       "video, audio, game language and content options, and the game's start.\n"
                       "Other arguments are ignored. The same work without a window:\n"
                       "zem-setup-cli --help.\n",
                       stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zem-setup %s\n", zem::VersionText().c_str());
            return true;
        }
    }
    return false;
}

int main(int argc, char** argv)
{
    if (AnsweredOnTerminal(argc, argv))
        return 0;
    // One malloc arena for the few short helper threads: each thread's own
    // arena would hold its pages for the whole session.
    mallopt(M_ARENA_MAX, 1);
    zemui::StartupPreload preload(platform::ApplicationDirectory());
    QApplication app(argc, argv);
    zemui::InstallQtHooks();

    std::unique_ptr<frmZEM_Setup_Main> mainWindow;
    bool loaded = false;
    auto outcome = modZEM_Setup_Main::Main(zemui::WithRaiseRequest(modZEM_Setup_Main::DefaultStartupServices([&] {
        zemui::StartupPreload::Wait();
        mainWindow = std::make_unique<frmZEM_Setup_Main>();
        // A load that failed has shown its error box; end without writing anything.
        loaded = mainWindow->Form_Load();
        if (loaded) {
            mainWindow->show();
            std::string why;
            if (!zemui::ServeRaiseRequests(mainWindow.get(), &why))
                std::fprintf(stderr, "zem-setup: a second start cannot bring this window forward: %s\n", why.c_str());
        }
    })));
    if (outcome != modZEM_Setup_Main::StartupOutcome::WindowOpened)
        return 0;
    if (!loaded)
        return 1;
    return app.exec();
}
