#include "ui/wine_discovery.h"

#include <system_error>
#include <thread>
#include <utility>

#include "content/content_options.h"
#include "content/registry.h"
#include "platform/thread_wait.h"
#include "wine/launchers/table.h"

namespace zemui {

namespace {
std::chrono::milliseconds g_budget{100};
}

std::chrono::milliseconds WineDiscovery::StartupBudget()
{
    return g_budget;
}

std::chrono::milliseconds WineDiscovery::SetStartupBudget(std::chrono::milliseconds budget)
{
    return std::exchange(g_budget, budget);
}

std::shared_ptr<WineDiscovery> WineDiscovery::Start(const std::string& appDir, const std::string& iniPath)
{
    std::shared_ptr<WineDiscovery> d(new WineDiscovery);
    try {
        // The thread holds its own reference: a window that has gone, or a
        // process that ends, never leaves it writing into freed memory.
        std::thread([d, appDir, iniPath] { d->Run(appDir, iniPath); }).detach();
    } catch (const std::system_error&) {
        d->Run(appDir, iniPath);
    }
    return d;
}

void WineDiscovery::Run(const std::string& appDir, const std::string& iniPath)
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        thread_ = platform::CurrentThreadId();
    }
    Result r;
    try {
        r.wine = modRegistry::InstallationWine(appDir, iniPath);
        wine::ProbeServer(r.wine);
        // A value that waits for Wine is read by the window once it shows.
        if (!modContentOptions::SwearingOffReadWaits(r.wine))
            r.swearingOff = modContentOptions::SwearingOffTicks(r.wine);
    } catch (...) {
        // Discovery reports what it passes over; anything else leaves the
        // set-up as far as it was found.
    }
    const std::lock_guard<std::mutex> hold(lock_);
    result_ = std::move(r);
    done_ = true;
    finished_.notify_all();
}

bool WineDiscovery::WaitFor(std::chrono::milliseconds budget)
{
    std::unique_lock<std::mutex> hold(lock_);
    return finished_.wait_for(hold, budget, [this] { return done_; });
}

bool WineDiscovery::Done()
{
    const std::lock_guard<std::mutex> hold(lock_);
    return done_;
}

WineDiscovery::Result WineDiscovery::TakeResult()
{
    const std::lock_guard<std::mutex> hold(lock_);
    return result_;
}

std::string WineDiscovery::Reading()
{
    pid_t thread = 0;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (done_)
            return {};
        thread = thread_;
    }
    const std::string launcher = wine::LauncherBeingRead();
    const std::string file = thread ? platform::ThreadWaitsOnFile(thread) : std::string();
    if (launcher.empty())
        return file;
    return file.empty() ? launcher : launcher + ": " + file;
}

namespace {
std::shared_ptr<WineDiscovery> g_startup;
}

void SetStartupDiscovery(std::shared_ptr<WineDiscovery> discovery)
{
    g_startup = std::move(discovery);
}

std::shared_ptr<WineDiscovery> TakeStartupDiscovery()
{
    return std::move(g_startup);
}

} // namespace zemui
