#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value syntax both registry text files share, our export-format file
// and a Wine prefix's hive files: "name"=dword:0000002a, and
// "name"=hex(7):41,00,... wrapped with a trailing backslash and an indent.
namespace platform::regsyntax {

// 0-15 for a hex digit, -1 otherwise.
int HexDigit(char c);

// "dword:" and eight lower-case hex digits.
std::string DwordText(uint32_t value);
// The digits after "dword:" (1 to 8 hex digits, blanks around allowed).
std::optional<uint32_t> ParseDwordDigits(std::string_view digits);

// Little-endian 32-bit number in 4 bytes, and back (fewer bytes leave the
// upper ones zero).
std::string DwordBytes(uint32_t value);
uint32_t DwordFromBytes(std::string_view bytes);

// "aa,bb, cc" (blanks allowed around the bytes) as bytes; nothing when it
// is not such a list. An empty list is no bytes.
std::optional<std::string> ParseHexList(std::string_view list);

// head (for example "\"name\"=hex(7):") followed by the bytes as a hex list,
// wrapped with a trailing '\' and two blanks of indent before 80 columns.
std::vector<std::string> HexLines(std::string head, std::string_view bytes);

// A key path ("A\\B\\C") as its components folded for comparison without
// regard to letter case; nothing when a component is empty.
std::optional<std::vector<std::string>> KeyPathComponents(std::string_view path);

} // namespace platform::regsyntax
