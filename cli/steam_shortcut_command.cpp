// steam-shortcut: the tool as a non-Steam game of the Steam account logged in.
#include <cstdio>

#include "cli/commands.h"
#include "core/file_exists.h"
#include "core/globals.h"
#include "wine/launchers/common.h"
#include "wine/launchers/steam_shortcut.h"

namespace zemcli {

namespace g = modZEM_Setup_Main;

namespace {

std::string Pids(const std::vector<int>& pids)
{
    std::string out;
    for (int pid : pids)
        out += (out.empty() ? "" : ", ") + std::to_string(pid);
    return out;
}

} // namespace

std::string SteamShortcutState()
{
    const wine::Environment env = wine::Environment::FromProcess();
    const wine::ShortcutsFile where = wine::FindShortcutsFile(env);
    if (where.steamRoot.empty())
        return "no Steam account";
    const wine::ShortcutSpec spec = wine::ToolShortcutSpec(g::AppDir, env);
    std::vector<wine::Ignored> ignored;
    const auto bytes = wine::ReadLauncherFile(where.path, ignored);
    if (!ignored.empty())
        return "unknown (" + where.path + ": " + ignored.front().why + ")";
    if (!bytes || !wine::HasShortcut(*bytes, spec))
        return "not added (Steam account " + where.account + ")";
    return "added (Steam account " + where.account + ", appid " + std::to_string(wine::ShortcutAppId(spec)) + ")";
}

int RunSteamShortcut(const Invocation& inv)
{
    const wine::Environment env = wine::Environment::FromProcess();
    const wine::ShortcutSpec spec = wine::ToolShortcutSpec(g::AppDir, env);
    if (!inv.steamShortcut) {
        std::printf("steam-shortcut = %s\n", SteamShortcutState().c_str());
        return ExitOk;
    }
    const bool add = *inv.steamShortcut == SteamShortcutAction::Add;
    if (add && !modFileOps::FileExists(g::AppDir + "\\zem-setup")) {
        ReportFailure("no zem-setup in " + g::AppDir + ": Steam would start the window program, which is not "
                      "installed there. Nothing was changed.");
        return ExitFailed;
    }
    const wine::ShortcutResult r = wine::ChangeSteamShortcut(spec, add, env);
    if (!r.steamPids.empty()) {
        ReportFailure("Steam is running (process " + Pids(r.steamPids) +
                      "): it writes its list of games back when it exits, so a change made now would be lost. "
                      "Nothing was changed.\nClose Steam first (in Steam: Steam > Exit; on a Steam Deck in Game "
                      "Mode: switch to Desktop Mode and exit Steam there; or run: steam -shutdown), then run this "
                      "again.");
        return ExitFailed;
    }
    if (!r.ok) {
        ReportFailure((r.file.empty() ? std::string() : r.file + ": ") + r.error);
        return ExitFailed;
    }
    const std::string name = "\"" + spec.appName + "\"";
    switch (r.change) {
    case wine::ShortcutChange::Added:
    case wine::ShortcutChange::Updated:
        std::printf("%s %s Steam as a non-Steam game of account %s (appid %u, in %s).\n"
                    "Start Steam again to see it; in Game Mode it is in the library under \"Non-Steam\".\n",
                    name.c_str(), r.change == wine::ShortcutChange::Added ? "added to" : "brought up to date in",
                    r.account.c_str(), r.appId, r.file.c_str());
        if (spec.icon.empty())
            std::fprintf(stderr, "zem-setup-cli: the tool's icon is not installed (install-into-game.sh "
                                 "--steam-shortcut or --desktop-entry puts it there); Steam shows its own.\n");
        break;
    case wine::ShortcutChange::Unchanged:
        std::printf("%s is already in Steam (account %s, appid %u); nothing was changed.\n", name.c_str(),
                    r.account.c_str(), r.appId);
        break;
    case wine::ShortcutChange::Removed:
        std::printf("%s removed from Steam (account %s, %s). Start Steam again to see the change.\n", name.c_str(),
                    r.account.c_str(), r.file.c_str());
        break;
    case wine::ShortcutChange::Absent:
        std::printf("%s is not in Steam (account %s); nothing was changed.\n", name.c_str(), r.account.c_str());
        break;
    }
    return ExitOk;
}

} // namespace zemcli
