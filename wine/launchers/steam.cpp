// Steam's own records of a game installation: its libraries and app
// manifests, the non-Steam games of the account logged in, the Proton prefix
// under compatdata, and two Proton builds: the one that ran the prefix last
// and the one Steam starts the game with next.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/path.h"
#include "wine/launchers/common.h"
#include "wine/launchers/keyvalues.h"
#include "wine/launchers/steam.h"
#include "wine/launchers/steam_appinfo.h"
#include "wine/launchers/table.h"
#include "wine/launchers/umu.h"
#include "wine/prefix.h"

namespace wine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFlatpakApp = "com.valvesoftware.Steam";

using Root = LauncherRoot;

std::string BaseName(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// name inside folder as it is on disk, matched as Steam matches it: an
// exact match first, else the first entry in name order that differs only
// in letter case; folder/name when there is none.
std::string ChildNoCase(const std::string& folder, const std::string& name)
{
    const std::string exact = folder + "/" + name;
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0)
        return exact;
    std::string best;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string entry = e->d_name;
            if (platform::EqualsNoCase(entry, name) && (best.empty() || entry < best))
                best = entry;
        }
        ::closedir(dir);
    }
    return best.empty() ? exact : folder + "/" + best;
}

// A library's steamapps folder, which a library carried over from Windows
// spells "SteamApps".
std::string SteamAppsOf(const std::string& library)
{
    return ChildNoCase(library, "steamapps");
}

// A KeyValues record's tree, with only the entries keep names (all when
// none); files that are not regular, larger than maxBytes or malformed are
// named in ignored.
std::optional<kv::Node> ReadKeyValues(const std::string& path, bool binary, std::vector<Ignored>& ignored,
                                      size_t maxBytes, const kv::KeepPaths& keep = {})
{
    const auto bytes = ReadLauncherFile(path, ignored, maxBytes);
    if (!bytes)
        return std::nullopt;
    kv::Result r = binary ? kv::ParseBinary(*bytes, keep) : kv::ParseText(*bytes, keep);
    if (!r.ok) {
        ignored.push_back({path, "malformed: " + r.error});
        return std::nullopt;
    }
    return std::move(r.root);
}

// A child block by a path of keys, or null.
const kv::Node* Block(const kv::Node& node, std::initializer_list<std::string_view> keys)
{
    const kv::Node* n = &node;
    for (std::string_view k : keys) {
        n = n->find(k);
        if (!n || !n->isBlock())
            return nullptr;
    }
    return n;
}

