#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"
#include "wine/wine.h"

// The optional content the OK button applies: the alternative list file, the
// alternative script file and the game's "Swearing Off" registry value. A
// swapped-out file stays beside its replacement under a marker suffix, and
// that file is the only record of the swap. Paths are built on the
// application directory (native, no trailing separator) with game suffixes.
namespace modContentOptions {

// The game's list file, its saved copy (marker) and the alternative from the
// German pack.
std::string ListFile(const std::string& appDir);
std::string ListMarker(const std::string& appDir);
std::string ListAlternative(const std::string& appDir);
// The game's script file, its saved copy (marker) and the alternative.
std::string ScriptFile(const std::string& appDir);
std::string ScriptMarker(const std::string& appDir);
std::string ScriptAlternative(const std::string& appDir);

// A swap as the files show it: Off (no marker), On (the marker beside
// another file under the game's name), or Unfinished: the marker beside the
// game's own file (the same file under both names, or equal copies), or the
// marker without the game's file (left by an older version). Unfinished
// counts as off for the boxes; either direction of a swap completes it.
enum class SwapState { Off, On, Unfinished };
SwapState ListSwapState(const std::string& appDir);
SwapState ScriptSwapState(const std::string& appDir);

// True while the alternative is in use.
bool ListSwapOn(const std::string& appDir);
bool ScriptSwapOn(const std::string& appDir);

// Resets the attributes of the two game files (a missing file is no
// obstacle), so later renames and deletes are not refused.
void ClearSwapAttributes(const std::string& appDir);

// The swaps keep the game's file present under its name at every instant:
// on, the game's file first gets the marker as a second name (an atomic
// copy where the file system has no hard links), then the alternative is
// renamed over it; off, the marker is renamed back over it. A swap cut short
// (Unfinished) is completed in the direction asked for. A failed step is
// shown in an error box (the file and the reason) and leaves the game's
// file in place.

// Brings the list file in line with the box (1 on, anything else off).
// Nothing is done when disk and box agree. true when the files are as asked.
bool ApplyListSwap(const std::string& appDir, int boxValue);

// The script swap, only for an English installation (installedLanguage
// exactly "English") and with the English game option selected: box 1 puts
// the alternative in place, box 0 brings the game's file back, other values
// change nothing. Returns the box's new value: 0 for any other installed
// language (no file touched), after a failed step the state the files show
// (1 only when the alternative is in place), otherwise the value given.
// *ok, when given, is false after a failed step.
int ApplyScriptSwap(const std::string& appDir, const std::string& installedLanguage, bool englishOptionSelected,
                    int boxValue, bool* ok = nullptr);

// Whether the registry value "Swearing Off" ticks its box: only the number 1
// does, stored as a number or as a text that reads as the number 1. A missing
// value, any other number and any other text leave the box as it is.
bool SwearingOffTicks();
// The same for a given Wine set-up; touches nothing else, so it may run on a
// thread of its own.
bool SwearingOffTicks(const wine::GameWine& g);
// True when that read waits for Wine (the game's wineserver is up: "wine
// reg", a fraction of a second or more); otherwise it reads a file.
bool SwearingOffReadWaits(const wine::GameWine& g);

// Stores the box's value as a 32-bit number in "Swearing Off", creating the
// key when missing: in the game's Wine prefix when it has one. A failure
// comes back with the file and the reason.
std::optional<zem::Error> WriteSwearingOff(int value);
// The same into a given Wine set-up: the one the window showed, or the
// command found.
std::optional<zem::Error> WriteSwearingOff(const wine::GameWine& g, int value);

// The game's registry key and the value's name.
extern const char* const kGameKey;
extern const char* const kSwearingOff;

namespace testing {
// Whether the marker may be made as a hard link (false: always a copy).
void SetHardLinksAllowed(bool allowed);
// Called after each step of a swap (a crash test kills the process there).
void SetStepProbe(std::function<void()> probe);
} // namespace testing

} // namespace modContentOptions
