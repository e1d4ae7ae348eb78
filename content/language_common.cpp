#include "content/language_common.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "content/language_switch.h"
#include "platform/error.h"
#include "platform/path.h"

namespace modLanguage {
namespace detail {

namespace {
std::function<void()> g_stepProbe;
} // namespace

void Probe()
{
    if (g_stepProbe)
        g_stepProbe();
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

bool HasControl(std::string_view s)
{
    for (char c : s)
        if (IsControl(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// A single name as the listing can hold it: no separator of either kind, no
// control character, not "." or "..".
bool UsableName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || HasControl(name))
        return false;
    return name.find('\\') == std::string_view::npos && name.find('/') == std::string_view::npos;
}

// The text with control characters shown as \xNN, for messages.
std::string Visible(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (IsControl(static_cast<unsigned char>(c))) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string RealPath(const std::string& native)
{
    char buf[PATH_MAX];
    if (!::realpath(native.c_str(), buf))
        return {};
    return buf;
}

DataRoot FindDataFolder(const std::string& appDir)
{
    const std::string native = platform::ResolvePath(DataFolder(appDir));
    struct stat st{};
    if (::stat(native.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw zem::Error(native, "the game's data folder \"queldata\" is missing", ENOENT);
        throw zem::SystemError(native, errno);
    }
    if (!S_ISDIR(st.st_mode))
        throw zem::Error(native, "the game's data folder \"queldata\" is not a folder", ENOTDIR);
    return {native, RealPath(native)};
}

} // namespace detail

namespace testing {
using detail::g_stepProbe;

void SetStepProbe(std::function<void()> probe)
{
    g_stepProbe = std::move(probe);
}
} // namespace testing

} // namespace modLanguage
