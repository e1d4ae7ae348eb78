#include "cli/desktop_report.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "platform/app.h"

extern char** environ;

namespace zemcli {

namespace {

// Runs a program with the arguments and waits; true when it ended with 0.
bool RunToEnd(const std::string& program, std::vector<std::string> args, bool searchPath)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

void ReportOnDesktop(const std::string& text)
{
    const std::string window = platform::ApplicationDirectory() + "/zem-setup";
    if (RunToEnd(window, {"zem-setup", "--report-failure", text}, false))
        return;
    RunToEnd("notify-send", {"notify-send", "--app-name=Quellmark", "--icon=dialog-error", "Quellmark", text}, true);
}

} // namespace zemcli
