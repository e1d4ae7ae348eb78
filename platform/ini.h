#pragma once
#include <string>
#include <utility>
#include <vector>

// Profile (INI) file services with the behaviour the tool relies on:
// section and key names without regard to case, the value after the first
// "=" without surrounding blanks, one pair of surrounding quotes removed, at
// most 1023 characters. Texts are UTF-8 when the file is valid UTF-8,
// otherwise Windows-1252; results are always UTF-8.
namespace platform {

// Empty text for a missing file, section or key.
std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key);

// Replaces the key's value in place (every other line kept byte for byte),
// appends a missing key to its section, a missing section at the end, and
// creates a missing file. Atomic and durable. false when it cannot write.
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
// Characters without a Windows-1252 form become '?'.
std::string Utf8ToCp1252(const std::string& utf8);
// Appends one code point in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace platform
