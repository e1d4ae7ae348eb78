#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string_view>
#include <utility>

#include "wine/launchers/common.h"
#include "wine/launchers/heroic.h"
#include "wine/launchers/table.h"
#include "wine/launchers/umu.h"

// Heroic keeps its records as JSON below its configuration folder: the
// installed games per store (gog_store/installed.json, legendary's own
// installed.json, and the games added by hand in sideload_apps/library.json),
// and the Wine settings per game (GamesConfig/) over the defaults
// (config.json).
namespace wine {
namespace {

using Json = nlohmann::json;

constexpr const char* kFlatpakApp = "com.heroicgameslauncher.hgl";

struct Installed {
    std::string id;
    std::string runner; // "gog", "legendary" or "sideload"
    std::string file;   // the record that names it
};

// Heroic's lists of installed games run to a megabyte for large libraries,
// its settings files to kilobytes; a JSON tree costs many times its text.
constexpr size_t kMaxJsonFile = 4u << 20;

// The members of an entry in Heroic's lists of installed games that the
// search reads; the others (titles, sizes, images) are dropped while the
// list is parsed, so that a large library's list is never held whole.
constexpr std::string_view kListMembers[] = {"install_path", "appName",    "app_name",    "folder_name",
                                             "install",      "executable", "is_installed"};

// Builds the tree of a list as it is read, leaving out the members of the
// objects below the top level that kListMembers does not name.
class ListReader : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override
    {
        if (skipping_ == 0 && open_.size() > 1 &&
            std::find(std::begin(kListMembers), std::end(kListMembers), k) == std::end(kListMembers))
            dropKey_ = true;
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<Json*> open_;  // the containers being filled, outermost first
    size_t skipping_ = 0;      // depth inside a dropped value
    bool dropKey_ = false;     // the next value belongs to a dropped member
    string_t key_;

