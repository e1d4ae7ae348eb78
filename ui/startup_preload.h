#pragma once
#include <optional>
#include <string>
#include <thread>

#include "wine/wine.h"

namespace zemui {

// Work the window's load needs that does not touch Qt, done on a thread of
// its own while the main thread connects to the window system: the system's
// font configuration (its XML files and font caches), which Qt takes as it
// is when it finds it loaded; the parsed sections of the tool's INI file and
// of the game's version record, which later reads find in the INI cache; and
// the letter-case look-ups of the game's folders the settings files lie in.
// The results are the same whoever makes them first. One preload per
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

    // Whether "Swearing Off" ticks its box, as the preload read it from the
    // game's registry (once; nothing when it was not read there, or the
    // preload still runs).
    static std::optional<bool> TakeSwearingOff();
    // The game's Wine set-up as the preload found it (once; nothing when it
    // was not found there, or the preload still runs).
    static std::optional<wine::GameWine> TakeWine();

private:
    std::thread thread_;
};

} // namespace zemui