bool AllDigits(std::string_view s)
{
    return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where a path written by Steam is on the host. Inside the Flatpak the home
// folder is the app's own (~/.var/app/<app>), so "~/x" there is
// "~/.var/app/<app>/x" here; a folder the player shared with the sandbox
// keeps its name.
std::string HostPath(const std::string& path, const Root& root, const Environment& env)
{
    return wine::HostPath(path, root.flatpakApp, env, HomeFirst::Sandbox);
}

// The root's libraries: the root itself, then those libraryfolders.vdf
// lists ("path" in a numbered block; older files give the path as the
// numbered entry's value).
std::vector<std::string> Libraries(const Root& root, const Environment& env, std::vector<Ignored>& ignored)
{
    std::vector<std::string> libs{root.folder};
    const auto tree = ReadKeyValues(SteamAppsOf(root.folder) + "/libraryfolders.vdf", false, ignored, kMaxRecordFile,
                                    {{"libraryfolders", "*", "path"}});
    const kv::Node* list = tree ? Block(*tree, {"libraryfolders"}) : nullptr;
    if (!list)
        return libs;
    for (const kv::Node& entry : list->children) {
        std::string path;
        if (entry.isBlock())
            path = entry.value("path");
        else if (AllDigits(entry.key))
            path = entry.text;
        if (path.empty() || path.front() != '/')
            continue;
        const std::string r = ResolvedPath(HostPath(path, root, env));
        if (!r.empty() && IsFolder(SteamAppsOf(r)) && std::find(libs.begin(), libs.end(), r) == libs.end())
            libs.push_back(r);
    }
    return libs;
}

// A manifest's installdir that names one folder inside common (a NUL would
// cut the name short on its way to the file system).
bool PlainInstallDir(const std::string& dir)
{
    return !dir.empty() && dir.find_first_of(std::string("/\0", 2)) == std::string::npos && dir != "." && dir != "..";
}

// The app id of the manifest in lib that names installDir; empty when the
// installation lies in lib's common folder and no manifest names it but one
// could not be read (it may be the game's).
std::optional<std::string> AppInLibrary(const std::string& lib, const std::string& installDir,
                                        std::vector<Ignored>& ignored)
{
    const std::string steamapps = SteamAppsOf(lib);
    const std::string common = ChildNoCase(steamapps, "common");
    if (!InsideFolder(installDir, common))
        return std::nullopt;
    std::vector<std::string> manifests;
    std::error_code ec;
    for (fs::directory_iterator it(steamapps, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 17 && name.compare(0, 12, "appmanifest_") == 0 &&
            name.compare(name.size() - 4, 4, ".acf") == 0 && AllDigits(name.substr(12, name.size() - 16)))
            manifests.push_back(name);
    }
    std::sort(manifests.begin(), manifests.end());
    std::vector<Ignored> unreadable; // the manifests that could not be read, and why
    for (const std::string& name : manifests) {
        const std::string file = steamapps + "/" + name;
        const size_t before = ignored.size();
        const auto tree =
            ReadKeyValues(file, false, ignored, kMaxSmallRecord, {{"AppState", "appid"}, {"AppState", "installdir"}});
        if (!tree) {
            if (ignored.size() > before)
                unreadable.push_back(ignored.back());
            continue;
        }
        const kv::Node* app = Block(*tree, {"AppState"});
        const std::string dir = app ? app->value("installdir") : std::string();
        if (!PlainInstallDir(dir)) {
            ignored.push_back({file, "malformed: no AppState installdir"});
            unreadable.push_back(ignored.back());
            continue;
        }
        if (!SameFolder(ChildNoCase(common, dir), installDir))
            continue;
        std::string id = app->value("appid");
        if (!AllDigits(id))
            id = name.substr(12, name.size() - 16);
        return id;
    }
    if (!unreadable.empty()) {
        // Each is named once above; the first few again here, where the
        // player reads why nothing is used.
        std::string which;
        for (size_t i = 0; i < unreadable.size() && i < 3; ++i)
            which += (i ? "; " : "") + unreadable[i].what + ": " + unreadable[i].why;
        if (unreadable.size() > 3)
            which += "; " + std::to_string(unreadable.size() - 3) + " more";
        ignored.push_back({installDir, "lies in a Steam library whose app manifests cannot all be read (" + which +
                                           "): one may be this game's, run by Steam in a prefix of its own, so no "
                                           "other prefix is used (let Steam verify the game's files, or remove a "
                                           "file that is no game's)"});
        return std::string();
    }
    return std::nullopt;
}

time_t LockTime(const std::string& compatdata)
{
    struct stat st {};
    return ::stat((compatdata + "/pfx.lock").c_str(), &st) == 0 ? st.st_mtime : 0;
}

// compatdata/<id> with a usable pfx, in any library; the one Proton used
// last when there are several. Unusable ones are named in ignored.
std::string CompatData(const std::vector<std::string>& libs, const std::string& id, std::vector<Ignored>& ignored)
{
    std::string best;
    time_t bestTime = -1;
    for (const std::string& lib : libs) {
        const std::string dir = SteamAppsOf(lib) + "/compatdata/" + id;
        const std::string pfx = dir + "/pfx";
        if (!IsFolder(pfx))
            continue;
        if (!IsPrefix(pfx)) {
            ignored.push_back({pfx, "no system.reg: Steam has not finished setting up this prefix"});
            continue;
        }
        if (const std::string why = PrefixUnsafeReason(pfx); !why.empty()) {
            ignored.push_back({pfx, why});
            continue;
        }
        const time_t t = LockTime(dir);
        if (t > bestTime) {
            best = dir;
            bestTime = t;
        }
    }
    return best;
}

// Steam's app that carries the table of its own compatibility tools
// ("Steam Play 2.0 Manifests"): appinfo > extended > compat_tools.
constexpr uint32_t kSteamPlayManifests = 891390;

struct Build {
    std::string wine;
    std::string name;
    std::string folder; // the build's own folder (resolved)
};

// The wine of a Proton folder: files/bin/wine, or dist/bin/wine in older builds.
std::optional<Build> ProtonBuild(const std::string& protonDir, std::string name)
{
    const std::string dir = ResolvedPath(protonDir);
    if (dir.empty())
        return std::nullopt;
    for (const char* sub : {"/files/bin/wine", "/dist/bin/wine"})
        if (IsProgram(dir + sub))
            return Build{dir + sub, name.empty() ? BaseName(dir) : std::move(name), dir};
    return std::nullopt;
}

// A build is run only when what it consists of and what named it are the
// player's (or root's) and no one else may write them: its wine, the folders
// from there up to the build's own, the records and the folders holding
// them. Otherwise it is named in ignored and passed over.
bool Trusted(const Build& b, const std::vector<std::string>& records, std::vector<Ignored>& ignored)
{
    std::vector<std::string> paths{b.wine};
    for (std::string p = ParentOf(b.wine); !p.empty() && p != "/" && paths.size() < 8; p = ParentOf(p)) {
        paths.push_back(p);
        if (p == b.folder)
            break;
    }
    for (const std::string& r : records) {
        paths.push_back(r);
        paths.push_back(ParentOf(r));
    }
    const std::string why = BuildUnsafeReason(paths);
    if (why.empty())
        return true;
    ignored.push_back({b.folder, "this Proton build is not used: " + why});
    return false;
}

// The build that last ran the prefix, from compatdata/<id>/config_info:
// its second line is "<proton>/files/share/fonts/" ("dist/" in older builds);
// other lines name folders of the same build. A server running for the
// prefix belongs to it.
std::optional<Build> BuildFromConfigInfo(const std::string& compatdata, const Root& root, const Environment& env,
                                         std::vector<Ignored>& ignored)
{
    const std::string file = compatdata + "/config_info";
    const auto text = ReadLauncherFile(file, ignored, kMaxSmallRecord);
    if (!text)
        return std::nullopt;
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text->size() && lines.size() < 64) {
        size_t nl = text->find('\n', pos);
        std::string line = text->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = nl == std::string::npos ? text->size() : nl + 1;
    }
    if (lines.size() > 1)
        std::rotate(lines.begin(), lines.begin() + 1, lines.begin() + 2); // line 2 first
    for (const std::string& line : lines) {
        if (line.empty() || line.front() != '/')
            continue;
        for (const char* part : {"/files/", "/dist/"}) {
            const size_t at = line.find(part);
            if (at == std::string::npos || at == 0)
                continue;
            if (auto b = ProtonBuild(HostPath(line.substr(0, at), root, env), {}))
                return Trusted(*b, {file}, ignored) ? b : std::nullopt;
        }
    }
    ignored.push_back({file, "names no Proton build that is on this machine"});
    return std::nullopt;
}

