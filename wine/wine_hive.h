#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

// A Wine prefix's hive file ("system.reg") as bytes: what Wine writes when it
// saves its registry.
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to \\Machine
//
//   #arch=win64
//
//   [Software\\Vendor\\Game] 1797123748
//   #time=1dd8a9d9f6dfe9c
//   "Number"=dword:00000001
//   "Text"="C:\\windows"
//
// Key lines are relative to the hive, components separated by "\\"; names
// and texts escape '\\' and '"', and write other characters as \xNNNN.
// These functions work on the bytes only: no file, no clock, no throw.
namespace wine::hive {

using platform::RegData;

constexpr std::string_view Header = "WINE REGISTRY Version 2";

// "win32", "win64", or empty when the header area has no #arch= line.
std::string Arch(std::string_view file);

// The value of keyPath ("Software\Vendor\Game", '\' between components,
// matched without regard to case), the last one when the key holds it twice.
std::optional<RegData> Lookup(std::string_view file, std::string_view keyPath, std::string_view valueName);

struct Edit {
    bool ok = false;
    std::string bytes; // the new file (ok only)
    std::string error; // why the file was refused
};

// The file with the value set, every other byte kept:
// - the value's line(s) replaced where the key holds it;
// - else one line inserted after the last value of the key's section;
// - else the key's section appended at the end: key line with unixSeconds,
//   "#time=" with the same moment, the value.
// A file whose first line is not the header, a bad key path or a value name
// with a line break is refused.
Edit SetValue(std::string_view file, std::string_view keyPath, std::string_view valueName, const RegData& value,
              int64_t unixSeconds);

} // namespace wine::hive
