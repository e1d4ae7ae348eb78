// zem-setup-cli: the setup tool's work without its window.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/invocation.h"
#include "core/file_exists.h"
#include "core/startup.h"
#include "core/version.h"
#include "platform/app.h"
#include "platform/ui_hooks.h"

namespace {

constexpr const char* kPrefix = "zem-setup-cli: ";

// A failure on stderr, every line of it after the program's name; the blank
// lines a message box puts between its parts are left out.
void PrintFailure(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            out += kPrefix + text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    std::fputs(out.c_str(), stderr);
}

// Message boxes become lines: failures on stderr, other messages on stdout.
// The boxes' titles name the window and are left out. Nothing here asks
// questions; a question would be answered No.
void InstallConsoleHooks()
{
    platform::SetMessageBoxHandler([](const std::string& text, const std::string&, int style) {
        if ((style & 0xF0) == platform::MbStop)
            PrintFailure(text);
        else
            std::printf("%s\n", text.c_str());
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

// The start-up checks' failures as the command line says them: which file
// is missing where. The window's own texts ask to reinstall ZEM Setup, which
// is wrong for a --dir that names some other folder. Empty when the folder
// holds both files.
std::string MissingInstallationFile(const std::string& appDir, bool fromDirOption)
{
    const std::string hint = fromDirOption ? "" : " (the folder of this program; --dir names the game folder)";
    std::error_code ec;
    if (!std::filesystem::is_directory(appDir, ec))
        return "no folder " + appDir;
    if (!modFileOps::FileExists(appDir + "\\Quel.exe"))
        return "no quel.exe in " + appDir + hint;
    if (!modFileOps::FileExists(appDir + "\\ZEM Setup.ini"))
        return "no ZEM Setup.ini in " + appDir + hint;
    return {};
}

int Run(const std::vector<std::string>& args)
{
    zemcli::Invocation inv;
    try {
        inv = zemcli::ParseArguments(args);
    } catch (const zemcli::UsageError& e) {
        std::fprintf(stderr, "%s%s\n%sTry 'zem-setup-cli --help'.\n", kPrefix, e.what(), kPrefix);
        return zemcli::ExitUsage;
    }
    if (inv.help) {
        const std::string text = inv.helpTopic ? zemcli::CommandHelpText(*inv.helpTopic) : zemcli::UsageText();
        std::fputs(text.c_str(), stdout);
        return zemcli::ExitOk;
    }
    if (inv.version) {
        std::printf("zem-setup-cli %s\n", zem::VersionText().c_str());
        return zemcli::ExitOk;
    }

    InstallConsoleHooks();
    modZEM_Setup_Main::StartupServices services;
    services.appDir = inv.dir ? InstallationFolder(*inv.dir) : platform::ApplicationDirectory();
    if (const std::string missing = MissingInstallationFile(services.appDir, inv.dir.has_value()); !missing.empty()) {
        PrintFailure(missing);
        return zemcli::ExitFailed;
    }
    // Writers take the window's single-instance lock for the rest of the
    // run, so the window and a second writer cannot work on the same files
    // at once. Readers need no lock.
    if (zemcli::ChangesInstallation(inv)) {
        const std::string dir = services.appDir;
        services.earlierInstanceRunning = [dir] { return modZEM_Setup_Main::InstallationInUse(dir); };
    }
    int status = zemcli::ExitFailed;
    services.loadAndShowMainWindow = [&] { status = zemcli::RunCommand(inv); };

    switch (modZEM_Setup_Main::Main(services)) {
    case modZEM_Setup_Main::StartupOutcome::AlreadyRunning:
        if (platform::CurrentInstanceLockState() == platform::InstanceLockState::Blocked) {
            PrintFailure("cannot lock the installation against a second ZEM Setup: " +
                         platform::InstanceLockProblem() + ". Nothing was changed.");
            return zemcli::ExitFailed;
        }
        PrintFailure("ZEM Setup is already working on " + services.appDir +
                     " (its window or another zem-setup-cli); nothing was changed. Try again when it has finished.");
        return zemcli::ExitFailed;
    case modZEM_Setup_Main::StartupOutcome::IniMissing:
    case modZEM_Setup_Main::StartupOutcome::GameMissing:
        return zemcli::ExitFailed; // removed in between: the start-up check has printed its message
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
        PrintFailure(e.what());
        return zemcli::ExitFailed;
    }
}
