#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/globals.h"
#include "core/ini_access.h"
#include "core/startup.h"
#include "core/version.h"
#include "platform/app.h"
#include "ui/desktop_session.h"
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
                       "Other arguments are ignored. The window needs a desktop session\n"
                       "(X11 or Wayland); the same work without a window: zem-setup-cli --help.\n",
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

// While the application connects to the window system, a failure Qt would
// end with an abort ends with the desktop-session message and status 1.
bool g_connecting = false;

void ReportUnreachableDesktop(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg && g_connecting) {
        const std::string why = "the one named cannot be reached: " + message.section(QLatin1Char('\n'), 0, 0).toStdString();
        std::fputs(zemui::NoDesktopSessionText(why).c_str(), stderr);
        _exit(1);
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// zem-setup --report-failure TEXT: TEXT in an error box titled in the
// tool's language. zem-setup-cli --desktop (the "Play Quellmark" menu
// entry) shows its failures so, where no terminal is seen.
int ReportFailure(const char* text)
{
    modZEM_Setup_Main::SetPathGlobals(platform::ApplicationDirectory());
    modZEM_Setup_Main::GuiLanguage =
        modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, "GUI_Language", "Language");
    std::string title = modZEM_Setup_Main::Text("Form.Caption");
    if (title.empty())
        title = "Quellmark ZEM Setup";
    zemui::UseQtTranslations(modZEM_Setup_Main::GuiLanguage);
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromLocal8Bit(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 0;
}

int main(int argc, char** argv)
{
    if (AnsweredOnTerminal(argc, argv))
        return 0;
    // No desktop: said here, before Qt would abort.
    if (const std::string why = zemui::MissingDesktopSession(); !why.empty()) {
        std::fputs(zemui::NoDesktopSessionText(why).c_str(), stderr);
        return 1;
    }
    // Shells match the window to the menu entry of this game folder by it.
    QGuiApplication::setDesktopFileName(zemui::DesktopEntryName(platform::ApplicationDirectory()));
    // One malloc arena for the few short helper threads: each thread's own
    // arena would hold its pages for the whole session.
    mallopt(M_ARENA_MAX, 1);
    zemui::StartupPreload preload(platform::ApplicationDirectory());
    g_connecting = true;
    const QtMessageHandler previous = qInstallMessageHandler(ReportUnreachableDesktop);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    g_connecting = false;
    if (argc >= 3 && std::strcmp(argv[1], "--report-failure") == 0)
        return ReportFailure(argv[2]);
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
            // Gamepads once the window is drawn; it never waits for them.
            mainWindow->StartGamepadOnceDrawn(qEnvironmentVariable("ZEM_GAMEPAD_REPLAY"));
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
