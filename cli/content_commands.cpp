// The game language switch and the content options.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/commands.h"
#include "content/content_options.h"
#include "content/registry.h"
#include "content/language_switch.h"
#include "core/file_exists.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/ui_hooks.h"

namespace zemcli {

namespace g = modZEM_Setup_Main;

namespace {

// Progress of a switch on stderr: a line updated in place on a terminal,
// otherwise a line every tenth. Short switches print nothing.
class ProgressPrinter {
public:
    void operator()(std::size_t done, std::size_t total)
    {
        if (total < kMinFiles)
            return;
        const int tenth = static_cast<int>(done * 10 / total);
        const auto now = std::chrono::steady_clock::now();
        if (tty_) {
            if (done < total && now - last_ < std::chrono::milliseconds(100))
                return;
            last_ = now;
            std::fprintf(stderr, "\rCopying language files: %zu of %zu", done, total);
            if (done == total)
                std::fputc('\n', stderr);
        } else if (tenth != lastTenth_) {
            lastTenth_ = tenth;
            std::fprintf(stderr, "Copying language files: %zu of %zu\n", done, total);
        }
        std::fflush(stderr);
    }

private:
    static constexpr std::size_t kMinFiles = 200;
    bool tty_ = ::isatty(STDERR_FILENO) == 1;
    int lastTenth_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

// True when the last switch's listing names any file.
bool HasListedFiles(const std::string& appDir)
{
    const std::string listing = modLanguage::ListingPath(appDir);
    if (!modFileOps::FileExists(listing))
        return false;
    try {
        return platform::ReadFile(listing).find_first_not_of("\r\n") != std::string::npos;
    } catch (const zem::Error&) {
        return true; // unreadable: let the restore report it
    }
}

} // namespace

int RunLanguage(const Invocation& inv)
{
    if (!inv.languageOption) {
        std::printf("%s\n", InstalledLanguageName().c_str());
        return ExitOk;
    }
    // The language asked for is installed already. For English that also
    // needs an empty listing: a listing left by a switch that was cut short
    // is undone by the restore.
    const std::string installed = modLanguage::InstalledLanguage();
    if (modLanguage::InstalledLanguageOption(installed) == *inv.languageOption &&
        (*inv.languageOption != 0 || !HasListedFiles(g::AppDir))) {
        std::printf("The game language is %s already; nothing was changed.\n", InstalledLanguageName().c_str());
        return ExitOk;
    }
    ProgressPrinter progress;
    try {
        const modLanguage::SetOutcome outcome = modLanguage::SetGameLanguage(
            g::AppDir, *inv.languageOption, [&](std::size_t done, std::size_t total) { progress(done, total); });
        if (outcome == modLanguage::SetOutcome::PackMissing) {
            g::ShowTextMessage("LanguageMissing.Message", platform::MbStop);
            return ExitFailed;
        }
    } catch (const zem::Error& e) {
        g::ShowErrorMessage(modLanguage::FailureMessageKey(e), e);
        return ExitFailed;
    }
    ReportSuccess("Set.Message");
    return ExitOk;
}

int RunContent(const Invocation& inv)
{
    const std::string& appDir = g::AppDir;
    const bool scriptOn = modContentOptions::ScriptSwapOn(appDir);
    // With a running wineserver every read is a "wine reg" call: read only
    // what is needed.
    const wine::GameWine gw = modRegistry::InstallationWine(); // found once for the read and the write
    const bool noSwearing = inv.swearing ? false : modContentOptions::SwearingOffTicks(gw);
    if (!inv.script && !inv.swearing) {
        std::printf("script = %s\nswearing = %s\n", scriptOn ? "on" : "off", noSwearing ? "off" : "on");
        return ExitOk;
    }

    // The boxes as the window would show them after its load, changed as asked.
    const int scriptBox = inv.script.value_or(scriptOn) ? 1 : 0;
    const int noSwearingBox = inv.swearing ? (*inv.swearing ? 0 : 1) : (noSwearing ? 1 : 0);
    const std::string installed = modLanguage::InstalledLanguage();
    // The window selects the installed language's option; for anything but
    // German the English option stays selected.
    const bool englishSelected = modLanguage::InstalledLanguageOption(installed) != 1;

    modContentOptions::ClearSwapAttributes(appDir);
    // The list swap has no command-line option; its box mirrors the disk.
    bool ok = modContentOptions::ApplyListSwap(appDir, modContentOptions::ListSwapOn(appDir) ? 1 : 0);
    bool scriptOk = true;
    modContentOptions::ApplyScriptSwap(appDir, installed, englishSelected, scriptBox, &scriptOk);
    ok = ok && scriptOk;
    const std::optional<zem::Error> registryFailure = modContentOptions::WriteSwearingOff(gw, noSwearingBox);

    // A failed swap step has shown its error; the script's state on disk is
    // checked against what was asked.
    using modContentOptions::SwapState;
    if (inv.script && scriptOk &&
        modContentOptions::ScriptSwapState(appDir) != (*inv.script ? SwapState::On : SwapState::Off)) {
        ok = false;
        if (modLanguage::InstalledLanguageOption(installed) != 0)
            ReportFailure("The alternative script can be switched only while the game language is English.");
        else
            ReportFailure("The alternative script could not be switched.");
    }
    // A write through a running wineserver has been read back already.
    if (registryFailure) {
        ok = false;
        g::ShowErrorMessage("RegistryFailed.Message", *registryFailure);
    }
    if (!ok)
        return ExitFailed;
    ReportSuccess("Success.Message");
    return ExitOk;
}

} // namespace zemcli
