/*
 * Shared helpers for the launcher readers. They read a record file whole without blocking and
 * within a size cap, list subfolders, map paths that a Flatpak-sandboxed launcher recorded onto
 * the host, parse YAML without exceptions escaping, and walk a launcher's root folders. A missing
 * file gives nullopt silently, while a file that exists but cannot be used also adds a reason to
 * the caller's ignored vector. HostPath layers ExpandHome and FlatpakHostPath; ReadYaml sits on
 * ReadLauncherFile; FindInRoots runs a reader per root and records its exceptions.
 */
#include "wine/launchers/common.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace wine {

std::optional<std::string> RecordFileProblem(const std::string& path)
{
    // O_NONBLOCK: opening a pipe for reading returns at once instead of
    // waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // ENOENT and ENOTDIR both mean the path is absent, so they give nullopt; every other open
    // failure becomes a reason text.
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return std::string("unreadable: ") + std::strerror(errno);
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    // Three outcomes: nullopt for absent, an empty string for a regular file, and a reason
    // otherwise, so callers must check emptiness as well as presence.
    return regular ? std::string() : std::string("unreadable: not a regular file");
}

std::optional<std::string> ReadLauncherFile(const std::string& path, std::vector<Ignored>& ignored, size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            ignored.push_back({path, std::string("unreadable: ") + std::strerror(errno)});
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ignored.push_back({path, "unreadable: not a regular file"});
        return std::nullopt;
    }
    const off_t maxSize = static_cast<off_t>(maxBytes);
    // The size from fstat is checked before any reading, so an oversized file is rejected without
    // allocating for it; the same size sizes the reserve below.
    if (st.st_size > maxSize) {
        ::close(fd);
        ignored.push_back({path, "unreadable: too large for a launcher's record"});
        return std::nullopt;
    }
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            // errno is saved before close, which may overwrite it.
            const int err = errno;
            ::close(fd);
            ignored.push_back({path, std::string("unreadable: ") + std::strerror(err)});
            return std::nullopt;
        }
        text.append(buf, static_cast<size_t>(n));
        // The file may grow while it is read.
        if (text.size() > maxBytes) {
            ::close(fd);
            ignored.push_back({path, "unreadable: too large for a launcher's record"});
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

std::vector<std::string> SubFolders(const std::string& folder)
{
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    // readdir returns entries in no set order; the sort below keeps results stable across calls.
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (IsFolder(folder + "/" + name))
            out.push_back(name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

std::string ExpandHome(const std::string& path, const Environment& env)
{
    if (env.home.empty())
        return path;
    if (path == "~")
        return env.home;
    // With home "/home/p", "~/games" drops the "~" and becomes "/home/p/games"; "~user/x" and "x~"
    // are returned unchanged.
    if (path.compare(0, 2, "~/") == 0)
        return env.home + path.substr(1);
    return path;
}

std::string FlatpakAppFolder(const std::string& appId, const Environment& env)
{
    return env.home.empty() ? std::string() : env.home + "/.var/app/" + appId;
}

namespace {
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}
} // namespace

std::string FlatpakHostPath(const std::string& path, const std::string& appId, const Environment& env)
{
    if (env.home.empty() || appId.empty())
        return path;
    const std::string home = env.home + "/";
    // The host path wins whenever it exists. Only a missing path under the home is tried inside
    // the sandbox.
    if (path.compare(0, home.size(), home) != 0 || Exists(path))
        return path;
    // With home "/home/p" and app "com.x", "/home/p/Games/a" becomes
    // "/home/p/.var/app/com.x/Games/a", kept only if that exists, else the original path.
    const std::string sandboxed = env.home + "/.var/app/" + appId + "/" + path.substr(home.size());
    return Exists(sandboxed) ? sandboxed : path;
}

std::string HostPath(const std::string& path, const std::string& flatpakApp, const Environment& env, HomeFirst first)
{
    const std::string expanded = ExpandHome(path, env);
    if (flatpakApp.empty() || env.home.empty())
        return expanded;
    if (first == HomeFirst::Sandbox) {
        const std::string home = env.home + "/";
        const std::string appHome = FlatpakAppFolder(flatpakApp, env);
        // Paths already inside the app's folder are skipped here, so the sandbox prefix is never
        // added twice.
        if (expanded.compare(0, home.size(), home) == 0 && expanded.compare(0, appHome.size(), appHome) != 0) {
            const std::string sandboxed = appHome + "/" + expanded.substr(home.size());
            if (Exists(sandboxed))
                return sandboxed;
        }
    }
    // Host-first lookup, reached also when the sandbox copy is missing.
    return FlatpakHostPath(expanded, flatpakApp, env);
}

// Only the launcher, root and Flatpak app are set; every other field keeps its default.
LauncherGame UnusableGame(Launcher launcher, const std::string& root, const std::string& flatpakApp)
{
    LauncherGame game;
    game.launcher = launcher;
    game.root = root;
    game.flatpakApp = flatpakApp;
    return game;
}

std::optional<YAML::Node> ReadYaml(const std::string& path, std::vector<Ignored>& ignored)
{
    // The launchers' YAML files (a Lutris game or runner, a bottle) are a
    // few kilobytes, and a YAML tree costs many times its text: 1 MiB.
    const std::optional<std::string> text = ReadLauncherFile(path, ignored, kMaxSmallRecord);
    if (!text)
        return std::nullopt;
    try {
        // YAML::Load throws on malformed text; the exception becomes an ignored entry instead of
        // leaving the reader.
        return YAML::Load(*text);
    } catch (const std::exception& e) {
        ignored.push_back({path, std::string("malformed YAML: ") + e.what()});
        return std::nullopt;
    }
}

YAML::Node YamlChild(const YAML::Node& node, const char* key)
{
    // A null node rather than an undefined one, so callers can test IsNull or IsScalar safely.
    if (!node.IsDefined() || !node.IsMap())
        return YAML::Node(YAML::NodeType::Null);
    const YAML::Node value = node[key];
    return value.IsDefined() ? value : YAML::Node(YAML::NodeType::Null);
}

std::optional<std::string> YamlText(const YAML::Node& map, const char* key, bool& wrongType)
{
    const YAML::Node value = YamlChild(map, key);
    // Covers both a missing key and an explicit YAML null.
    if (value.IsNull())
        return std::nullopt;
    if (!value.IsScalar()) {
        // wrongType is only ever set, never cleared, so one flag can gather errors over several
        // calls.
        wrongType = true;
        return std::nullopt;
    }
    return value.Scalar();
}

std::string LowerAscii(std::string text)
{
    // Only ASCII A to Z change; bytes of multibyte UTF-8 text are left as they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<LauncherRoot> NativeAndFlatpak(const std::string& base, const std::string& name, const char* appId,
                                           const std::string& inApp, const Environment& env)
{
    const std::string app = FlatpakAppFolder(appId, env);
    // An empty base, or no home for the app folder, yields an empty folder that FindInRoots passes
    // over; the native root comes first.
    return {
        {base.empty() ? std::string() : base + "/" + name, "", ""},
        {app.empty() ? std::string() : app + "/" + inApp, appId, ""},
    };
}

std::optional<LauncherGame> FindInRoots(
    const std::vector<LauncherRoot>& roots, const std::string& launcherName, std::vector<Ignored>& ignored,
    const std::function<std::optional<LauncherGame>(const LauncherRoot&)>& find)
{
    for (const LauncherRoot& root : roots) {
        // A root is tried when either its data folder or its settings folder exists.
        if ((root.folder.empty() || !IsFolder(root.folder)) && (root.settings.empty() || !IsFolder(root.settings)))
            continue;
        try {
            // The first root yielding a game wins, so root order sets priority.
            if (auto game = find(root))
                return game;
        } catch (const std::exception& e) {
            // The entry names root.folder even when only settings existed; the search then goes on
            // to the next root.
            ignored.push_back({root.folder, launcherName + " records not usable: " + e.what()});
        }
    }
    return std::nullopt;
}

} // namespace wine