// The compatibility tool Steam maps the app to (config/config.vdf
// CompatToolMapping: the app's own entry, else the default "0"); empty when
// none.
std::string MappedTool(const Root& root, const std::string& id, std::vector<Ignored>& ignored)
{
    const auto tree = ReadKeyValues(root.folder + "/config/config.vdf", false, ignored, kMaxRecordFile,
                                    {{"InstallConfigStore", "Software", "Valve", "Steam", "CompatToolMapping"}});
    const kv::Node* mapping =
        tree ? Block(*tree, {"InstallConfigStore", "Software", "Valve", "Steam", "CompatToolMapping"}) : nullptr;
    if (!mapping)
        return {};
    for (const char* key : {id.c_str(), "0"})
        if (const kv::Node* entry = mapping->find(key); entry && entry->isBlock() && !entry->value("name").empty())
            return entry->value("name");
    return {};
}

// The folders Steam reads compatibility tools from. A Flatpak Steam sees
// neither the host's system folders nor this process's environment.
std::vector<std::string> CompatToolFolders(const Root& root, const Environment& env)
{
    std::vector<std::string> folders{root.folder + "/compatibilitytools.d"};
    if (!root.flatpakApp.empty())
        return folders;
    folders.push_back("/usr/share/steam/compatibilitytools.d");
    folders.push_back("/usr/local/share/steam/compatibilitytools.d");
    const std::string& extra = env.steamExtraCompatToolsPaths;
    for (size_t from = 0; from <= extra.size();) {
        size_t colon = extra.find(':', from);
        if (colon == std::string::npos)
            colon = extra.size();
        const std::string dir = extra.substr(from, colon - from);
        if (!dir.empty() && dir.front() == '/')
            folders.push_back(dir);
        from = colon + 1;
    }
    return folders;
}

