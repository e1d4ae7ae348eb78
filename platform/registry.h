#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Registry values kept in a registry file of our own, in the text format the
// Windows registry editor exports and imports:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Game]
//   "Number"=dword:00000001
//   "Text"="a \"quoted\" C:\\path"
//   @="default value"
//   "Other"=hex(7):41,00,00,00,00,00
//
// A person can read and edit the file and import it into a Windows or Wine
// registry. Files are read as UTF-8 (with or without BOM) or UTF-16LE with
// BOM (what the editor exports); in the UTF-8 forms a line that is not valid
// UTF-8 reads as Windows-1252. A write puts back every line it does not
// change byte for byte; new lines go in the file's encoding (Windows-1252 in
// a file without BOM that has such a line), a new file in UTF-8 without BOM. In "REGEDIT4" files the bytes of hex string values are
// single-byte text, in version 5.00 files UTF-16LE, as on import.
//
// Lines that cannot be read (comments, garbage, deletion entries such as
// [-KEY] or "name"=-) are kept as they are and otherwise ignored; a
// malformed file never makes a call fail. Key and value names are matched
// without regard to case.
namespace platform {

// Registry value types.
enum RegType : uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
    RegQword = 11,
};

// Predefined hive handles.
constexpr uint32_t HiveClassesRoot = 0x80000000;
constexpr uint32_t HiveCurrentUser = 0x80000001;
constexpr uint32_t HiveLocalMachine = 0x80000002;
constexpr uint32_t HiveUsers = 0x80000003;
constexpr uint32_t HiveCurrentConfig = 0x80000005;

// "HKEY_LOCAL_MACHINE" and so on; empty for an unknown handle.
std::string HiveName(uint32_t hive);

// A value as a program using the byte-string registry calls sees it: string
// types (1, 2, 7) as UTF-8 text including their NUL characters (a "text"
// entry of the file is its text plus one NUL), numbers as little-endian
// bytes, every other type as stored. data.size() is the value's size.
struct RegData {
    uint32_t type = RegNone;
    std::string data;
    bool operator==(const RegData&) const = default;
};

// --- Text level: whole file bytes in, result out. Never throw. ---

// keyPath includes the hive name: "HKEY_LOCAL_MACHINE\SOFTWARE\Vendor".
// Later entries win over earlier ones, as on import.
std::optional<RegData> RegistryLookup(const std::string& fileBytes, const std::string& keyPath,
                                      const std::string& valueName);

// True when the file names the key or one of its subkeys.
bool RegistryKeyPresent(const std::string& fileBytes, const std::string& keyPath);

// The file with the value set: its entry replaced in place, or appended to
// its key, or the key appended with sections for its missing parents. Every
// other line is kept. An empty input gives a new file with the header.
std::string RegistryUpdate(const std::string& fileBytes, const std::string& keyPath,
                           const std::string& valueName, const RegData& value);

// --- File level: each call reads (and writes) the registry file once. ---

// $XDG_CONFIG_HOME/zem-setup/registry.reg, with ~/.config when that variable
// is unset, empty or relative; or the test override.
std::string RegistryFilePath();

// Points the registry at another file (empty text: back to the standard
// place); returns the previous override.
std::string SetRegistryFileForTests(std::string path);

// subKey is relative to the hive. Nothing for an unknown hive, a bad key
// path, a missing or unreadable file, key or value.
std::optional<RegData> RegQueryValue(uint32_t hive, const std::string& subKey, const std::string& valueName);
bool RegKeyExists(uint32_t hive, const std::string& subKey);

// Creates the key with its parents and sets the value; the file is replaced
// atomically and flushed. false (and nothing written) for an unknown hive, a
// bad key path, a file that exists but cannot be read, or a failed write.
bool RegSetValue(uint32_t hive, const std::string& subKey, const std::string& valueName, const RegData& value);

} // namespace platform
