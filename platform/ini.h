#pragma once
#include <string>
#include <utility>
#include <vector>

// Profile (INI) file services with the behaviour the tool relies on:
// section and key names without regard to case, the value after the first
// "=" without surrounding blanks, one pair of surrounding quotes removed, at
// most 1023 characters. Requested section and key names count without
// surrounding blanks, as the names in the file do. Each line reads as UTF-8
// when it is valid UTF-8, otherwise as Windows-1252, so a write never changes
// how another line reads; results are always UTF-8. A file with a byte-order
// mark, or without a line that is not UTF-8, gets new text in UTF-8; any
// other file in Windows-1252 where that reads back as the same text.
namespace platform {

// Empty text for a missing file, section or key.
std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key);

// Every key=value pair of the file's first section of that name, in file
// order, values as GetProfileString returns them; empty for a missing file or
// section. Both read a file's sections once per version of the file (same
// inode, size and change times) and answer later look-ups from memory.
std::vector<std::pair<std::string, std::string>> GetProfileSection(const std::string& file,
                                                                   const std::string& section);

// Whether the key is present and reads as exactly that value (from the
// parsed file when it is still the same version).
bool ProfileHolds(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

// Replaces the key's value in place (every other line kept byte for byte),
// appends a missing key to its section, a missing section at the end, and
// creates a missing file. Atomic and durable. A value that reads the same as
// the file's leaves the file untouched. false when it cannot write, or for
// a name or value that cannot be written as one line and read back (line
// breaks, "=" in or "[" before the key, "]" in the section).
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

// Text-level halves, for tests and for callers holding the bytes already.
std::string ProfileLookup(const std::string& fileBytes, const std::string& section, const std::string& key);
// Every key=value pair of the first section of that name, in file order,
// values as a look-up returns them.
std::vector<std::pair<std::string, std::string>> ProfileSection(const std::string& fileBytes,
                                                                const std::string& section);
std::string ProfileUpdate(const std::string& fileBytes, const std::string& section, const std::string& key,
                          const std::string& value);

// Encoding helpers shared with the other text files of the game.
bool IsValidUtf8(const std::string& bytes);
std::string Cp1252ToUtf8(const std::string& bytes);
// Characters without a Windows-1252 form become '?'; U+0081, U+008D,
// U+008F, U+0090 and U+009D (what the undefined bytes decode to) go back to
// their bytes.
std::string Utf8ToCp1252(const std::string& utf8);
// Appends one code point in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace platform
