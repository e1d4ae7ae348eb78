#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/process.h"
#include "wine/wine.h"

namespace modShell {

struct StartResult {
    bool ok = false;
    std::string program; // the program started (its disk path when found)
    int error = 0;       // errno of a failed start, or platform::ErrNoWine
    std::string reason;  // readable text for error
    int pid = 0;         // the started process, when ok and known
};

// A start: the command line as built and, when the caller knows it, exactly
// which program runs with which arguments, environment and working folder.
// Without that, the program is found by reading the line.
struct StartRequest {
    std::string commandLine;
    std::optional<platform::ExactProgram> exact;
    std::string program; // the program for messages when exact has none (no wine)
    wine::Launcher through = wine::Launcher::None; // the launcher the game starts through
    std::string missingLauncher; // its program, not found: the game starts directly instead
    bool argumentsDropped = false; // the launcher passes the game none: its settings reach it through its files
    std::string refused; // why the game cannot be started as set up; nothing is started then
};

// Starts a whole command line as an independent process and waits for it
// (a refused request fails at once, with its reason, and starts nothing):
// 0 returns at once, a positive value waits at most that many milliseconds,
// -1 until it ends. Reports whether the start worked; the game's own exit
// status is never looked at.
StartResult RunAndWait(const std::string& commandLine, int32_t waitMilliseconds);
StartResult RunAndWait(const StartRequest& request, int32_t waitMilliseconds);

// The starter RunAndWait goes through. Tests of the window install one that
// records the starts. Returns the starter it replaced; an empty function
// puts the real one back.
using ProcessStarter = std::function<StartResult(const StartRequest& request, int32_t waitMilliseconds)>;
ProcessStarter SetProcessStarter(ProcessStarter starter);

// The error box for a failed start: "StartFailed.Message", the program and
// the reason, title "Form.Caption", style 16.
void ReportStartFailure(const StartResult& result);

// What a game start runs. The program is the installation's own quel.exe as
// found on disk (never a file guessed from the line's words); a Windows
// program runs through the launcher that owns the installation (Steam,
// Heroic, Bottles with the game's arguments; Lutris, which passes none, when
// no test map needs them) unless the player chose the direct start, else
// through the wine program of the installation's Wine set-up with
// WINEPREFIX set to its prefix when it has one (or umu-run, where the
// launcher runs the build through umu, and for a Steam game's Proton build
// when umu is installed). The arguments are the words of the line after
// "<appDir>\quel.exe", as the game always received them; the working
// folder is the installation folder.
StartRequest PlanGameStart(const std::string& appDir, const std::string& commandLine,
                           const wine::GameWine& wine);

// A shell command that runs the same: "cd DIR && NAME=VALUE PROGRAM ARGS",
// every word quoted where a shell would read it otherwise.
std::string ShellCommand(const platform::ExactProgram& prog);

// The window-free part of a game or test-map start, after the settings are
// saved: builds the command line, starts it in the given Wine set-up (the
// one the window shows, or the command found) without waiting and reports a
// failed start. The result tells the window whether the game is running.
StartResult StartGame(const std::string& appDir, int driverIndex, bool fullscreen, int modeIndex,
                      const std::string& mapName, const wine::GameWine& wine);

} // namespace modShell