    // Where the next value goes; null while it is dropped.
    Json* place()
    {
        if (skipping_ > 0)
            return nullptr;
        if (dropKey_) {
            dropKey_ = false;
            return nullptr;
        }
        if (open_.empty())
            return &root;
        Json& into = *open_.back();
        if (into.is_array()) {
            into.push_back(nullptr);
            return &into.back();
        }
        return &into[key_];
    }
    bool put(Json value)
    {
        if (Json* at = place())
            *at = std::move(value);
        return true;
    }
    bool open(Json container)
    {
        if (Json* at = place()) {
            *at = std::move(container);
            open_.push_back(at);
        } else {
            ++skipping_;
        }
        return true;
    }
    bool close()
    {
        if (skipping_ > 0)
            --skipping_;
        else
            open_.pop_back();
        return true;
    }
};

// The file as JSON. With onlyListMembers, the members of the objects inside
// the top level are kept only when named in kListMembers.
std::optional<Json> ReadJson(const std::string& path, std::vector<Ignored>& ignored, bool onlyListMembers = false)
{
    const std::optional<std::string> text = ReadLauncherFile(path, ignored, kMaxJsonFile);
    if (!text)
        return std::nullopt;
    if (onlyListMembers) {
        ListReader reader;
        if (!Json::sax_parse(*text, &reader)) {
            ignored.push_back({path, "malformed JSON"});
            return std::nullopt;
        }
        return std::move(reader.root);
    }
    Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded()) {
        ignored.push_back({path, "malformed JSON"});
        return std::nullopt;
    }
    return json;
}

const Json* Member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The store records naming installDir. An entry of the wrong shape is passed
// over and named; a file of the wrong shape is named and not used at all.
std::optional<Installed> FindInstalled(const std::string& root, const std::string& installDir,
                                       const std::string& flatpakApp, const Environment& env,
                                       std::vector<Ignored>& ignored)
{
    auto names = [&](const Json& entry, const char* idKey, std::string& id, const std::string& file,
                     const std::string& where) {
        const Json* path = Member(entry, "install_path");
        const Json* name = idKey ? Member(entry, idKey) : nullptr;
        if (!path || !path->is_string() || (idKey && (!name || !name->is_string()))) {
            ignored.push_back({file, "malformed entry " + where + ": no install_path or app name text"});
            return false;
        }
        if (name)
            id = name->get<std::string>();
        return SameFolder(HostPath(path->get<std::string>(), flatpakApp, env), installDir);
    };

    const std::string gogFile = root + "/gog_store/installed.json";
    if (const std::optional<Json> gog = ReadJson(gogFile, ignored, true)) {
        const Json* list = Member(*gog, "installed");
        if (!list || !list->is_array()) {
            ignored.push_back({gogFile, "malformed: no \"installed\" list"});
        } else {
            for (size_t i = 0; i < list->size(); ++i) {
                std::string id;
                if (names((*list)[i], "appName", id, gogFile, "#" + std::to_string(i + 1)) && !id.empty())
                    return Installed{id, "gog", gogFile};
            }
        }
    }

    const std::string legendaryFile = root + "/legendaryConfig/legendary/installed.json";
    if (const std::optional<Json> legendary = ReadJson(legendaryFile, ignored, true)) {
        if (!legendary->is_object()) {
            ignored.push_back({legendaryFile, "malformed: not an object of installed games"});
        } else {
            for (const auto& [key, entry] : legendary->items()) {
                std::string id = key;
                if (names(entry, nullptr, id, legendaryFile, "\"" + key + "\"") && !id.empty())
                    return Installed{id, "legendary", legendaryFile};
            }
        }
    }

    // Games the player added by hand: "folder_name" is the folder of the
    // program in "install": {"executable"}.
    const std::string sideloadFile = root + "/sideload_apps/library.json";
    if (const std::optional<Json> sideload = ReadJson(sideloadFile, ignored, true)) {
        const Json* list = Member(*sideload, "games");
        if (!list || !list->is_array()) {
            ignored.push_back({sideloadFile, "malformed: no \"games\" list"});
            return std::nullopt;
        }
        for (size_t i = 0; i < list->size(); ++i) {
            const Json& entry = (*list)[i];
            const Json* name = Member(entry, "app_name");
            const Json* folder = Member(entry, "folder_name");
            const Json* install = Member(entry, "install");
            const Json* executable = install ? Member(*install, "executable") : nullptr;
            const Json* installed = Member(entry, "is_installed");
            if (!name || !name->is_string() || (folder && !folder->is_string()) ||
                (executable && !executable->is_string())) {
                ignored.push_back({sideloadFile, "malformed entry #" + std::to_string(i + 1) +
                                                     ": app_name, folder_name or executable is not text"});
                continue;
            }
            if (installed && installed->is_boolean() && !installed->get<bool>())
                continue;
            const bool inFolder =
                folder && SameFolder(HostPath(folder->get<std::string>(), flatpakApp, env), installDir);
            const bool programInside =
                executable && InsideFolder(HostPath(executable->get<std::string>(), flatpakApp, env), installDir);
            if ((inFolder || programInside) && !name->get<std::string>().empty())
                return Installed{name->get<std::string>(), "sideload", sideloadFile};
        }
    }
    return std::nullopt;
}

// The Wine settings of one configuration level; a key present with the wrong
// type makes the file malformed.
struct WineSettings {
    std::optional<std::string> prefix;
    std::optional<Json> version;
    std::optional<bool> disableUmu; // "disableUMU": Proton builds run without umu
    std::string prefixFile, versionFile;
    std::string gameFile; // the game's own settings file, when it has one
};

bool TakeSettings(const Json& settings, const std::string& file, WineSettings& into, std::vector<Ignored>& ignored)
{
    if (!settings.is_object()) {
        ignored.push_back({file, "malformed: the settings are not an object"});
        return false;
    }
    const Json* prefix = Member(settings, "winePrefix");
    const Json* version = Member(settings, "wineVersion");
    if (prefix && !prefix->is_string()) {
        ignored.push_back({file, "malformed: winePrefix is not text"});
        return false;
    }
    if (version && !version->is_object()) {
        ignored.push_back({file, "malformed: wineVersion is not an object"});
        return false;
    }
    if (prefix && !into.prefix) {
        into.prefix = prefix->get<std::string>();
        into.prefixFile = file;
    }
    if (version && !into.version) {
        into.version = *version;
        into.versionFile = file;
    }
    if (const Json* umu = Member(settings, "disableUMU"); umu && umu->is_boolean() && !into.disableUmu)
        into.disableUmu = umu->get<bool>();
    return true;
}

// The game's settings over the defaults. Heroic names a game's file
// "<id>_<runner>.json" ({"version": "v1", "settings": {...}}) since it keeps
// one per store, and "<id>.json" ({"<id>": {...}}) before. False when a file
// that should decide is malformed: then nothing is taken from the levels below.
bool ReadSettings(const std::string& root, const Installed& game, WineSettings& out, std::vector<Ignored>& ignored)
{
    const std::string perStore = root + "/GamesConfig/" + game.id + "_" + game.runner + ".json";
    const std::string older = root + "/GamesConfig/" + game.id + ".json";
    const size_t before = ignored.size();
    if (const std::optional<Json> json = ReadJson(perStore, ignored)) {
        out.gameFile = perStore;
        const Json* settings = Member(*json, "settings");
        if (!settings) {
            ignored.push_back({perStore, "malformed: no \"settings\""});
            return false;
        }
        if (!TakeSettings(*settings, perStore, out, ignored))
            return false;
    } else if (ignored.size() != before) {
        return false;
    } else if (const std::optional<Json> legacy = ReadJson(older, ignored)) {
        out.gameFile = older;
        const Json* settings = Member(*legacy, game.id.c_str());
        if (settings && !TakeSettings(*settings, older, out, ignored))
            return false;
        if (!legacy->is_object()) {
            ignored.push_back({older, "malformed: not an object"});
            return false;
        }
    } else if (ignored.size() != before) {
        return false;
    }

    if (out.prefix && out.version && out.disableUmu)
        return true;
    const std::string global = root + "/config.json";
    if (const std::optional<Json> json = ReadJson(global, ignored)) {
        const Json* settings = Member(*json, "settings");
        if (!settings)
            settings = Member(*json, "defaultSettings");
        if (!settings) {
            ignored.push_back({global, "malformed: no \"defaultSettings\" or \"settings\""});
            return false;
        }
        return TakeSettings(*settings, global, out, ignored);
    }
    return ignored.size() == before;
}

// Old settings stored the program quoted for a shell.
std::string Unquoted(std::string bin)
{
    if (bin.size() >= 2 && bin.front() == '\'' && bin.back() == '\'')
        bin = bin.substr(1, bin.size() - 2);
    return bin;
}

// When Heroic last ran the game: "lastPlayed" of its entry in
// store/timestamp.json, an ISO 8601 time in UTC ("2025-03-01T18:04:05.123Z").
long long LastPlayed(const std::string& root, const std::string& id, std::vector<Ignored>& ignored)
{
    const std::string file = root + "/store/timestamp.json";
    const std::optional<Json> json = ReadJson(file, ignored);
    const Json* entry = json ? Member(*json, id.c_str()) : nullptr;
    const Json* last = entry ? Member(*entry, "lastPlayed") : nullptr;
    if (!last || !last->is_string())
        return 0;
    std::tm tm{};
    const std::string text = last->get<std::string>();
    if (!::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm))
        return 0;
    return static_cast<long long>(::timegm(&tm));
}