// A custom tool by its internal name: a compatibilitytool.vdf in a folder
// of a tools folder, or in the tools folder itself, whose compat_tools
// holds the name; install_path "." (or none) is the vdf's folder, a
// relative one lies beside it.
std::optional<Build> CustomTool(const std::vector<std::string>& toolFolders, const std::string& tool,
                                std::vector<Ignored>& ignored)
{
    for (const std::string& tools : toolFolders) {
        std::vector<std::string> candidates{tools};
        for (const std::string& sub : SubFolders(tools))
            candidates.push_back(tools + "/" + sub);
        for (const std::string& folder : candidates) {
            const std::string file = folder + "/compatibilitytool.vdf";
            const auto vdf = ReadKeyValues(file, false, ignored, kMaxSmallRecord);
            const kv::Node* list = vdf ? Block(*vdf, {"compatibilitytools", "compat_tools"}) : nullptr;
            const kv::Node* entry = list ? list->find(tool) : nullptr;
            if (!entry || !entry->isBlock())
                continue;
            std::string dir = entry->value("install_path");
            if (dir.empty() || dir == ".")
                dir = folder;
            else if (dir.front() != '/')
                dir = folder + "/" + dir;
            auto b = ProtonBuild(dir, entry->value("display_name"));
            if (b && Trusted(*b, {file, folder}, ignored))
                return b;
        }
    }
    return std::nullopt;
}

// The installdir of app id from its manifest in one of the libraries, with
// that manifest; nothing when no library has it.
std::optional<std::pair<std::string, std::string>> InstalledApp(const std::vector<std::string>& libs,
                                                                const std::string& id, std::vector<Ignored>& ignored)
{
    for (const std::string& lib : libs) {
        const std::string steamapps = SteamAppsOf(lib);
        const std::string manifest = steamapps + "/appmanifest_" + id + ".acf";
        const auto tree = ReadKeyValues(manifest, false, ignored, kMaxSmallRecord,
                                        {{"AppState", "appid"}, {"AppState", "installdir"}});
        const kv::Node* app = tree ? Block(*tree, {"AppState"}) : nullptr;
        const std::string dir = app ? app->value("installdir") : std::string();
        if (!PlainInstallDir(dir))
            continue;
        return std::make_pair(ChildNoCase(ChildNoCase(steamapps, "common"), dir), manifest);
    }
    return std::nullopt;
}

// One of Steam's own tools by its name ("proton_9", or one of its aliases):
// appinfo.vdf maps it to the tool's app, installed like a game in one of
// the libraries.
std::optional<Build> OfficialTool(const Root& root, const std::vector<std::string>& libs, const std::string& tool,
                                  std::vector<Ignored>& ignored)
{
    const std::string file = root.folder + "/appcache/appinfo.vdf";
    const auto info = appinfo::ReadFile(file, {kSteamPlayManifests});
    if (!info)
        return std::nullopt;
    if (!info->ok) {
        ignored.push_back({file, info->error.rfind("unreadable", 0) == 0 ? info->error : "malformed: " + info->error});
        return std::nullopt;
    }
    const kv::Node* tools =
        info->apps.empty() ? nullptr : Block(info->apps.front().tree, {"appinfo", "extended", "compat_tools"});
    if (!tools)
        return std::nullopt;
    for (const kv::Node& entry : tools->children) {
        if (!entry.isBlock())
            continue;
        bool named = platform::EqualsNoCase(entry.key, tool);
        // Aliases are one name, or several separated by commas or blanks.
        const std::string aliases = entry.value("aliases");
        for (size_t from = 0; !named && from < aliases.size();) {
            size_t end = aliases.find_first_of(", \t", from);
            if (end == std::string::npos)
                end = aliases.size();
            named = end > from && platform::EqualsNoCase(aliases.substr(from, end - from), tool);
            from = end + 1;
        }
        const std::string id = entry.value("appid");
        if (!named || !AllDigits(id))
            continue;
        const auto installed = InstalledApp(libs, id, ignored);
        if (!installed) {
            ignored.push_back({file, "maps the compatibility tool \"" + tool + "\" to app " + id +
                                         ", which is not installed in any Steam library"});
            return std::nullopt;
        }
        auto b = ProtonBuild(installed->first, entry.value("display_name"));
        if (b && Trusted(*b, {file, installed->second}, ignored))
            return b;
        return std::nullopt;
    }
    return std::nullopt;
}

