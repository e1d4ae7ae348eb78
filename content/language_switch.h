#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "platform/error.h"

// The game language switch. English is the base installation in the data
// folder "queldata"; a language pack is a folder "quel" + code beside it whose
// tree mirrors the data folder. Applying a pack copies its files over the
// data folder, keeps every replaced file as a backup beside it and lists
// every target in "filelist.quel"; the restore undoes that.
//
// appDir is the native application directory without a trailing separator;
// the paths built on it are game paths (see platform/path.h).
//
// The listing: CR LF lines. A line that does not begin with '*' is the full
// path of a file the switch wrote (appDir + "\queldata\" + the pack's
// path), as earlier versions wrote it. Lines beginning with '*' name no file
// and are passed over by readers that only delete listed files: the first
// line "*zem listing 2" marks this form, and
// "*backup<TAB>line<TAB>name<TAB>backup name" records that the switch moved
// the file of that line (named `name` on disk) aside to a backup in the same
// folder (usually its name + ".zem"). "*folder<TAB>path" (after the first
// line, before the files) names a folder of the data folder the switch made,
// spelled as the file lines are; the restore removes it when it is empty.
// The restore moves back only recorded backups; a listing without the first line comes
// from an earlier version and has its "*.zem" files put back as then (one
// round).
//
// A switch or a restore that is killed at any moment leaves a state the next
// restore turns back into the base installation: the whole listing, records
// included, is written before the first file changes; a replaced file is
// renamed to its backup name (never copied, so it keeps its content, mode
// and times), and the pack's file is then written under the target's name.
// A half-written file is one the listing names, so the restore removes it
// or puts its backup back over it.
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

// Fixed name of the temporary file through which earlier versions replaced a
// file; the restore removes one that a killed switch left behind.
inline constexpr const char* kSwitchTempName = ".zem-switch.tmp";

// The data-folder path for a file of the pack: the first "\quel" + code in the
// file's folder (with regard to letter case) becomes "\queldata". Empty when
// the path has no folder part or no such component.
std::string PackPathToTarget(const std::string& packFilePath, const std::string& code);

enum class SetOutcome { Done, PackMissing };

// What a failed switch or restore left in the data folder.
enum class Left {
    AsItWas, // nothing changed: refused before the first change, or undone
    Base,    // the pack applied before was undone, the new one was not applied
    Partly,  // some changes stay; the listing names what the restore still undoes
};

// The failure of a switch or a restore: the first file that failed and
// why, and what the data folder is left with.
class SwitchFailed : public zem::Error {
public:
    SwitchFailed(const zem::Error& e, Left left);
    Left left() const noexcept { return left_; }

private:
    Left left_;
};

// The interface text key that heads the message of a failed switch or
// restore: "NotSwitched.Message" when nothing changed, "NotSwitchedBase.Message"
// when only the earlier pack was undone, otherwise "SetFailed.Message".
const char* FailureMessageKey(const zem::Error& e);

// Called after each file of a switch: files done so far, files in the pack.
using Progress = std::function<void(size_t done, size_t total)>;

// Applies the pack of the given code: PackMissing (and nothing changed) when
// the pack folder has no "version.quel". Otherwise, before anything changes,
// the pack is refused with zem::Error when the data folder is missing, when a
// file or folder name of the pack holds a control character (CR, LF, ...) or
// a backslash, or when a target's folder leads outside the data folder (a
// link). Then the previous switch is undone, and every pack file is listed
// and copied over its target, which is kept as a backup first; the pack's
// version record comes last, and only when every other file is in place.
// Of pack files that name one data file (names differing only in letter
// case), only the first in walk order is applied. A backup never takes the
// name of an existing file or of another target: it gets one more ".zem"
// instead. Pending window events are processed now and then. One sync of the
// file system at the end makes the switch durable.
//
// Also refused, after the undo and before the switch's first change, when a
// target is a folder or lies under a file, and when the pack's files cannot
// fit on the disk of the data folder (ENOSPC, naming the data folder).
//
// Every failure is thrown as SwitchFailed: the refusals above, a listing
// that cannot be read, created or written (or is not a regular file), a
// failed folder search, a previous switch that cannot be undone completely,
// and the first file that cannot be backed up or copied. The switch stops at
// that file and undoes itself from its listing (files, backups and the
// folders it made) before it throws, so the data folder is as it was
// (Left::AsItWas, or Left::Base when an earlier pack was undone first); only
// when that undo fails too is it Left::Partly. A copy that does not fit names
// the pack file being copied; other failures name the data folder's file.
SetOutcome ApplyLanguagePack(const std::string& appDir, const std::string& code, const Progress& progress = {});

// Undoes the last switch: nothing at all without a listing file (or with an
// empty one). Otherwise each listed file is looked up in this installation's
// data folder by the part of its line after "\queldata\" (so a moved
// installation or a second path to it works too): a recorded backup is
// renamed back over it, a file without one is deleted. A line that cannot be
// undone (outside the data folder, a failed rename or delete) stays in the
// listing with its record, and the restore throws zem::Error naming it after
// doing the rest; otherwise the listing is emptied. Then the folders the
// switch recorded as made are removed, deepest first, each when it is empty.
// Throws SwitchFailed (Left::AsItWas when nothing changed). Also throws when the
// listing cannot be read or is not a regular file, and when the data folder
// is missing.
void RestoreBaseLanguage(const std::string& appDir);

// What the Set button does for the selected option: 0 restores the base,
// other options apply their pack.
SetOutcome SetGameLanguage(const std::string& appDir, int optionIndex, const Progress& progress = {});

namespace testing {
// Called between the steps of a switch (after the listing is written, after
// each file's backup, after its copy), so a test can stop the process there.
void SetStepProbe(std::function<void()> probe);
} // namespace testing

} // namespace modLanguage
