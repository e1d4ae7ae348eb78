#include "content/content_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>

#include "content/registry.h"
#include "core/file_exists.h"
#include "core/ini_access.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/fs_extra.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace modContentOptions {

const char* const kGameKey = "SOFTWARE\\Palimor Interactive\\Quellmark";
const char* const kSwearingOff = "Swearing Off";

namespace {

bool g_hardLinks = true;
std::function<void()> g_stepProbe;

void Probe()
{
    if (g_stepProbe)
        g_stepProbe();
}

struct BusyPointer {
    BusyPointer() { platform::SetBusyPointer(true); }
    ~BusyPointer() { platform::SetBusyPointer(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// One swappable file: the game's file, its saved copy (the marker) and the
// alternative, as game paths.
struct Swap {
    std::string game;
    std::string marker;
    std::string alternative;
};

Swap ListFiles(const std::string& appDir)
{
    return {ListFile(appDir), ListMarker(appDir), ListAlternative(appDir)};
}

Swap ScriptFiles(const std::string& appDir)
{
    return {ScriptFile(appDir), ScriptMarker(appDir), ScriptAlternative(appDir)};
}

bool SameInode(const std::string& a, const std::string& b)
{
    struct stat sa{}, sb{};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether two existing files hold the same bytes (one file under two names
// does). Only files of equal size are read.
bool SameContent(const std::string& a, const std::string& b)
{
    struct stat sa{}, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (sa.st_size != sb.st_size)
        return false;
    try {
        return platform::ReadFile(a) == platform::ReadFile(b);
    } catch (const zem::Error&) {
        return false;
    }
}

// The state as the files show it. The marker alone does not tell: a swap
// cut short leaves the marker beside the game's own file (a second name or a
// copy of it), and an older version could leave the marker without the
// game's file.
SwapState StateOf(const Swap& f)
{
    if (!modFileOps::FileExists(f.marker))
        return SwapState::Off;
    if (!modFileOps::FileExists(f.game))
        return SwapState::Unfinished;
    const std::string game = platform::ResolvePath(f.game);
    if (SameContent(game, platform::ResolvePath(f.marker)) &&
        !SameContent(game, platform::ResolvePath(f.alternative)))
        return SwapState::Unfinished;
    return SwapState::On;
}

using Failure = std::optional<std::pair<const char*, zem::Error>>;

Failure Fail(const char* key, const std::string& file, int err, const std::string& why = {})
{
    if (err == 0)
        err = EIO;
    return std::make_pair(key, why.empty() ? zem::SystemError(file, err) : zem::Error(file, why, err));
}

// Keeps the game's file under the marker's name while the file itself stays
// in place: a second name of it (hard link), or an atomic copy where the
// file system has no hard links.
Failure KeepAsMarker(const std::string& game, const std::string& marker)
{
    if (g_hardLinks) {
        if (::link(game.c_str(), marker.c_str()) == 0) {
            platform::NotePathChanged(marker, true);
            return std::nullopt;
        }
        if (errno == EEXIST || errno == ENOENT || errno == EACCES || errno == EROFS || errno == ENOSPC)
            return Fail("CopyFailed.Message", marker, errno);
    }
    std::string why;
    errno = 0;
    if (!platform::CopyFileReplace(game, marker, platform::Durability::Flush, &why))
        return Fail("CopyFailed.Message", marker, errno, why);
    return std::nullopt;
}

// Puts the alternative in place of the game's file. The game's file has a
// name at every instant: the marker is made beside it first, then the
// alternative is renamed over it. A swap cut short before is completed.
Failure SwapIn(const Swap& f)
{
    const std::string alternative = platform::ResolvePath(f.alternative);
    if (!modFileOps::FileExists(f.alternative))
        return Fail("CopyFailed.Message", alternative, ENOENT);
    const SwapState state = StateOf(f);
    const std::string game = platform::ResolvePath(f.game);
    platform::RemoveLeftoverTemporaries(platform::SplitLast(game).folder);
    if (state == SwapState::Off) {
        if (Failure failed = KeepAsMarker(game, platform::ResolvePath(f.marker)))
            return failed;
        Probe();
    }
    std::string why;
    errno = 0;
    if (!platform::CopyFileReplace(alternative, game, platform::Durability::Flush, &why)) {
        Failure failed = Fail("CopyFailed.Message", game, errno, why);
        // The game's own file is still in place: drop the marker made above.
        if (state == SwapState::Off)
            platform::DeleteFile(f.marker);
        return failed;
    }
    Probe();
    return std::nullopt;
}

// Brings the game's own file back in one step: renamed over the alternative
// (the name is never empty), or, where a cut-short swap left it in place, by
// removing its second name.
Failure SwapOut(const Swap& f)
{
    const std::string game = platform::ResolvePath(f.game);
    const std::string marker = platform::ResolvePath(f.marker);
    platform::RemoveLeftoverTemporaries(platform::SplitLast(game).folder);
    const bool ownInPlace = StateOf(f) == SwapState::Unfinished && modFileOps::FileExists(f.game);
    if (ownInPlace || SameInode(game, marker)) {
        if (!platform::DeleteFile(f.marker))
            return Fail("DeleteFailed.Message", marker, errno);
    } else {
        std::string why;
        errno = 0;
        if (!platform::RenameFile(f.marker, f.game, &why))
            return Fail("RenameFailed.Message", marker + " -> " + game, errno, why);
    }
    Probe();
    return std::nullopt;
}

// Brings the files to the state asked for (on or off) when they are not in
// it; a failure is shown in an error box. true when the files are as asked.
bool Apply(const Swap& f, bool on)
{
    const SwapState state = StateOf(f);
    if (state == (on ? SwapState::On : SwapState::Off))
        return true;
    Failure failed;
    {
        BusyPointer busy;
        try {
            failed = on ? SwapIn(f) : SwapOut(f);
        } catch (const zem::Error& e) {
            failed = std::make_pair("CopyFailed.Message", e);
        }
    }
    if (!failed)
        return true;
    modZEM_Setup_Main::ShowErrorMessage(failed->first, failed->second);
    return false;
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

SwapState ListSwapState(const std::string& appDir)
{
    return StateOf(ListFiles(appDir));
}

SwapState ScriptSwapState(const std::string& appDir)
{
    return StateOf(ScriptFiles(appDir));
}

bool ListSwapOn(const std::string& appDir)
{
    return ListSwapState(appDir) == SwapState::On;
}

bool ScriptSwapOn(const std::string& appDir)
{
    return ScriptSwapState(appDir) == SwapState::On;
}

void ClearSwapAttributes(const std::string& appDir)
{
    platform::SetAttributesNormal(ListFile(appDir));
    platform::SetAttributesNormal(ScriptFile(appDir));
}

bool ApplyListSwap(const std::string& appDir, int boxValue)
{
    return Apply(ListFiles(appDir), boxValue == 1);
}

int ApplyScriptSwap(const std::string& appDir, const std::string& installedLanguage, bool englishOptionSelected,
                    int boxValue, bool* ok)
{
    if (ok)
        *ok = true;
    if (installedLanguage != "English")
        return 0;
    if (!englishOptionSelected || (boxValue != 0 && boxValue != 1))
        return boxValue;
    if (Apply(ScriptFiles(appDir), boxValue == 1))
        return boxValue;
    if (ok)
        *ok = false;
    return ScriptSwapOn(appDir) ? 1 : 0;
}

bool SwearingOffTicks()
{
    return SwearingOffTicks(modRegistry::InstallationWine());
}

bool SwearingOffTicks(const wine::GameWine& g)
{
    const modRegistry::RegValue v =
        modRegistry::RegReadString(g, modRegistry::HKEY_LOCAL_MACHINE, kGameKey, kSwearingOff);
    const std::optional<int32_t> n = v.asNumber();
    return n && *n == 1;
}

bool SwearingOffReadWaits(const wine::GameWine& g)
{
    return wine::ReadNeedsWine(g);
}

std::optional<zem::Error> WriteSwearingOff(int value)
{
    return WriteSwearingOff(modRegistry::InstallationWine(), value);
}

std::optional<zem::Error> WriteSwearingOff(const wine::GameWine& g, int value)
{
    return modRegistry::RegWriteValue(g, modRegistry::HKEY_LOCAL_MACHINE, kGameKey, kSwearingOff,
                                      modRegistry::RegValue(static_cast<int32_t>(value)));
}

namespace testing {
void SetHardLinksAllowed(bool allowed)
{
    g_hardLinks = allowed;
}

void SetStepProbe(std::function<void()> probe)
{
    g_stepProbe = std::move(probe);
}
} // namespace testing

} // namespace modContentOptions
