#pragma once
#include <string>
#include <string_view>

namespace zemtest {

// The first lines of a system.reg as wineboot writes them, for a prefix of
// the given architecture ("win64" or "win32").
std::string WineHiveHeader(std::string_view arch = "win64");

struct FakePrefixOptions {
    std::string_view keys;         // registry text after the header ("[Software\\\\X] 1\n...")
    std::string_view arch = "win64";
    bool driveC = true;            // a prefix without drive_c is only half made
};

// A Wine prefix as far as the tool looks at one: `folder` (made with its
// parents) holding drive_c and a system.reg with Wine's header and `keys`.
// Returns folder.
std::string MakeFakePrefix(const std::string& folder, const FakePrefixOptions& options = {});

} // namespace zemtest