// The prefix and builds of an app id found in root's records: the build
// that ran the prefix last (config_info) and the one Steam starts it with
// next (the mapped tool; the last one when nothing is mapped).
LauncherGame SteamApp(Launcher launcher, const Root& root, const std::vector<std::string>& libs, std::string id,
                      const Environment& env, std::vector<Ignored>& ignored)
{
    LauncherGame game;
    game.launcher = launcher;
    game.id = std::move(id);
    game.root = root.folder;
    game.flatpakApp = root.flatpakApp;
    const std::string compatdata = CompatData(libs, game.id, ignored);
    if (compatdata.empty()) {
        if (std::none_of(ignored.begin(), ignored.end(), [&](const Ignored& i) {
                return i.what.find("/compatdata/" + game.id + "/") != std::string::npos;
            }))
            ignored.push_back({SteamAppsOf(root.folder) + "/compatdata/" + game.id + "/pfx",
                               "missing: Steam has not made this game's prefix yet (start the game once from Steam)"});
        return game;
    }
    game.prefix = compatdata + "/pfx";
    const std::optional<Build> running = BuildFromConfigInfo(compatdata, root, env, ignored);
    std::optional<Build> next = running;
    if (const std::string tool = MappedTool(root, game.id, ignored); !tool.empty()) {
        next = CustomTool(CompatToolFolders(root, env), tool, ignored);
        if (!next)
            next = OfficialTool(root, libs, tool, ignored);
        if (!next) {
            ignored.push_back({root.folder + "/config/config.vdf",
                               "maps app " + game.id + " to the compatibility tool \"" + tool +
                                   "\", whose wine was not found" +
                                   (running ? "; the build that ran the prefix last is used" : "")});
            next = running;
        }
    }
    if (running) {
        game.runningWineProgram = running->wine;
        game.runningWineName = running->name;
    }
    if (next) {
        game.wineProgram = next->wine;
        game.wineName = next->name;
        // A Proton build started outside Steam needs the runtime and set-up
        // its proton script expects from Steam; umu gives it both. Without
        // umu the direct start runs the build's wine.
        if (IsFile(next->folder + "/proton")) {
            game.umu = FindUmuRun({}, env);
            if (!game.umu.empty())
                game.protonPath = next->folder;
        }
    } else {
        ignored.push_back({compatdata, "no Proton build found for this prefix (config_info, CompatToolMapping): "
                                       "no wine is used with it"});
    }
    return game;
}

std::string Unquoted(std::string s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

} // namespace

uint32_t ShortcutId(const kv::Node& entry)
{
    if (const kv::Node* id = entry.find("appid"); id && id->type == kv::Type::Int32)
        return static_cast<uint32_t>(std::strtoull(id->text.c_str(), nullptr, 10) & 0xffffffffULL);
    const std::string text = entry.value("Exe") + entry.value("AppName");
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                              static_cast<uInt>(text.size()));
    return static_cast<uint32_t>(crc) | 0x80000000u;
}