std::optional<LauncherGame> ReadHeroic(const LauncherRoot& from, const std::string& installDir,
                                       const Environment& env, std::vector<Ignored>& ignored)
{
    const std::string& root = from.folder;
    const std::string& flatpakApp = from.flatpakApp;
    const std::optional<Installed> installed = FindInstalled(root, installDir, flatpakApp, env, ignored);
    if (!installed)
        return std::nullopt;
    // The app name becomes a file name in GamesConfig/; one that is not a
    // plain name would reach other folders' files.
    const std::string& id = installed->id;
    if (id.find_first_of(std::string("/\0", 2)) != std::string::npos || id == "." || id == ".." || id.size() > 200) {
        ignored.push_back({installed->file, "the app name \"" + id + "\" naming this installation is not a plain file "
                                            "name, so its settings are not looked for (reinstall or re-add the game "
                                            "in Heroic)"});
        return UnusableGame(Launcher::Heroic, root, flatpakApp);
    }

    WineSettings settings;
    if (!ReadSettings(root, *installed, settings, ignored)) {
        if (!ignored.empty())
            ignored.back().why += " (Heroic game \"" + id + "\": repair the file, or set its Wine settings again in "
                                  "Heroic)";
        return UnusableGame(Launcher::Heroic, root, flatpakApp);
    }
    if (!settings.prefix || settings.prefix->empty()) {
        const std::string where = settings.gameFile.empty() ? root + "/config.json" : settings.gameFile;
        ignored.push_back({where, "Heroic game \"" + installed->id + "\" has no Wine prefix set"});
        return std::nullopt;
    }

    LauncherGame game;
    game.launcher = Launcher::Heroic;
    game.id = installed->id;
    game.heroicRunner = installed->runner;
    game.root = root;
    game.flatpakApp = flatpakApp;
    const std::string prefix = HostPath(*settings.prefix, flatpakApp, env);

    std::string type = "wine";
    if (settings.version) {
        const Json* bin = Member(*settings.version, "bin");
        const Json* name = Member(*settings.version, "name");
        const Json* kind = Member(*settings.version, "type");
        if ((bin && !bin->is_string()) || (name && !name->is_string()) || (kind && !kind->is_string())) {
            ignored.push_back({settings.versionFile, "malformed: wineVersion bin, name or type is not text"});
            return std::nullopt;
        }
        if (kind)
            type = kind->get<std::string>();
        if (name)
            game.wineName = name->get<std::string>();
        const std::string program = bin ? HostPath(Unquoted(bin->get<std::string>()), flatpakApp, env) : "";
        if (type == "proton") {
            // The bin is the proton script in the Proton folder; its Wine is
            // files/bin/wine (dist/bin/wine in older builds).
            const std::string folder = IsFolder(program) ? program : ParentOf(program);
            if (!folder.empty()) {
                game.wineProgram = folder + "/files/bin/wine";
                if (!IsFile(game.wineProgram) && IsFile(folder + "/dist/bin/wine"))
                    game.wineProgram = folder + "/dist/bin/wine";
                // Heroic runs a Proton build through umu unless the player
                // turned umu off or it has none (umu-run on the PATH, else
                // its own copy).
                if (!settings.disableUmu.value_or(false)) {
                    game.umu = FindUmuRun({}, env, {root + "/tools/runtimes/umu"});
                    if (!game.umu.empty())
                        game.protonPath = folder;
                }
            }
        } else {
            game.wineProgram = program;
        }
    } else {
        game.pathWine = true;
    }
    // Proton keeps the Wine prefix in pfx/ of the folder it is given; umu
    // makes that pfx/ a link to the folder itself and runs the folder.
    game.prefix = type == "proton" && game.umu.empty() ? prefix + "/pfx" : prefix;
    game.lastPlayed = LastPlayed(root, game.id, ignored);
    return game;
}

} // namespace

