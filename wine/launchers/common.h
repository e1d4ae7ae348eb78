#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "wine/files.h"
#include "wine/records.h"

// What the launcher readers share: a launcher's file either is there and
// read whole, or missing (passed over in silence), or unusable (named in
// ignored with the reason); paths as a launcher in a Flatpak wrote them; the
// walk over a launcher's data folders.
namespace wine {

// Size caps of the launchers' record files: each far above what the
// launcher writes, so a bigger file is not its record (and is never held).
// Steam's lists and settings (libraryfolders.vdf, config.vdf,
// shortcuts.vdf, loginusers.vdf) are kilobytes, a few megabytes for a very
// large library or account: 16 MiB.
inline constexpr size_t kMaxRecordFile = 16u << 20;
// A record of one game or one build (a Steam app manifest, config_info,
// compatibilitytool.vdf, a Lutris or Bottles YAML file): a few kilobytes;
// 1 MiB.
inline constexpr size_t kMaxSmallRecord = 1u << 20;

// The whole file; nothing when it does not exist, nothing plus an entry in
// ignored when it exists but cannot be read (a folder, a pipe or device, no
// permission, larger than maxBytes). Opened without blocking, so a pipe put
// in a record's place is named rather than waited on.
std::optional<std::string> ReadLauncherFile(const std::string& path, std::vector<Ignored>& ignored,
                                            size_t maxBytes = kMaxRecordFile);

// Why path cannot be a launcher's record file (a pipe, a device, a folder,
// unreadable), checked without blocking; empty when it is a regular file,
// nothing when it does not exist. For files a library opens itself.
std::optional<std::string> RecordFileProblem(const std::string& path);

// The folders directly inside folder (links to folders included), sorted by
// name; none when it cannot be listed.
std::vector<std::string> SubFolders(const std::string& folder);

// "~" and "~/x" in the player's home; everything else unchanged.
std::string ExpandHome(const std::string& path, const Environment& env);

// The Flatpak app's own folder on the host, ~/.var/app/<appId>.
std::string FlatpakAppFolder(const std::string& appId, const Environment& env);

// A path written inside a Flatpak sandbox of appId, as it is on the host:
// "<sandbox home>/x" stays when it exists on the host, else becomes
// "~/.var/app/<appId>/x" when that exists. Paths outside the home are kept.
std::string FlatpakHostPath(const std::string& path, const std::string& appId, const Environment& env);

// Which of the two a recorded path in the home means when both exist: the
// host's (a launcher that sees the player's home), or the sandbox's own
// (Steam's Flatpak keeps its libraries in its persisted home).
enum class HomeFirst { Host, Sandbox };
// Where a path a launcher recorded is on this machine: "~" expanded, and,
// for a launcher in a Flatpak (flatpakApp), a path of the sandbox's home
// moved to the app's folder where that is where it lives.
std::string HostPath(const std::string& path, const std::string& flatpakApp, const Environment& env,
                     HomeFirst first = HomeFirst::Host);

// A game the launcher's records name although its own entry cannot be used
// (a malformed or cut settings file, a database that cannot be read): no
// prefix, no build and no id to start it by, so nothing is guessed from
// another launcher or prefix. The reader names the file that decides, with
// what to do, last in ignored.
LauncherGame UnusableGame(Launcher launcher, const std::string& root, const std::string& flatpakApp);

// A launcher's YAML file: the document (empty documents are a null node),
// nothing when the file is missing, nothing plus an entry in ignored when it
// is unreadable or not YAML.
std::optional<YAML::Node> ReadYaml(const std::string& path, std::vector<Ignored>& ignored);

// The value under key when node is a mapping holding it, else a null node
// (never yaml-cpp's invalid node, which throws on inspection).
YAML::Node YamlChild(const YAML::Node& node, const char* key);

// A value of a YAML mapping as text. Absent or null: nothing. A list or a
// mapping where text belongs sets wrongType.
std::optional<std::string> YamlText(const YAML::Node& map, const char* key, bool& wrongType);

// One data folder of a launcher: native, or its Flatpak's.
struct LauncherRoot {
    std::string folder;
    std::string flatpakApp; // empty for the native launcher
    std::string settings;   // where the launcher keeps its settings when apart from its data (Lutris)
};
// A launcher's data folder natively (<base>/<name>; none when base is empty)
// and in its Flatpak (~/.var/app/<appId>/<inApp>).
std::vector<LauncherRoot> NativeAndFlatpak(const std::string& base, const std::string& name, const char* appId,
                                           const std::string& inApp, const Environment& env);

// The launcher's records in each of its folders in turn (empty or missing
// folders passed over): the first game found. Every type is checked before
// use; an exception that still comes out of a folder's records is named in
// ignored as "<launcher> records not usable".
std::optional<LauncherGame> FindInRoots(
    const std::vector<LauncherRoot>& roots, const std::string& launcherName, std::vector<Ignored>& ignored,
    const std::function<std::optional<LauncherGame>(const LauncherRoot&)>& find);

// ASCII lower case, for the letter-case-blind comparisons Windows makes.
std::string LowerAscii(std::string text);

} // namespace wine
