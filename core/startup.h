#pragma once
#include <functional>
#include <string>
#include <vector>

namespace modZEM_Setup_Main {

enum class StartupOutcome { AlreadyRunning, IniMissing, GameMissing, WindowOpened };

struct StartupServices {
    std::string appDir;
    std::function<bool()> earlierInstanceRunning; // asked once, first
    std::function<void()> endProcess;             // ends at once; may return in tests
    std::function<void()> loadAndShowMainWindow;  // runs the window's load, then shows it
};

// The start procedure: instance check, path globals, interface language,
// the INI test before the game executable test, then the main window.
StartupOutcome Main(const StartupServices& services);

// The folders inside the installation that hold the files the tool keeps
// there (the game's data folder, the config files' folders), as game paths.
std::vector<std::string> InstanceLockFolders(const std::string& appDir);

// Takes the installation's single-instance lock in the installation folder
// and in those folders; true when another run holds it or the lock's place
// was refused (platform::CurrentInstanceLockState() tells which).
bool InstallationInUse(const std::string& appDir);

// The services of the real program: this executable's folder, the
// installation's instance lock and an immediate exit.
StartupServices DefaultStartupServices(std::function<void()> loadAndShowMainWindow);

} // namespace modZEM_Setup_Main
