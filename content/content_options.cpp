#include "content/content_options.h"

#include <cstdint>

#include "content/file_ops.h"
#include "content/registry.h"
#include "core/file_exists.h"
#include "platform/fs.h"

namespace modContentOptions {

const char* const kGameKey = "SOFTWARE\\Palimor Interactive\\Quellmark";
const char* const kSwearingOff = "Swearing Off";

namespace {

// Puts `alternative` in place of `game`, keeping the game's file as `marker`.
// A failed copy renames the game's file back; false then.
bool SwapIn(const std::string& game, const std::string& marker, const std::string& alternative)
{
    modShell::ShellFileOperation(game, marker, modShell::FO_RENAME);
    if (modShell::ShellFileOperation(alternative, game, modShell::FO_COPY) == 0)
        return true;
    if (modFileOps::FileExists(marker) && !modFileOps::FileExists(game))
        modShell::ShellFileOperation(marker, game, modShell::FO_RENAME);
    return false;
}

void SwapOut(const std::string& game, const std::string& marker)
{
    modShell::ShellFileOperation(game, game, modShell::FO_DELETE);
    modShell::ShellFileOperation(marker, game, modShell::FO_RENAME);
}

} // namespace

std::string ListFile(const std::string& appDir)
{
    return appDir + "\\Queldata\\Save\\Global\\quelcin.lst";
}
std::string ListMarker(const std::string& appDir)
{
    return appDir + "\\Queldata\\Save\\Global\\quelcin.lst.quel";
}
std::string ListAlternative(const std::string& appDir)
{
    return appDir + "\\Quelger\\Additions\\quelcin.lst";
}
std::string ScriptFile(const std::string& appDir)
{
    return appDir + "\\Queldata\\gameflow\\global77.ape";
}
std::string ScriptMarker(const std::string& appDir)
{
    return appDir + "\\Queldata\\gameflow\\global77.ape.fix";
}
std::string ScriptAlternative(const std::string& appDir)
{
    return appDir + "\\Queldata\\gameflow\\global77.ape.quel";
}

bool ListSwapOn(const std::string& appDir)
{
    return modFileOps::FileExists(ListMarker(appDir));
}

bool ScriptSwapOn(const std::string& appDir)
{
    return modFileOps::FileExists(ScriptMarker(appDir));
}

void ClearSwapAttributes(const std::string& appDir)
{
    platform::SetAttributesNormal(ListFile(appDir));
    platform::SetAttributesNormal(ScriptFile(appDir));
}

void ApplyListSwap(const std::string& appDir, int boxValue)
{
    const bool on = ListSwapOn(appDir);
    if (boxValue == 1 && !on)
        SwapIn(ListFile(appDir), ListMarker(appDir), ListAlternative(appDir));
    else if (boxValue != 1 && on)
        SwapOut(ListFile(appDir), ListMarker(appDir));
}

int ApplyScriptSwap(const std::string& appDir, const std::string& installedLanguage, bool englishOptionSelected,
                    int boxValue)
{
    if (installedLanguage != "English")
        return 0;
    if (!englishOptionSelected)
        return boxValue;
    if (boxValue == 1 && !ScriptSwapOn(appDir)) {
        if (!SwapIn(ScriptFile(appDir), ScriptMarker(appDir), ScriptAlternative(appDir)))
            return ScriptSwapOn(appDir) ? 1 : 0;
    } else if (boxValue == 0 && ScriptSwapOn(appDir)) {
        SwapOut(ScriptFile(appDir), ScriptMarker(appDir));
    }
    return boxValue;
}

bool SwearingOffTicks()
{
    const modRegistry::RegValue v =
        modRegistry::RegReadString(modRegistry::HKEY_LOCAL_MACHINE, kGameKey, kSwearingOff);
    const std::optional<int32_t> n = v.asNumber();
    return n && *n == 1;
}

std::optional<zem::Error> WriteSwearingOff(int value)
{
    return modRegistry::RegWriteValue(modRegistry::HKEY_LOCAL_MACHINE, kGameKey, kSwearingOff,
                                      modRegistry::RegValue(static_cast<int32_t>(value)));
}

} // namespace modContentOptions
