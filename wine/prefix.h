#pragma once
#include <optional>
#include <string>
#include <vector>

#include "wine/records.h"

// Which folders count as the game's Wine prefix, and what a prefix and the
// game's program say about their bitness.
namespace wine {

// A folder holding system.reg.
bool IsPrefix(const std::string& folder);

// A prefix the rules may use: one the player owns and no one else may write
// (Wine itself refuses another user's prefix); otherwise named in ignored.
bool UsablePrefix(const std::string& folder, std::vector<Ignored>& ignored);

// The saved prefix when it is one ("~/" and paths relative to the
// installation allowed); otherwise nothing, and found.ignoredChoice names it.
std::optional<std::string> ChosenPrefix(const std::string& installDir, const Choice& choice, const Environment& env,
                                        Prefix& found);

// The rules for a prefix made by hand: the nearest folder above the
// installation holding system.reg and drive_c, $WINEPREFIX, ~/.wine; each
// only when the player may trust it. Sets found when one holds.
void HandMadePrefix(const std::string& installDir, const Environment& env, Prefix& found,
                    std::vector<Ignored>& ignored);

// For a prefix made by hand, in this order: the saved choice; the nearest
// folder above the installation holding system.reg and drive_c; $WINEPREFIX;
// ~/.wine (each when it holds system.reg, and each but the choice only when
// the player owns it and no one else may write it); none.
// ForInstallation puts the owning launcher's prefix after the choice.
Prefix FindPrefix(const std::string& installDir, const Choice& choice, const Environment& env);

// Why the prefix found earlier must not be written now: empty while the
// path still leads to the same folder, holding system.reg, and (unless the
// player chose it) still the player's own and writable by no one else.
std::string PrefixChangedReason(const GameWine& g);

// From the machine type of a Windows program's PE header.
Bits ProgramBits(const std::string& exePath);
// From the #arch= line of the prefix's system.reg.
Bits PrefixBits(const std::string& prefixFolder);

} // namespace wine
