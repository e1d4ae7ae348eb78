#pragma once
#include <cstddef>
#include <functional>
#include <string>

// The game language switch. English is the base installation in the data
// folder "queldata"; a language pack is a folder "quel" + code beside it whose
// tree mirrors the data folder. Applying a pack copies its files over the
// data folder, keeps every replaced file as "<name>.zem" beside it and lists
// every target in "filelist.quel"; the restore undoes that.
//
// appDir is the native application directory without a trailing separator;
// the paths built on it are game paths (see platform/path.h).
//
// A switch or a restore that is killed at any moment leaves a state the next
// restore turns back into the base installation: a backup is a hard link to
// the old file (or an atomic copy where the file system has no hard links),
// each target is listed before anything is written to it, and every file is
// replaced by renaming a temporary file (kSwitchTempName in its folder) over
// it.
namespace modLanguage {

// Game-language options: 0 English (the base), 1 German, 2 Czech, 3 French.
// The pack code of an option: "ger", "cze", "fra"; empty for English and
// anything else.
std::string PackCode(int optionIndex);

// The option the version record's "Language" selects: 0 for "English", 1 for
// "German" (exact, with regard to letter case), -1 (keep the selection) for
// anything else, the empty text included.
int InstalledLanguageOption(const std::string& versionLanguage);

// "Language" in the section "Version" of the installed version record
// (VersionFilePath); the empty text when missing.
std::string InstalledLanguage();

std::string PackFolder(const std::string& appDir, const std::string& code);
std::string DataFolder(const std::string& appDir);
std::string ListingPath(const std::string& appDir);

// Fixed name of the temporary file a replacing copy writes in the target's
// folder, so the restore can remove one that a killed copy left behind.
inline constexpr const char* kSwitchTempName = ".zem-switch.tmp";

// The data-folder path for a file of the pack: the first "\quel" + code in the
// file's folder (with regard to letter case) becomes "\queldata". Empty when
// the path has no folder part or no such component.
std::string PackPathToTarget(const std::string& packFilePath, const std::string& code);

enum class SetOutcome { Done, PackMissing };

// Called after each file of a switch: files done so far, files in the pack.
using Progress = std::function<void(size_t done, size_t total)>;

// Applies the pack of the given code: PackMissing (and nothing changed) when
// the pack folder has no "version.quel". Otherwise the previous switch is
// undone first, then every pack file, in walk order, is listed and copied over
// its target, which is kept as a backup first. Pending window events are
// processed now and then. One sync of the file system at the end makes the
// switch durable.
//
// Throws zem::Error when the listing cannot be created or written, when a
// folder search fails, and, after all other files are done, when a file could
// not be backed up or copied (the first such file and its reason). A file
// whose backup failed is neither listed nor replaced.
SetOutcome ApplyLanguagePack(const std::string& appDir, const std::string& code, const Progress& progress = {});

// Undoes the last switch: nothing at all without a listing file. Otherwise
// every listed file inside this installation's data folder is deleted (a
// line naming anything outside is skipped), the listing is emptied, and every
// "*.zem" under the data folder is put back in place of its base name. Throws
// zem::Error when the listing cannot be read or emptied or a folder search
// fails.
void RestoreBaseLanguage(const std::string& appDir);

// What the Set button does for the selected option: 0 restores the base,
// other options apply their pack.
SetOutcome SetGameLanguage(const std::string& appDir, int optionIndex, const Progress& progress = {});

namespace testing {
// Makes backups by copying instead of hard links, as on file systems without
// them.
void SetHardLinksAllowed(bool allowed);
// Called between the steps of each file of a switch (after its backup, after
// its listing line, after its copy), so a test can stop the process there.
void SetStepProbe(std::function<void()> probe);
} // namespace testing

} // namespace modLanguage