namespace {

std::vector<LauncherRoot> HeroicRoots(const Environment& env)
{
    return NativeAndFlatpak(env.configHome(), "heroic", kFlatpakApp, "config/heroic", env);
}

LauncherCommand HeroicStart(const LauncherGame& game, const std::string&, const std::vector<std::string>& args)
{
    // The Flatpak takes the link as its own start's argument; natively the
    // desktop hands the link to Heroic.
    LauncherCommand c = LauncherProgram(game, "xdg-open");
    c.args.push_back(HeroicLaunchUrl(game.id, game.heroicRunner, args));
    return c;
}

} // namespace

std::string PercentEncoded(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string HeroicLaunchUrl(const std::string& appName, const std::string& runner,
                            const std::vector<std::string>& args)
{
    std::string url = "heroic://launch?appName=" + PercentEncoded(appName) + "&runner=" + PercentEncoded(runner);
    for (const std::string& a : args)
        url += "&arg=" + PercentEncoded(a);
    return url;
}

extern const LauncherRow kHeroicRow = {
    .id = Launcher::Heroic,
    .name = "Heroic",
    .flatpakApp = kFlatpakApp,
    .roots = HeroicRoots,
    .read = ReadHeroic,
    .start = HeroicStart,
    .passesArguments = true,
    .proton = false,
};

} // namespace wine
