// When Steam last ran a game, for choosing between launchers that all name
// the same installation.
#include <cstdlib>

#include "wine/launchers/common.h"
#include "wine/launchers/keyvalues.h"
#include "wine/launchers/steam.h"
#include "wine/launchers/table.h"

namespace wine {
namespace {

// A parse failure is recorded in ignored under the file's name. Either way, no tree means Steam
// has no usable record here.
std::optional<kv::Node> ReadTree(const std::string& file, bool binary, std::vector<Ignored>& ignored)
{
    const std::optional<std::string> bytes = ReadLauncherFile(file, ignored);
    if (!bytes)
        return std::nullopt;
    kv::Result r = binary ? kv::ParseBinary(*bytes) : kv::ParseText(*bytes);
    if (!r.ok) {
        ignored.push_back({file, "malformed: " + r.error});
        return std::nullopt;
    }
    return std::move(r.root);
}

// The block below node along keys (compared without regard to case).
const kv::Node* Path(const kv::Node& node, std::initializer_list<const char*> keys)
{
    // An empty keys list gives node itself. Any missing step, or one that is not a block, gives
    // null.
    const kv::Node* at = &node;
    for (const char* key : keys) {
        at = at->find(key);
        if (!at || !at->isBlock())
            return nullptr;
    }
    return at;
}

long long Number(const std::string& text)
{
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // Only a whole-string decimal above zero counts: "", "0", "-5" and "12x" all give 0, which
    // callers read as no record.
    return end && *end == '\0' && n > 0 ? n : 0;
}

} // namespace

long long SteamLastPlayed(const LauncherGame& game, const std::string& installDir, const Environment& env,
                          std::vector<Ignored>& ignored)
{
    (void)env;
    // Resolved once for both kinds of game. An empty account makes config empty, and then only the
    // manifest can answer.
    const std::string account = LoggedInAccount(game.root, ignored);
    const std::string config = account.empty() ? std::string() : game.root + "/userdata/" + account + "/config";
    if (game.launcher == Launcher::SteamShortcut) {
        if (config.empty())
            return 0;
        const auto tree = ReadTree(config + "/shortcuts.vdf", true, ignored);
        const kv::Node* list = tree ? Path(*tree, {"shortcuts"}) : nullptr;
        if (list)
            for (const kv::Node& entry : list->children)
                if (entry.isBlock() && entry.value("appid") == game.id)
                    return Number(entry.value("LastPlayTime"));
        return 0;
    }
    // The manifest lies in the library's steamapps, two folders above the
    // installation (steamapps/common/<installdir>).
    const std::string steamapps = ParentOf(ParentOf(ResolvedPath(installDir)));
    if (!steamapps.empty()) {
        const auto manifest = ReadTree(steamapps + "/appmanifest_" + game.id + ".acf", false, ignored);
        // A manifest with no positive LastPlayed falls through to localconfig.vdf.
        if (const kv::Node* app = manifest ? Path(*manifest, {"AppState"}) : nullptr)
            if (const long long last = Number(app->value("LastPlayed")))
                return last;
    }
    if (config.empty())
        return 0;
    const auto local = ReadTree(config + "/localconfig.vdf", false, ignored);
    const kv::Node* apps = local ? Path(*local, {"UserLocalConfigStore", "Software", "Valve", "Steam", "apps"}) : nullptr;
    const kv::Node* app = apps ? apps->find(game.id) : nullptr;
    return app && app->isBlock() ? Number(app->value("LastPlayed")) : 0;
}

} // namespace wine
