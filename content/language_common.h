#pragma once
// Pieces the language switch and its restore share: names the listing can
// hold, the data folder's place, the window pump while files are worked on.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fd.h"
#include "platform/ui_hooks.h"

namespace modLanguage::detail {

inline constexpr std::string_view kHeader = "*zem listing 2";
inline constexpr std::string_view kBackupTag = "*backup\t";
inline constexpr std::string_view kFolderTag = "*folder\t";
inline constexpr std::string_view kDataMarker = "\\queldata\\";

// Runs the step probe a test installed (see SetStepProbe).
void Probe();

using platform::Fd;

// Pumps window events at most every few milliseconds while installed, the
// folder searches' pumps included: the window stays live while thousands of
// small files cost next to nothing extra.
class ThrottledPump {
public:
    ThrottledPump()
    {
        previous_ = platform::SetPumpHandler([this] {
            const auto now = std::chrono::steady_clock::now();
            if (now - last_ < std::chrono::milliseconds(25))
                return;
            if (previous_)
                previous_();
            last_ = std::chrono::steady_clock::now();
        });
        if (!previous_)
            platform::SetPumpHandler({}); // nothing to pump into
    }
    ~ThrottledPump() { platform::SetPumpHandler(std::move(previous_)); }
    ThrottledPump(const ThrottledPump&) = delete;
    ThrottledPump& operator=(const ThrottledPump&) = delete;

private:
    platform::PumpHandler previous_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

bool IsControl(unsigned char c);
bool HasControl(std::string_view s);

// A single name as the listing can hold it: no separator of either kind, no
// control character, not "." or "..".
bool UsableName(std::string_view name);

// The text with control characters shown as \xNN, for messages.
std::string Visible(std::string_view s);

std::string RealPath(const std::string& native);

struct DataRoot {
    std::string native; // the data folder as found from the application directory
    std::string real;   // the same with every link followed
};

// The installation's data folder; throws when it is missing.
DataRoot FindDataFolder(const std::string& appDir);

} // namespace modLanguage::detail
