#include "launch/run_and_wait.h"

#include "core/ini_access.h"
#include "launch/command_line.h"
#include "platform/error.h"
#include "platform/process.h"

namespace modShell {

namespace {

StartResult StartWithPlatform(const std::string& commandLine, int32_t waitMilliseconds)
{
    platform::StartedProcess p = platform::StartProcess(commandLine, waitMilliseconds);
    return StartResult{p.ok, p.program, p.error, p.reason, p.pid};
}

ProcessStarter& CurrentStarter()
{
    static ProcessStarter starter = StartWithPlatform;
    return starter;
}

} // namespace

StartResult RunAndWait(const std::string& commandLine, int32_t waitMilliseconds)
{
    return CurrentStarter()(commandLine, waitMilliseconds);
}

ProcessStarter SetProcessStarter(ProcessStarter starter)
{
    ProcessStarter previous = std::move(CurrentStarter());
    CurrentStarter() = starter ? std::move(starter) : ProcessStarter(StartWithPlatform);
    return previous;
}

void ReportStartFailure(const StartResult& result)
{
    std::string reason = result.reason;
    if (result.error == platform::ErrNoWine) {
        std::string text = modZEM_Setup_Main::Text("NoWine.Message");
        if (!text.empty())
            reason = text;
    }
    modZEM_Setup_Main::ShowErrorMessage("StartFailed.Message", zem::Error(result.program, reason, result.error));
}

StartResult StartGame(const std::string& appDir, int driverIndex, bool fullscreen, int modeIndex,
                      const std::string& mapName)
{
    StartResult result = RunAndWait(BuildGameCommandLine(appDir, driverIndex, fullscreen, modeIndex, mapName), 0);
    if (!result.ok)
        ReportStartFailure(result);
    return result;
}

} // namespace modShell
