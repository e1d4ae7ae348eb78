#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wine/launchers/keyvalues.h"

// Steam's cache of app data, appcache/appinfo.vdf: a header, then one entry
// per app, each a binary KeyValues tree. The file runs to hundreds of
// megabytes, so it is read as a stream: entry headers one after another, and
// only the trees of the apps asked for.
//
//   uint32 magic: 0x07564428 (version 28) or 0x07564429 (version 29)
//   uint32 universe
//   int64  version 29: offset of the key table from the start of the file
//   entries, ended by an app id of 0:
//     uint32 app id
//     uint32 size of the rest of the entry
//     uint32 info state, uint32 last updated, uint64 access token,
//     20 bytes SHA-1 of the text form, uint32 change number,
//     20 bytes SHA-1 of the binary form (60 bytes in all)
//     the binary KeyValues tree (size - 60 bytes)
//   version 29, at the key table's offset: uint32 count, then that many
//   NUL-ended texts; the trees' keys are 32-bit indices into it.
namespace wine::appinfo {

// Where the bytes come from: a file (read by offset, never whole) or memory.
class Source {
public:
    virtual ~Source() = default;
    // Up to n bytes at offset into out; how many there were.
    virtual size_t Read(uint64_t offset, char* out, size_t n) = 0;
};

struct App {
    uint32_t id = 0;
    kv::Node tree; // a block holding the entry's outermost entries ("appinfo")
};

struct Result {
    bool ok = false;
    std::string error;     // why the file cannot be used, with the byte offset
    std::vector<App> apps; // the wanted apps found, in file order
};

// The trees of the apps in wanted. A file that is not appinfo.vdf, of
// another version, cut, or with a malformed tree of a wanted app, gives an
// error, never a guess.
Result Read(Source& source, const std::vector<uint32_t>& wanted);
Result ReadBytes(std::string_view bytes, const std::vector<uint32_t>& wanted);

// The file at path: nothing when it is missing; an error when it is no
// regular file or cannot be read. Opened without blocking.
std::optional<Result> ReadFile(const std::string& path, const std::vector<uint32_t>& wanted);

} // namespace wine::appinfo
