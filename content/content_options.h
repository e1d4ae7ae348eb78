#pragma once
#include <optional>
#include <string>

#include "platform/error.h"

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

// True while the alternative is in use (its marker exists).
bool ListSwapOn(const std::string& appDir);
bool ScriptSwapOn(const std::string& appDir);

// Resets the attributes of the two game files (a missing file is no
// obstacle), so later renames and deletes are not refused.
void ClearSwapAttributes(const std::string& appDir);

// Brings the list file in line with the box (1 on, anything else off).
// Nothing is done when disk and box agree. If the alternative cannot be
// copied in, the game's own file is renamed back, so the game never lacks
// its list file. Failures show the shell's error box and are not thrown.
void ApplyListSwap(const std::string& appDir, int boxValue);

// The script swap, only for an English installation (installedLanguage
// exactly "English") and with the English game option selected: box 1 puts
// the alternative in place, box 0 brings the game's file back, other values
// change nothing. Returns the box's new value: 0 for any other installed
// language (no file touched), 0 when the alternative could not be copied in
// (the game's file is back in place), otherwise the value given.
int ApplyScriptSwap(const std::string& appDir, const std::string& installedLanguage, bool englishOptionSelected,
                    int boxValue);

// Whether the registry value "Swearing Off" ticks its box: only the number 1
// does, stored as a number or as a text that reads as the number 1. A missing
// value, any other number and any other text leave the box as it is.
bool SwearingOffTicks();

// Stores the box's value as a 32-bit number in "Swearing Off", creating the
// key when missing: in the game's Wine prefix when it has one. A failure
// comes back with the file and the reason.
std::optional<zem::Error> WriteSwearingOff(int value);

// The game's registry key and the value's name.
extern const char* const kGameKey;
extern const char* const kSwearingOff;

} // namespace modContentOptions
