#include "wine/machine_value.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>

#include "platform/fs.h"
#include "platform/path.h"
#include "wine/discovery.h"
#include "wine/prefix.h"
#include "wine/server.h"
#include "wine/wine_hive.h"
#include "wine/wine_reg.h"

namespace wine {

// The operating system services this room builds on.
using namespace platform;

namespace {

// The value as Wine would load it from the hive file, read a block at a
// time: a large hive is never held whole. Nothing when the file cannot be
// read to its end.
std::optional<RegData> ScanHiveFile(const std::string& file, const std::string& key, const std::string& valueName)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    hive::Scanner scan(key, valueName);
    char block[32768];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        scan.Feed(std::string_view(block, static_cast<size_t>(n)));
    }
    ::close(fd);
    return scan.Finish();
}

} // namespace

std::string ViewKey(const std::string& subKey, bool wow64View)
{
    const size_t cut = subKey.find('\\');
    const std::string first = subKey.substr(0, cut);
    if (!wow64View || !EqualsNoCase(first, "Software"))
        return subKey;
    return first + "\\Wow6432Node" + (cut == std::string::npos ? std::string() : subKey.substr(cut));
}

bool ReadNeedsWine(const GameWine& g)
{
    return g.hasPrefix() && (g.server ? g.server->running() : GameServerRunning(g));
}

std::optional<RegData> ReadMachineValue(const GameWine& g, const std::string& subKey, const std::string& valueName)
{
    if (!g.hasPrefix())
        return std::nullopt;
    try {
        const Server server =
            g.server ? *g.server : RunningServer(g.prefix.folder, Environment::FromProcess(), SandboxApps(g));
        // Without a usable build the file tells what the server last saved.
        if (server.running() && !(GuardedServer(g, server) && !ServerBuildProblem(g).empty()))
            return QueryWithWine(g, server, subKey, valueName);
        return ScanHiveFile(g.hiveFile(), ViewKey(subKey, g.wow64View), valueName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<zem::Error> WriteMachineValue(const GameWine& g, const std::string& subKey,
                                            const std::string& valueName, const RegData& value)
{
    if (!g.hasPrefix() && g.launcher)
        return zem::Error(g.launcher->prefix.empty() ? g.launcher->root : g.launcher->prefix,
                          LauncherNamesNoPrefix(g));
    if (!g.hasPrefix())
        return zem::Error(std::string(), "no Wine prefix");
    // The prefix shown to the player, or nothing: never another folder that
    // has taken its path since.
    if (const std::string why = PrefixChangedReason(g); !why.empty())
        return zem::Error(g.prefix.folder, "the Wine prefix found when the tool started cannot be used any more (" +
                                               why + "); nothing was written. Start the tool again");
    try {
        // A running server holds the hive in memory and writes it back
        // later: the file is not ours to change then, and only the prefix's
        // own build may talk to it.
        const Server server = RunningServer(g.prefix.folder, Environment::FromProcess(), SandboxApps(g));
        if (server.running()) {
            if (!GuardedServer(g, server))
                return WriteWithWine(g, server, subKey, valueName, value);
            if (const std::string problem = ServerBuildProblem(g); !problem.empty())
                return ServerBuildError(g, server, problem);
            if (auto failed = WriteWithWine(g, server, subKey, valueName, value))
                return ServerBuildError(g, server, "could not store the value (" + failed->reason() + ")");
            return std::nullopt;
        }
        const std::string file = g.hiveFile();
        const std::string key = ViewKey(subKey, g.wow64View);
        hive::Edit edit = hive::SetValue(ReadFile(file), key, valueName, value,
                                                 static_cast<int64_t>(std::time(nullptr)));
        if (!edit.ok)
            return zem::Error(file, edit.error);
        // Only a file from which Wine would load the value is written, and
        // "saved" is said only when the file on disk then gives it.
        if (hive::Lookup(edit.bytes, key, valueName) != value)
            return zem::Error(file, "Wine would not read the value from the edited file; it was left unchanged");
        WriteFileAtomic(file, edit.bytes, Durability::Flush);
        if (ScanHiveFile(file, key, valueName) != value)
            return zem::Error(file, "the value read back from the file differs (changed by another program?)");
        return std::nullopt;
    } catch (const zem::Error& e) {
        return e;
    } catch (const std::exception& e) {
        return zem::Error(g.prefix.folder, e.what());
    }
}

} // namespace wine
