#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <sys/types.h>

#include "wine/wine.h"

namespace zemui {

// The game's Wine set-up (the launchers' records, the prefix, its
// wineserver) found once for the window, on a helper thread of its own: a
// launcher file that never answers (a pipe, a hung disk) holds that thread,
// never the window. The window waits for it at most its start-up budget and
// then shows it as still being read; a read that has not ended after
// kGiveUp is abandoned and named. A thread that never returns is left to the
// end of the process.
class WineDiscovery {
public:
    struct Result {
        wine::GameWine wine;
        std::optional<bool> swearingOff; // "Swearing Off" ticks its box; nothing when that read waits for Wine
    };

    // How long the window's load waits for the set-up (100 ms); window tests
    // on a loaded machine wait longer, so that their loads stay alike.
    static std::chrono::milliseconds StartupBudget();
    static std::chrono::milliseconds SetStartupBudget(std::chrono::milliseconds budget); // returns the old one
    static constexpr std::chrono::seconds kGiveUp{8};

    // Starts discovery for the installation (nothing started when no thread
    // can be had: Start then finds the set-up on the calling thread).
    static std::shared_ptr<WineDiscovery> Start(const std::string& appDir, const std::string& iniPath);

    // Waits at most budget; true when the result is there.
    bool WaitFor(std::chrono::milliseconds budget);
    bool Done();
    // The result, once Done.
    Result TakeResult();
    // How long it has run.
    std::chrono::steady_clock::duration Elapsed() const { return std::chrono::steady_clock::now() - started_; }
    // What it reads at this moment, for people: the launcher and, when the
    // read waits in the kernel, the file ("Steam: /home/x/.steam/.../libraryfolders.vdf").
    std::string Reading();

private:
    WineDiscovery() = default;
    void Run(const std::string& appDir, const std::string& iniPath);

    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    Result result_;
    pid_t thread_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// The discovery the start-up began for this process's window, if any (taken
// once: later windows find their own).
void SetStartupDiscovery(std::shared_ptr<WineDiscovery> discovery);
std::shared_ptr<WineDiscovery> TakeStartupDiscovery();

} // namespace zemui
