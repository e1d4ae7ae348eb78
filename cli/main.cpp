// zem-setup-cli: the setup tool's work without its window.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/invocation.h"
#include "core/startup.h"
#include "core/version.h"
#include "platform/app.h"
#include "platform/ui_hooks.h"

namespace {

// Message boxes become lines: failures on stderr with their title, other
// messages on stdout. Nothing here asks questions; a question would be
// answered No.
void InstallConsoleHooks()
{
    platform::SetMessageBoxHandler([](const std::string& text, const std::string& title, int style) {
        if ((style & 0xF0) == platform::MbStop) {
            if (title.empty())
                std::fprintf(stderr, "%s\n", text.c_str());
            else
                std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        } else {
            std::printf("%s\n", text.c_str());
        }
        return (style & 0x0F) == 4 ? platform::IdNo : platform::IdOk;
    });
    platform::SetBusyHandler([](bool) {});
    platform::SetPumpHandler([] {});
}

// --dir as the window would see its own folder: absolute, links resolved,
// no trailing separator. The instance lock is keyed on this text.
std::string InstallationFolder(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::canonical(dir, ec);
    if (ec)
        p = fs::absolute(dir).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

int Run(const std::vector<std::string>& args)
{
    zemcli::Invocation inv;
    try {
        inv = zemcli::ParseArguments(args);
    } catch (const zemcli::UsageError& e) {
        std::fprintf(stderr, "zem-setup-cli: %s\nTry 'zem-setup-cli --help'.\n", e.what());
        return zemcli::ExitUsage;
    }
    if (inv.help) {
        std::fputs(zemcli::UsageText().c_str(), stdout);
        return zemcli::ExitOk;
    }
    if (inv.version) {
        std::printf("zem-setup-cli %s\n", zem::VersionText().c_str());
        return zemcli::ExitOk;
    }

    InstallConsoleHooks();
    modZEM_Setup_Main::StartupServices services;
    services.appDir = inv.dir ? InstallationFolder(*inv.dir) : platform::ApplicationDirectory();
    // Writers take the window's single-instance lock for the rest of the
    // run, so the window and a second writer cannot work on the same files
    // at once. Readers need no lock.
    if (zemcli::ChangesInstallation(inv)) {
        const std::string dir = services.appDir;
        services.earlierInstanceRunning = [dir] { return !platform::AcquireInstanceLock(dir); };
    }
    int status = zemcli::ExitFailed;
    services.loadAndShowMainWindow = [&] { status = zemcli::RunCommand(inv); };

    switch (modZEM_Setup_Main::Main(services)) {
    case modZEM_Setup_Main::StartupOutcome::AlreadyRunning:
        std::fprintf(stderr,
                     "zem-setup-cli: ZEM Setup is already working on %s (its window or another zem-setup-cli); "
                     "nothing was changed. Try again when it has finished.\n",
                     services.appDir.c_str());
        return zemcli::ExitFailed;
    case modZEM_Setup_Main::StartupOutcome::IniMissing:
    case modZEM_Setup_Main::StartupOutcome::GameMissing:
        return zemcli::ExitFailed; // the start-up check has printed its message
    case modZEM_Setup_Main::StartupOutcome::WindowOpened:
        break;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zem-setup-cli: %s\n", e.what());
        return zemcli::ExitFailed;
    }
}
