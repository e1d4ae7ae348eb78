#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wine/records.h"

// The tool as a non-Steam game of the Steam account logged in: one entry in
// userdata/<account>/config/shortcuts.vdf, so Steam's Game Mode and Big
// Picture can open it.
namespace wine {

// What our entry holds; paths are native and absolute.
struct ShortcutSpec {
    std::string appName;  // "Quellmark Setup"
    std::string program;  // the window program
    std::string startDir; // the installation folder
    std::string icon;     // a picture file, or empty
};

// Our entry for the installation in appDir: "Quellmark Setup" running the
// window program zem-setup there, in that folder, with the tool's icon where
// the install put it (the user's icon theme folder; empty when none is).
ShortcutSpec ToolShortcutSpec(const std::string& appDir, const Environment& env);

// The entry's texts as Steam writes them: Exe and StartDir in double quotes,
// StartDir with a trailing '/'.
std::string QuotedExe(const ShortcutSpec& spec);
std::string QuotedStartDir(const ShortcutSpec& spec);

// The appid Steam gives our entry (see ShortcutId).
uint32_t ShortcutAppId(const ShortcutSpec& spec);

enum class ShortcutChange { Added, Updated, Unchanged, Removed, Absent };

struct ShortcutEdit {
    bool ok = false;
    std::string bytes; // the whole new file (the old bytes when nothing changes)
    ShortcutChange change = ShortcutChange::Unchanged;
    std::string error; // why not
};

// shortcuts.vdf with our entry in it: a missing one appended, one that
// differs brought up to date (whatever else Steam keeps in it stays), every
// other entry byte for byte. Empty bytes stand for a missing file. A file
// the KeyValues writer would not give back byte for byte is refused.
ShortcutEdit AddShortcut(std::string_view bytes, const ShortcutSpec& spec);

// shortcuts.vdf without the entries whose Exe is our program.
ShortcutEdit RemoveShortcut(std::string_view bytes, const ShortcutSpec& spec);

// Whether the file holds our entry (Exe naming our program); false for a
// malformed file.
bool HasShortcut(std::string_view bytes, const ShortcutSpec& spec);

// Where the account logged in keeps its non-Steam games, in the first Steam
// data folder that has one.
struct ShortcutsFile {
    std::string steamRoot;  // empty: no Steam data folder with a logged-in account
    std::string flatpakApp; // the Flatpak of that Steam, or empty
    std::string account;    // userdata folder name
    std::string path;       // .../userdata/<account>/config/shortcuts.vdf
    std::vector<Ignored> ignored;
};
ShortcutsFile FindShortcutsFile(const Environment& env);

// Process ids of the running user's processes named "steam" (Steam's
// client; it writes shortcuts.vdf back when it exits).
std::vector<int> RunningSteamProcesses();

// The whole add or remove on disk: refused while Steam runs, the file
// written atomically (owner and mode kept) and only when it changes.
struct ShortcutResult {
    bool ok = false;
    ShortcutChange change = ShortcutChange::Unchanged;
    std::string file;     // the shortcuts.vdf
    std::string account;
    uint32_t appId = 0;
    std::vector<int> steamPids; // set when refused because Steam runs
    std::string error;          // why not (empty with steamPids set)
};
ShortcutResult ChangeSteamShortcut(const ShortcutSpec& spec, bool add, const Environment& env);

} // namespace wine
