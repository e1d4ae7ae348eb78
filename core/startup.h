#pragma once
#include <functional>
#include <string>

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

// The services of the real program: this executable's folder, the
// installation's instance lock and an immediate exit.
StartupServices DefaultStartupServices(std::function<void()> loadAndShowMainWindow);

} // namespace modZEM_Setup_Main
