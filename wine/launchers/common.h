#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "wine/wine.h"

// File access the launcher readers share: a launcher's file either is there
// and read whole, or missing (passed over in silence), or unusable (named in
// ignored with the reason).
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

bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);

// The folders directly inside folder (links to folders included), sorted by
// name; none when it cannot be listed.
std::vector<std::string> SubFolders(const std::string& folder);

// "~" and "~/x" in the player's home; everything else unchanged.
std::string ExpandHome(const std::string& path, const Environment& env);

// The Flatpak app's own folder on the host, ~/.var/app/<appId>.
std::string FlatpakAppFolder(const std::string& appId, const Environment& env);

// The folder part of a path ("/a/b/c" gives "/a/b").
std::string ParentOf(const std::string& path);

// The path with links followed; empty when it does not exist.
std::string ResolvedPath(const std::string& path);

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

// A launcher's records in each of its folders in turn (native, then its
// Flatpak's; empty or missing folders passed over): the first game found.
// Every type is checked before use; an exception that still comes out of a
// folder's records is named in ignored as "<launcher> records not usable".
struct LauncherRoot {
    std::string folder;
    std::string flatpakApp; // empty for the native launcher
};
std::optional<LauncherGame> FindInRoots(
    const std::vector<LauncherRoot>& roots, const std::string& launcherName, std::vector<Ignored>& ignored,
    const std::function<std::optional<LauncherGame>(const LauncherRoot&)>& find);

// ASCII lower case, for the letter-case-blind comparisons Windows makes.
std::string LowerAscii(std::string text);

} // namespace wine
