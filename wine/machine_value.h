#pragma once
#include <optional>
#include <string>

#include "wine/records.h"

// Local-machine registry values in the game's prefix, as the game reads
// them.
namespace wine {

// A local-machine key as the game reads it: "Software\X" becomes
// "Software\Wow6432Node\X" in the 32-bit view of a 64-bit prefix.
std::string ViewKey(const std::string& subKey, bool wow64View);

// Reading never fails (nothing when absent or unreadable). Writing edits
// system.reg when no server runs, otherwise goes through "wine reg add" and
// reads the value back; the error names the file or program and the reason.
std::optional<RegData> ReadMachineValue(const GameWine& g, const std::string& subKey, const std::string& valueName);
// True when reading a value waits for Wine ("wine reg" with a server up);
// otherwise a read takes about a millisecond.
bool ReadNeedsWine(const GameWine& g);
std::optional<zem::Error> WriteMachineValue(const GameWine& g, const std::string& subKey,
                                            const std::string& valueName, const RegData& value);

} // namespace wine
