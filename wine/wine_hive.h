#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Lines are read as Wine loads the file: white space (blanks, tabs, vertical
// tabs, form feeds, CRs) before the '[' of a key line and the '"' or '@' of a
// value line is skipped; a hex
// value wrapped with a trailing '\' goes on over the next lines, which are
// data whatever they begin with; the values of a key line Wine cannot read
// belong to no key.

// The value of keyPath ("Software\Vendor\Game", '\' between components,
// matched without regard to case), the last one when the key holds it twice.
// One pass that decodes only key lines and the values of keyPath's sections.
std::optional<RegData> Lookup(std::string_view file, std::string_view keyPath, std::string_view valueName);

// The same answer from the file split into lines and parsed as the edits
// parse it (for tests: both readings must agree).
std::optional<RegData> LookupParsed(std::string_view file, std::string_view keyPath, std::string_view valueName);

// Lookup over a file given in pieces of any size (read from disk a block at
// a time): only the line being read is kept.
class Scanner {
public:
    Scanner(std::string_view keyPath, std::string_view valueName);
    void Feed(std::string_view bytes);
    // The value after the last piece.
    std::optional<RegData> Finish();

private:
    // None: no key (values dropped); Unknown: another key's line, not yet
    // decoded (Other or None).
    enum class Section { None, Unknown, Other, Ours };
    void TakeLine(std::string_view line);
    Section KeyLineSection(std::string_view line) const;
    Section FullKeyLineSection(std::string_view line) const;

    std::optional<std::vector<std::string>> components_;
    std::string key_; // keyPath folded
    std::string valueName_;
    std::string partial_; // a line not ended yet
    std::string keyLine_; // the Unknown section's key line
    Section section_ = Section::None;
    bool continuing_ = false; // the last line was a wrapped hex value's
    bool collecting_ = false; // ... and that value is the one looked for
    std::optional<std::string> entry_; // the value's lines as one
};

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
