#include "cli_runner.h"

#include <set>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zemtest {

const char* const kMinimalShow = "driver = opengl\n"
                                 "fullscreen = on\n"
                                 "resolution = 640x480\n"
                                 "gamma = 1.3\n"
                                 "fancy-menu = on\n"
                                 "ambient-volume = 0.5\n"
                                 "dialog-volume = 0.7\n"
                                 "interface-volume = 0.5\n"
                                 "master-volume = 0.8\n"
                                 "music-volume = 0.4\n"
                                 "sound-3d = off\n"
                                 "debug = off\n";

std::string CaseName(std::size_t index, const std::string& text)
{
    std::string name = std::to_string(index) + "_";
    for (char c : text)
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return name;
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& configHome, const std::string& program)
{
    TempDir io;
    const std::string outPath = io.path("out");
    const std::string errPath = io.path("err");

    std::vector<std::string> env;
    // The machine's own Wine prefixes ($WINEPREFIX, ~/.wine) stay out of
    // the tests: HOME is the test's configuration folder.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*e, "WINEPREFIX=", 11) != 0 &&
            std::strncmp(*e, "HOME=", 5) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + configHome);
    env.push_back("HOME=" + configHome);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(rc));
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    CliRun run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}

CliInstall::CliInstall(TempInstall::Layout layout) : inst_(layout)
{
    if (layout == TempInstall::Layout::Demo) {
        inst_.write("quel.exe", "#!/bin/sh\necho \"$*\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        ::chmod(inst_.path("quel.exe").c_str(), 0755);
    }
}

std::string CliInstall::appDir() const
{
    return std::filesystem::canonical(inst_.dir()).string();
}

CliRun CliInstall::run(std::vector<std::string> args) const
{
    args.insert(args.begin(), {"--dir", inst_.dir()});
    return RunCli(args, config_.dir());
}

std::string CliInstall::snapshot() const
{
    return SnapshotTree(inst_.dir()) + "--- registry\n" + SnapshotTree(config_.dir());
}

std::string CliInstall::gameArguments(std::chrono::milliseconds wait) const
{
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!inst_.exists("args.txt") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return inst_.exists("args.txt") ? inst_.read("args.txt") : std::string("(not started)");
}

nlohmann::ordered_json ParseCliJson(const std::string& text, std::string& duplicate)
{
    using Json = nlohmann::ordered_json;
    std::vector<std::set<std::string>> names; // of each object being read
    duplicate.clear();
    return Json::parse(text, [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            names.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            names.pop_back();
        } else if (event == Json::parse_event_t::key) {
            if (!names.back().insert(parsed.get<std::string>()).second && duplicate.empty())
                duplicate = parsed.get<std::string>();
        }
        return true;
    });
}

} // namespace zemtest
