/*
 * Adds, updates, removes and detects this tool's entry in a Steam account's binary shortcuts.vdf.
 * ChangeSteamShortcut drives it: it finds the file of the last logged-in account among Steam's
 * folders and returns early while a steam process of this user runs. Otherwise it reads the bytes,
 * passes them to AddShortcut or RemoveShortcut, and writes the result atomically only when
 * something changed. The editing functions work on bytes alone. Parse accepts a file only when
 * writing its tree back yields the same bytes. An entry counts as ours when its Exe names
 * spec.program, directly or after resolving links.
 */
#include "wine/launchers/steam_shortcut.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/error.h"
#include "platform/fs.h"
#include "wine/launchers/common.h"
#include "wine/launchers/keyvalues.h"
#include "wine/launchers/steam.h"

namespace wine {
namespace {

using namespace std::string_literals;

std::string Unquoted(std::string s)
{
    // Strips one surrounding pair of quotes only; a lone or unmatched quote stays.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

kv::Node Text(const char* key, std::string value)
{
    return {key, kv::Type::Text, std::move(value), {}};
}

kv::Node Int(const char* key, uint32_t value)
{
    return {key, kv::Type::Int32, std::to_string(value), {}};
}

// Our entry with every field Steam writes for a non-Steam game, in Steam's
// order. No compatibility tool is named anywhere: the program is native.
kv::Node NewEntry(const std::string& key, const ShortcutSpec& spec)
{
    kv::Node e{key, kv::Type::Block, {}, {}};
    // AddShortcut refreshes the first five children by index, so appid, AppName, Exe, StartDir and
    // icon must stay first, in this order.
    e.children = {
        Int("appid", ShortcutAppId(spec)),
        Text("AppName", spec.appName),
        Text("Exe", QuotedExe(spec)),
        Text("StartDir", QuotedStartDir(spec)),
        Text("icon", spec.icon),
        Text("ShortcutPath", ""),
        Text("LaunchOptions", ""),
        Int("IsHidden", 0),
        Int("AllowDesktopConfig", 1),
        Int("AllowOverlay", 1),
        Int("OpenVR", 0),
        Int("Devkit", 0),
        Text("DevkitGameID", ""),
        Int("DevkitOverrideAppID", 0),
        Int("LastPlayTime", 0),
        Text("FlatpakAppID", ""),
        {"tags", kv::Type::Block, {}, {}},
    };
    return e;
}

bool IsOurs(const kv::Node& entry, const ShortcutSpec& spec)
{
    if (!entry.isBlock())
        return false;
    const std::string exe = Unquoted(entry.value("Exe"));
    if (exe.empty())
        return false;
    // Exact text first; failing that, both paths are resolved. An empty resolution counts as no
    // match, so two paths that cannot be resolved never match each other.
    if (exe == spec.program)
        return true;
    const std::string a = ResolvedPath(exe);
    return !a.empty() && a == ResolvedPath(spec.program);
}

struct Parsed {
    bool ok = false;
    kv::Node root;
    kv::Node* list = nullptr; // the "shortcuts" block
    std::string error;
};

// The file's tree, with its list of shortcuts; a missing file is an empty
// list. Only a file our writer gives back unchanged is edited, so that every
// entry but ours stays byte for byte.
Parsed Parse(std::string_view bytes)
{
    Parsed p;
    // Empty input stands for a missing file: a new root holding one empty "shortcuts" block.
    if (bytes.empty()) {
        p.root.children.push_back({"shortcuts", kv::Type::Block, {}, {}});
    } else {
        kv::Result r = kv::ParseBinary(bytes);
        if (!r.ok) {
            p.error = "malformed: " + r.error;
            return p;
        }
        // If writing the parsed tree back changes any byte, saving an edit would also change other
        // entries, so the file is refused.
        if (kv::WriteBinary(r.root) != bytes) {
            p.error = "written in a form this tool cannot keep byte for byte";
            return p;
        }
        p.root = std::move(r.root);
    }
    // Both a read file and a new one must be exactly one top-level "shortcuts" block.
    if (p.root.children.size() != 1 || !p.root.children[0].isBlock() || p.root.children[0].key != "shortcuts") {
        p.error = "malformed: not one \"shortcuts\" block";
        return p;
    }
    p.list = &p.root.children[0];
    p.ok = true;
    return p;
}

// The key after the highest numbered one ("0" for an empty list): Steam
// numbers its entries from 0.
std::string NextKey(const kv::Node& list)
{
    unsigned long next = 0;
    for (const kv::Node& e : list.children) {
        // Non-numeric keys are ignored. Under ten digits, strtoul plus one stays in range. Keys
        // "0", "2" and "x" give "3".
        const bool digits = !e.key.empty() && e.key.size() < 10 &&
                            std::all_of(e.key.begin(), e.key.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits)
            next = std::max(next, std::strtoul(e.key.c_str(), nullptr, 10) + 1);
    }
    return std::to_string(next);
}

// Sets one field of an existing entry, keeping its place and type; a
// missing one is added at the end. True when something changed.
bool SetField(kv::Node& entry, const kv::Node& wanted)
{
    for (kv::Node& c : entry.children)
        if (c.key == wanted.key) {
            // Compares the whole node, and on a difference replaces it whole, in the same
            // position.
            if (c == wanted)
                return false;
            c = wanted;
            return true;
        }
    entry.children.push_back(wanted);
    return true;
}

} // namespace

ShortcutSpec ToolShortcutSpec(const std::string& appDir, const Environment& env)
{
    ShortcutSpec spec{"Quellmark Setup", appDir + "/zem-setup", appDir, {}};
    // Steam shows a picture file; the largest one the install puts there.
    for (const std::string& data : {env.dataHome(), "/usr/local/share"s, "/usr/share"s}) {
        const std::string icon = data + "/icons/hicolor/48x48/apps/zem-setup.png";
        if (IsFile(icon)) {
            spec.icon = icon;
            break;
        }
    }
    return spec;
}

std::string QuotedExe(const ShortcutSpec& spec)
{
    return "\"" + spec.program + "\"";
}

std::string QuotedStartDir(const ShortcutSpec& spec)
{
    std::string dir = spec.startDir;
    // Always ends in '/': "/opt/app" becomes "\"/opt/app/\"", and an empty dir becomes "\"/\"".
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return "\"" + dir + "\"";
}

uint32_t ShortcutAppId(const ShortcutSpec& spec)
{
    // The entry holds no appid, so ShortcutId derives one from AppName and the quoted Exe, as
    // Steam does for such entries.
    kv::Node entry{"0", kv::Type::Block, {}, {}};
    entry.children = {Text("AppName", spec.appName), Text("Exe", QuotedExe(spec))};
    return ShortcutId(entry);
}

ShortcutEdit AddShortcut(std::string_view bytes, const ShortcutSpec& spec)
{
    ShortcutEdit edit;
    Parsed p = Parse(bytes);
    if (!p.ok) {
        edit.error = p.error;
        return edit;
    }
    edit.ok = true;
    // Only the first entry that is ours is refreshed; any later duplicates are left as they are.
    auto ours = std::find_if(p.list->children.begin(), p.list->children.end(),
                             [&](const kv::Node& e) { return IsOurs(e, spec); });
    if (ours == p.list->children.end()) {
        p.list->children.push_back(NewEntry(NextKey(*p.list), spec));
        edit.change = ShortcutChange::Added;
    } else {
        const kv::Node wanted = NewEntry(ours->key, spec);
        bool changed = false;
        for (size_t i = 0; i < 5; ++i) // appid, AppName, Exe, StartDir, icon
            changed = SetField(*ours, wanted.children[i]) || changed;
        if (!changed) {
            // Nothing differs, so the original bytes are handed back and the caller need not
            // rewrite.
            edit.bytes = std::string(bytes);
            edit.change = ShortcutChange::Unchanged;
            return edit;
        }
        edit.change = ShortcutChange::Updated;
    }
    edit.bytes = kv::WriteBinary(p.root);
    return edit;
}

ShortcutEdit RemoveShortcut(std::string_view bytes, const ShortcutSpec& spec)
{
    ShortcutEdit edit;
    // No file means nothing to remove, and Parse is not needed.
    if (bytes.empty()) {
        edit.ok = true;
        edit.change = ShortcutChange::Absent;
        return edit;
    }
    Parsed p = Parse(bytes);
    if (!p.ok) {
        edit.error = p.error;
        return edit;
    }
    edit.ok = true;
    auto& list = p.list->children;
    // Removes every entry that is ours. The remaining entries keep their keys, with no
    // renumbering.
    const auto end = std::remove_if(list.begin(), list.end(), [&](const kv::Node& e) { return IsOurs(e, spec); });
    if (end == list.end()) {
        edit.bytes = std::string(bytes);
        edit.change = ShortcutChange::Absent;
        return edit;
    }
    list.erase(end, list.end());
    edit.bytes = kv::WriteBinary(p.root);
    edit.change = ShortcutChange::Removed;
    return edit;
}

bool HasShortcut(std::string_view bytes, const ShortcutSpec& spec)
{
    if (bytes.empty())
        return false;
    // Unlike Add and Remove, this makes no byte-for-byte check; a file that fails to parse reports
    // false.
    const kv::Result r = kv::ParseBinary(bytes);
    const kv::Node* list = r.ok ? r.root.find("shortcuts") : nullptr;
    return list && std::any_of(list->children.begin(), list->children.end(),
                               [&](const kv::Node& e) { return IsOurs(e, spec); });
}

ShortcutsFile FindShortcutsFile(const Environment& env)
{
    ShortcutsFile f;
    // SteamRoots' order decides. The first root whose last account has a userdata folder wins, and
    // ignored gathers reasons from each root tried before it.
    for (const LauncherRoot& root : SteamRoots(env)) {
        const std::string account = LoggedInAccount(root.folder, f.ignored);
        if (account.empty() || !IsFolder(root.folder + "/userdata/" + account))
            continue;
        f.steamRoot = root.folder;
        f.flatpakApp = root.flatpakApp;
        f.account = account;
        f.path = root.folder + "/userdata/" + account + "/config/shortcuts.vdf";
        break;
    }
    return f;
}

std::vector<int> RunningSteamProcesses()
{
    std::vector<int> pids;
    const uid_t me = ::getuid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return pids;
    while (const dirent* e = ::readdir(proc)) {
        const std::string name = e->d_name;
        // Only all-digit names in /proc are processes. One that ends between readdir and stat is
        // simply skipped.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        struct stat st {};
        if (::stat(("/proc/" + name).c_str(), &st) != 0 || st.st_uid != me)
            continue;
        std::ifstream comm("/proc/" + name + "/comm");
        std::string command;
        // Counts only processes of this user whose comm is exactly "steam".
        if (std::getline(comm, command) && command == "steam")
            pids.push_back(std::atoi(name.c_str()));
    }
    ::closedir(proc);
    // Sorted so the list comes out in the same order whatever order readdir gives.
    std::sort(pids.begin(), pids.end());
    return pids;
}

ShortcutResult ChangeSteamShortcut(const ShortcutSpec& spec, bool add, const Environment& env)
{
    ShortcutResult res;
    res.appId = ShortcutAppId(spec);
    const ShortcutsFile where = FindShortcutsFile(env);
    if (where.steamRoot.empty()) {
        res.error = "no Steam account found (Steam's config/loginusers.vdf names none that has a userdata "
                    "folder): start Steam and log in once first";
        for (const Ignored& i : where.ignored)
            res.error += "\n" + i.what + ": " + i.why;
        return res;
    }
    res.file = where.path;
    res.account = where.account;
    // Steam keeps the list in memory and writes it back when it exits: a
    // change made now would be lost.
    res.steamPids = RunningSteamProcesses();
    // Returns with ok false and no error text; callers tell this case by the non-empty steamPids.
    if (!res.steamPids.empty())
        return res;

    std::vector<Ignored> unreadable;
    const auto read = ReadLauncherFile(where.path, unreadable); // nothing, silently, when missing
    // A missing file records nothing and goes on as an empty list. Only a reported read problem
    // stops the change.
    if (!read && !unreadable.empty()) {
        res.error = unreadable.front().why;
        return res;
    }
    const std::string bytes = read.value_or(std::string());
    const ShortcutEdit edit = add ? AddShortcut(bytes, spec) : RemoveShortcut(bytes, spec);
    if (!edit.ok) {
        res.error = edit.error + "; it was left unchanged";
        return res;
    }
    res.change = edit.change;
    // Nothing to write, and the file is never touched.
    if (edit.change == ShortcutChange::Unchanged || edit.change == ShortcutChange::Absent) {
        res.ok = true;
        return res;
    }
    try {
        const std::string config = ParentOf(where.path);
        // A new account may lack its config folder, so it is made before the write.
        if (!IsFolder(config) && !platform::MakeDirectoryChain(config))
            throw zem::Error(config, "the folder could not be made");
        // Written atomically with a flush, so Steam never sees a half-written list.
        platform::WriteFileAtomic(where.path, edit.bytes, platform::Durability::Flush);
    } catch (const zem::Error& e) {
        res.error = e.reason();
        return res;
    }
    res.ok = true;
    return res;
}

} // namespace wine
