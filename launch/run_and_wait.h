#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace modShell {

struct StartResult {
    bool ok = false;
    std::string program; // the program the line named (its disk path when found)
    int error = 0;       // errno of a failed start, or platform::ErrNoWine
    std::string reason;  // readable text for error
    int pid = 0;         // the started process, when ok and known
};

// Starts a whole command line as an independent process and waits for it:
// 0 returns at once, a positive value waits at most that many milliseconds,
// -1 until it ends. Reports whether the start worked; the game's own exit
// status is never looked at.
StartResult RunAndWait(const std::string& commandLine, int32_t waitMilliseconds);

// The starter RunAndWait goes through. Tests of the window install one that
// records the command lines. Returns the starter it replaced; an empty
// function puts the real one back.
using ProcessStarter = std::function<StartResult(const std::string& commandLine, int32_t waitMilliseconds)>;
ProcessStarter SetProcessStarter(ProcessStarter starter);

// The error box for a failed start: "StartFailed.Message", the program and
// the reason, title "Form.Caption", style 16.
void ReportStartFailure(const StartResult& result);

// The window-free part of a game or test-map start, after the settings are
// saved: builds the command line, starts it without waiting and reports a
// failed start. The result tells the window whether the game is running.
StartResult StartGame(const std::string& appDir, int driverIndex, bool fullscreen, int modeIndex,
                      const std::string& mapName);

} // namespace modShell
