#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/error.h"
#include "wine/wine.h"

// One named registry value, read as a text or a 32-bit number.
//
// Local-machine values of an installation that runs in a Wine prefix live in
// that prefix's registry, in the view the game reads; without a prefix (a
// native or unknown set-up) they live in the tool's own registry file.
namespace modRegistry {

constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002;

// A registry value as the tool handles it: a text (the empty text when
// nothing was found) or a 32-bit number.
struct RegValue {
    std::variant<std::string, int32_t> value;

    RegValue() = default;
    RegValue(std::string text) : value(std::move(text)) {}
    RegValue(const char* text) : value(std::string(text)) {}
    RegValue(int32_t number) : value(number) {}

    bool isNumber() const { return std::holds_alternative<int32_t>(value); }
    bool isEmpty() const { return !isNumber() && std::get<std::string>(value).empty(); }
    // The text, or the number in decimal.
    std::string asText() const;
    // The number, or the number a text reads as; nothing otherwise.
    std::optional<int32_t> asNumber() const;

    bool operator==(const RegValue&) const = default;
};

// A text reads as a number when it is a decimal integer, optionally signed
// and surrounded by blanks, from -2147483648 to 4294967295 (the larger ones
// stand for the same 32 bits as their negative counterparts).
std::optional<int32_t> ReadsAsNumber(const std::string& text);

// The text of a REG_SZ value (up to its first NUL), the number of a
// REG_DWORD value, or the empty text for anything else: a missing key or
// value, another type, a failed read. Creates nothing; never throws.
RegValue RegReadString(uint32_t hive, const std::string& keyPath, const std::string& valueName);
// The same in a given Wine set-up (a local-machine value of a prefix touches
// nothing but that prefix).
RegValue RegReadString(const wine::GameWine& g, uint32_t hive, const std::string& keyPath,
                       const std::string& valueName);

// A number, or a text that reads as one, is stored as a 4-byte REG_DWORD;
// any other text blank-trimmed as REG_SZ with its NUL. Creates the key with
// its parents. A failure is silent; never throws.
void RegWriteString(uint32_t hive, const std::string& keyPath, const std::string& valueName,
                    const RegValue& value);

// RegWriteString that tells what went wrong: the file (or program) and the
// reason; nothing on success.
std::optional<zem::Error> RegWriteValue(uint32_t hive, const std::string& keyPath, const std::string& valueName,
                                        const RegValue& value);
// The same in a given Wine set-up (the one the window or command found).
std::optional<zem::Error> RegWriteValue(const wine::GameWine& g, uint32_t hive, const std::string& keyPath,
                                        const std::string& valueName, const RegValue& value);

// The one way to the game's Wine set-up (launchers' records, prefix, build):
// every window and command finds it here once and hands it down. No prefix
// when appDir is empty. May run on a helper thread.
wine::GameWine InstallationWine(const std::string& appDir, const std::string& iniPath);
// The same for the installation in the path globals.
wine::GameWine InstallationWine();

// Tests replace discovery (an empty function: the real one again). Returns
// the previous setting.
using Discovery = std::function<wine::GameWine(const std::string& appDir, const std::string& iniPath)>;
Discovery SetDiscoveryForTests(Discovery discovery);
// Tests give the set-up a launcher's discovery would find (nothing:
// discovery again).
void SetInstallationWineForTests(std::optional<wine::GameWine> g);

// Where a local-machine value is kept, for people: "<prefix>/system.reg,
// key Software\Wow6432Node\..." or the tool's registry file and the key.
std::string StoreDescription(const wine::GameWine& g, const std::string& keyPath);

} // namespace modRegistry
