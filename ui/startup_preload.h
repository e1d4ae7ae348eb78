#pragma once
#include <string>
#include <thread>

namespace zemui {

// Work the window's load needs that does not touch Qt, done on a thread of
// its own while the main thread connects to the window system: the system's
// font configuration (its XML files and font caches), which Qt takes as it
// is when it finds it loaded; the parsed sections of the tool's INI file and
// of the game's version record, which later reads find in the INI cache; and
// the letter-case look-ups of the game's folders the settings files lie in.
// The results are the same whoever makes them first. It also starts the
// discovery of the game's Wine set-up on a thread of its own
// (WineDiscovery), which nothing here waits for. One preload per
// process, made and waited for on the main thread.
class StartupPreload {
public:
    // No thread to be had: everything is loaded when first needed, as without.
    explicit StartupPreload(const std::string& appDir);
    ~StartupPreload(); // waits
    StartupPreload(const StartupPreload&) = delete;
    StartupPreload& operator=(const StartupPreload&) = delete;

    // Waits for the running preload, if any. Call before the first font is
    // needed: a second load started meanwhile would be done twice.
    static void Wait();

private:
    std::thread thread_;
};

} // namespace zemui