namespace {

// The non-Steam game in root's shortcuts.vdf files whose Exe lies in the
// installation or whose StartDir is it.
std::optional<LauncherGame> ShortcutGame(const Root& root, const std::vector<std::string>& libs,
                                         const std::string& installDir, const Environment& env,
                                         std::vector<Ignored>& ignored)
{
    std::vector<std::string> users;
    std::error_code ec;
    for (fs::directory_iterator it(root.folder + "/userdata", ec), end; !ec && it != end; it.increment(ec))
        users.push_back(it->path().string());
    std::sort(users.begin(), users.end());
    // Steam shows the non-Steam games of the account logged in; another
    // account's entry for this installation is someone else's set-up.
    const std::string account = LoggedInAccount(root.folder, ignored);
    if (!account.empty())
        std::stable_partition(users.begin(), users.end(),
                              [&](const std::string& u) { return BaseName(u) == account; });
    for (const std::string& user : users) {
        const bool other = !account.empty() && BaseName(user) != account;
        const auto tree = ReadKeyValues(user + "/config/shortcuts.vdf", true, ignored, kMaxRecordFile,
                                        {{"shortcuts", "*", "appid"},
                                         {"shortcuts", "*", "Exe"},
                                         {"shortcuts", "*", "AppName"},
                                         {"shortcuts", "*", "StartDir"}});
        const kv::Node* list = tree ? Block(*tree, {"shortcuts"}) : nullptr;
        if (!list)
            continue;
        for (const kv::Node& entry : list->children) {
            if (!entry.isBlock())
                continue;
            const std::string exe = HostPath(Unquoted(entry.value("Exe")), root, env);
            const std::string startDir = HostPath(Unquoted(entry.value("StartDir")), root, env);
            const bool exeInside = !exe.empty() && exe.front() == '/' && InsideFolder(exe, installDir) &&
                                   !SameFolder(exe, installDir);
            if (!exeInside && !(!startDir.empty() && SameFolder(startDir, installDir)))
                continue;
            if (other) {
                ignored.push_back({user + "/config/shortcuts.vdf",
                                   "a non-Steam game of another Steam account than the one logged in"});
                break;
            }
            LauncherGame game = SteamApp(Launcher::SteamShortcut, root, libs, std::to_string(ShortcutId(entry)), env,
                                         ignored);
            game.program = exe;
            return game;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<LauncherRoot> SteamRoots(const Environment& env)
{
    std::vector<LauncherRoot> roots;
    if (env.home.empty())
        return roots;
    const std::string h = env.home;
    const std::string flatpak = h + "/.var/app/" + kFlatpakApp;
    const std::pair<std::string, const char*> candidates[] = {
        {h + "/.steam/steam", ""},
        {h + "/.steam/root", ""},
        {h + "/.local/share/Steam", ""},
        {env.dataHome() + "/Steam", ""},
        {flatpak + "/.local/share/Steam", kFlatpakApp},
        {flatpak + "/data/Steam", kFlatpakApp},
        {h + "/snap/steam/common/.local/share/Steam", ""},
    };
    std::vector<std::string> seen;
    for (const auto& [folder, app] : candidates) {
        const std::string r = ResolvedPath(folder);
        if (r.empty() || (!IsFolder(SteamAppsOf(r)) && !IsFolder(r + "/userdata")))
            continue;
        if (std::find(seen.begin(), seen.end(), r) != seen.end())
            continue;
        seen.push_back(r);
        // A Flatpak's data reached through a link still is that Flatpak's.
        LauncherRoot root{r, app, {}};
        if (root.flatpakApp.empty() && r.compare(0, flatpak.size() + 1, flatpak + "/") == 0)
            root.flatpakApp = kFlatpakApp;
        roots.push_back(root);
    }
    return roots;
}


std::string LoggedInAccount(const std::string& steamRoot, std::vector<Ignored>& ignored)
{
    const auto tree = ReadKeyValues(steamRoot + "/config/loginusers.vdf", false, ignored, kMaxRecordFile,
                                    {{"users", "*", "MostRecent"}, {"users", "*", "Timestamp"}});
    const kv::Node* users = tree ? Block(*tree, {"users"}) : nullptr;
    if (!users)
        return {};
    const kv::Node* best = nullptr;
    unsigned long long bestTime = 0;
    for (const kv::Node& user : users->children) {
        if (!user.isBlock() || !AllDigits(user.key))
            continue;
        if (user.value("MostRecent") == "1") {
            best = &user;
            break;
        }
        const std::string stamp = user.value("Timestamp");
        const unsigned long long t = AllDigits(stamp) ? std::strtoull(stamp.c_str(), nullptr, 10) : 0;
        if (!best || t > bestTime) {
            best = &user;
            bestTime = t;
        }
    }
    if (!best)
        return {};
    const unsigned long long id = std::strtoull(best->key.c_str(), nullptr, 10);
    return std::to_string(id & 0xffffffffULL);
}

namespace {

std::optional<LauncherGame> ReadSteam(const LauncherRoot& root, const std::string& installDir, const Environment& env,
                                      std::vector<Ignored>& ignored)
{
    const std::vector<std::string> libs = Libraries(root, env, ignored);
    for (const std::string& lib : libs)
        if (auto id = AppInLibrary(lib, installDir, ignored)) {
            if (id->empty())
                return UnusableGame(Launcher::Steam, root.folder, root.flatpakApp);
            return SteamApp(Launcher::Steam, root, libs, *id, env, ignored);
        }
    return ShortcutGame(root, libs, installDir, env, ignored);
}

LauncherCommand SteamStart(const LauncherGame& game, const std::string&, const std::vector<std::string>& args)
{
    // Not steam://run/<id>, which drops the arguments.
    LauncherCommand c = LauncherProgram(game, "steam");
    c.args.push_back("-applaunch");
    c.args.push_back(game.id);
    c.args.insert(c.args.end(), args.begin(), args.end());
    return c;
}

// Steam's own shortcut, with its launch options, Proton and runtime; the
// game id is the shortcut's app id over Steam's shortcut mark.
LauncherCommand SteamShortcutStart(const LauncherGame& game, const std::string&, const std::vector<std::string>&)
{
    LauncherCommand c = LauncherProgram(game, "steam");
    c.args.push_back("steam://rungameid/" + std::to_string(SteamShortcutGameId(game.id)));
    return c;
}

// umu takes WINEPREFIX as Proton's data folder: Proton runs the prefix in
// its pfx folder, which umu links to the folder itself when there is none.
// Steam keeps the prefix in compatdata/<id>/pfx and hands Proton
// compatdata/<id>; given the pfx itself, umu would put a pfx link, and
// Proton its own records, inside the prefix. Steam's app id reaches Proton
// as it does under Steam (umu takes it from "umu-<id>"); umu before 1.2.3
// starts nothing without a GAMEID.
UmuStart SteamUmu(const LauncherGame& game, const std::string& prefix)
{
    UmuStart umu{prefix, "umu-default"};
    if (prefix.size() > 4 && prefix.compare(prefix.size() - 4, 4, "/pfx") == 0)
        umu.prefix = prefix.substr(0, prefix.size() - 4);
    if (game.launcher == Launcher::Steam && !game.id.empty())
        umu.gameId = "umu-" + game.id;
    return umu;
}

} // namespace

uint64_t SteamShortcutGameId(const std::string& appId)
{
    const uint64_t id = std::strtoull(appId.c_str(), nullptr, 10) & 0xffffffffULL;
    return (id << 32) | 0x02000000ULL;
}

extern const LauncherRow kSteamRow = {
    .id = Launcher::Steam,
    .name = "Steam",
    .flatpakApp = kFlatpakApp,
    .roots = SteamRoots,
    .read = ReadSteam,
    .start = SteamStart,
    .passesArguments = true,
    .proton = true,
    .lastPlayed = SteamLastPlayed,
    .umu = SteamUmu,
};

// Found by Steam's reader, among the logged-in account's non-Steam games;
// Steam passes them no arguments.
extern const LauncherRow kSteamShortcutRow = {
    .id = Launcher::SteamShortcut,
    .name = "Steam (non-Steam game)",
    .textKey = "Wine.NonSteamGame",
    .flatpakApp = kFlatpakApp,
    .start = SteamShortcutStart,
    .passesArguments = false,
    .proton = true,
    .lastPlayed = SteamLastPlayed,
    .umu = SteamUmu,
};

} // namespace wine
