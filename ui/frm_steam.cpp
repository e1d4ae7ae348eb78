// The tool in Steam's library: "Add to Steam" where Steam is installed, so a
// Steam Deck in Game Mode can open it. The entry itself is written by
// wine/steam_shortcut; this only offers it and says how it went.
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

#include "core/file_exists.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/ui_hooks.h"
#include "ui/frmZEM_Setup_Main.h"
#include "wine/launchers/common.h"
#include "wine/launchers/steam.h"
#include "wine/launchers/steam_shortcut.h"

namespace {

QString Replaced(std::string text, const std::string& value)
{
    return QString::fromStdString(text).replace(QStringLiteral("%1"), QString::fromStdString(value));
}

} // namespace

void frmZEM_Setup_Main::ShowSteamCommand()
{
    using modZEM_Setup_Main::Text;
    const wine::Environment env = wine::Environment::FromProcess();
    const bool steam = !wine::SteamRoots(env).empty();
    btnZEM_AddSteam->setVisible(steam);
    bool added = false;
    QString tip;
    if (steam) {
        const wine::ShortcutsFile where = wine::FindShortcutsFile(env);
        std::vector<wine::Ignored> ignored;
        const auto bytes = where.path.empty() ? std::nullopt : wine::ReadLauncherFile(where.path, ignored);
        added = bytes && wine::HasShortcut(*bytes, wine::ToolShortcutSpec(modZEM_Setup_Main::AppDir, env));
        if (added)
            tip = Replaced(Text("AddSteam.Added.Tooltip"), where.account);
    }
    // Greyed while hidden too, so that no mnemonic is spent on it.
    btnZEM_AddSteam->setEnabled(steam && !added);
    btnZEM_AddSteam->setToolTip(tip);
}

void frmZEM_Setup_Main::btnZEM_AddSteam_Click()
{
    using modZEM_Setup_Main::Text;
    const std::string title = Text("Form.Caption");
    const std::string& app = modZEM_Setup_Main::AppDir;
    const wine::Environment env = wine::Environment::FromProcess();
    const wine::ShortcutSpec spec = wine::ToolShortcutSpec(app, env);
    // Steam would start the window program from the game's folder.
    if (!modFileOps::FileExists(spec.program)) {
        platform::ShowMessageBox(Replaced(Text("AddSteam.NoProgram.Message"), app).toStdString(), title,
                                 platform::MbStop);
        return;
    }
    const wine::ShortcutResult r = wine::ChangeSteamShortcut(spec, true, env);
    if (!r.steamPids.empty()) {
        platform::ShowMessageBox(Text("AddSteam.Running.Message"), title, platform::MbStop);
        return;
    }
    if (!r.ok) {
        std::string text = Text("AddSteam.Failed.Message");
        if (!r.file.empty())
            text += "\n" + Text("File.Message") + " " + r.file;
        text += "\n" + Text("Reason.Message") + " " + r.error;
        platform::ShowMessageBox(text, title, platform::MbStop);
        return;
    }
    std::string text = Text(r.change == wine::ShortcutChange::Unchanged ? "AddSteam.Already.Message"
                                                                       : "AddSteam.Added.Message");
    if (spec.icon.empty())
        text += "\n\n" + Text("AddSteam.NoIcon.Message");
    ShowSteamCommand();
    platform::ShowMessageBox(text, title, platform::MbInfo);
}
