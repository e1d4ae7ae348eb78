#include "launch/run_and_wait.h"

#include "core/globals.h"
#include "core/ini_access.h"
#include "launch/command_line.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/process.h"
#include "wine/start.h"

namespace modShell {

namespace {

StartResult FromPlatform(const platform::StartedProcess& p)
{
    return StartResult{p.ok, p.program, p.error, p.reason, p.pid};
}

StartResult StartWithPlatform(const StartRequest& request, int32_t waitMilliseconds)
{
    if (!request.exact)
        return FromPlatform(platform::StartProcess(request.commandLine, waitMilliseconds));
    if (request.exact->program.empty())
        return StartResult{false, request.program, platform::ErrNoWine, "wine was not found", 0};
    StartResult r = FromPlatform(platform::StartProgram(*request.exact, waitMilliseconds));
    if (!request.program.empty())
        r.program = request.program;
    return r;
}

ProcessStarter& CurrentStarter()
{
    static ProcessStarter starter = StartWithPlatform;
    return starter;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > i)
            words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string ShellWord(const std::string& word)
{
    static const std::string safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-";
    if (!word.empty() && word.find_first_not_of(safe) == std::string::npos)
        return word;
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace

StartResult RunAndWait(const std::string& commandLine, int32_t waitMilliseconds)
{
    StartRequest request;
    request.commandLine = commandLine;
    return RunAndWait(request, waitMilliseconds);
}

StartResult RunAndWait(const StartRequest& request, int32_t waitMilliseconds)
{
    if (!request.refused.empty())
        return StartResult{false, request.program, 0, request.refused, 0};
    return CurrentStarter()(request, waitMilliseconds);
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

StartRequest PlanGameStart(const std::string& appDir, const std::string& commandLine,
                           const wine::GameWine& wine)
{
    const std::string programText = appDir + "\\quel.exe";
    std::vector<std::string> args;
    if (commandLine.compare(0, programText.size(), programText) == 0)
        args = Words(commandLine.substr(programText.size()));
    const std::string game = platform::ResolvePath(programText);

    StartRequest request;
    request.commandLine = commandLine;
    request.exact = platform::ExactProgram{};
    request.program = game;
    platform::ExactProgram& prog = *request.exact;
    if (platform::IsWindowsProgram(game)) {
        wine::GameStartPlan plan = wine::PlanWindowsStart(wine, game, args, platform::ResolvePath(appDir),
                                                          wine::Environment::FromProcess());
        prog = std::move(plan.program);
        request.through = plan.through;
        request.missingLauncher = plan.missing;
        request.argumentsDropped = plan.argumentsDropped;
        request.refused = plan.refused;
        if (plan.through != wine::Launcher::None)
            request.program = prog.program; // a failed start names the launcher's program
    } else {
        // A native build of the game still gets the prefix its Windows
        // helpers would use.
        prog.program = game;
        prog.args = std::move(args);
        if (wine.hasPrefix())
            prog.environment.emplace_back("WINEPREFIX", wine.prefix.folder);
    }
    // The game looks for its data beside itself, as a shortcut's "Start in" sets it.
    prog.workingDir = platform::ResolvePath(appDir);
    return request;
}

std::string ShellCommand(const platform::ExactProgram& prog)
{
    std::string out;
    if (!prog.workingDir.empty())
        out += "cd " + ShellWord(prog.workingDir) + " && ";
    for (const auto& [name, value] : prog.environment)
        out += name + "=" + ShellWord(value) + " ";
    out += ShellWord(prog.program);
    for (const std::string& a : prog.args)
        out += " " + ShellWord(a);
    return out;
}

StartResult StartGame(const std::string& appDir, int driverIndex, bool fullscreen, int modeIndex,
                      const std::string& mapName, const wine::GameWine& wine)
{
    const std::string line = BuildGameCommandLine(appDir, driverIndex, fullscreen, modeIndex, mapName);
    StartResult result = RunAndWait(PlanGameStart(appDir, line, wine), 0);
    if (!result.ok)
        ReportStartFailure(result);
    return result;
}

} // namespace modShell
