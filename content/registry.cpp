#include "content/registry.h"

#include <charconv>
#include <cstdint>
#include <mutex>
#include <utility>

#include "core/globals.h"
#include "platform/registry.h"

namespace modRegistry {

std::string RegValue::asText() const
{
    return isNumber() ? std::to_string(std::get<int32_t>(value)) : std::get<std::string>(value);
}

std::optional<int32_t> RegValue::asNumber() const
{
    return isNumber() ? std::optional<int32_t>(std::get<int32_t>(value)) : ReadsAsNumber(std::get<std::string>(value));
}

std::optional<int32_t> ReadsAsNumber(const std::string& text)
{
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return std::nullopt;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    if (*first == '+' && first + 1 < last && first[1] != '-')
        ++first;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || v < INT32_MIN || v > UINT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

namespace {
// Read by discovery threads, set by the tests' main thread.
std::mutex g_discoveryLock;
Discovery g_discovery;

Discovery DiscoveryForTests()
{
    const std::lock_guard<std::mutex> hold(g_discoveryLock);
    return g_discovery;
}
} // namespace

Discovery SetDiscoveryForTests(Discovery discovery)
{
    const std::lock_guard<std::mutex> hold(g_discoveryLock);
    return std::exchange(g_discovery, std::move(discovery));
}

void SetInstallationWineForTests(std::optional<wine::GameWine> g)
{
    if (!g)
        SetDiscoveryForTests(nullptr);
    else
        SetDiscoveryForTests([g = *g](const std::string&, const std::string&) { return g; });
}

wine::GameWine InstallationWine(const std::string& appDir, const std::string& iniPath)
{
    if (const Discovery replaced = DiscoveryForTests())
        return replaced(appDir, iniPath);
    if (appDir.empty())
        return {};
    return wine::ForInstallation(appDir, iniPath);
}

wine::GameWine InstallationWine()
{
    return InstallationWine(modZEM_Setup_Main::AppDir, modZEM_Setup_Main::IniPath);
}

std::string StoreDescription(const wine::GameWine& g, const std::string& keyPath)
{
    if (g.hasPrefix())
        return g.hiveFile() + ", key " + wine::ViewKey(keyPath, g.wow64View);
    if (g.launcher)
        return "none: " + wine::LauncherNamesNoPrefix(g);
    return platform::RegistryFilePath() + ", key HKEY_LOCAL_MACHINE\\" + keyPath;
}

namespace {

// The game's prefix holds the local-machine hive; every other hive (and every
// value without a prefix) is in our own file. A game a launcher runs whose
// prefix cannot be used has no local-machine hive: the value is neither read
// from nor written to our file, where the game would never see it.
bool InPrefix(uint32_t hive, const wine::GameWine& g)
{
    return hive == HKEY_LOCAL_MACHINE && (g.hasPrefix() || g.launcher);
}

} // namespace

RegValue RegReadString(uint32_t hive, const std::string& keyPath, const std::string& valueName)
{
    return RegReadString(hive == HKEY_LOCAL_MACHINE ? InstallationWine() : wine::GameWine{}, hive, keyPath,
                         valueName);
}

RegValue RegReadString(const wine::GameWine& g, uint32_t hive, const std::string& keyPath,
                       const std::string& valueName)
{
    auto found = InPrefix(hive, g) ? wine::ReadMachineValue(g, keyPath, valueName)
                                   : platform::RegQueryValue(hive, keyPath, valueName);
    if (!found)
        return {};
    const std::string& d = found->data;
    switch (found->type) {
    case platform::RegSz:
        return RegValue(d.substr(0, d.find('\0')));
    case platform::RegDword: {
        // Read into a 4-byte integer: more data than that is a failed read,
        // less leaves the upper bytes zero.
        if (d.size() > 4)
            return {};
        uint32_t v = 0;
        for (size_t i = 0; i < d.size(); ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(d[i])) << (8 * i);
        return RegValue(static_cast<int32_t>(v));
    }
    default:
        return {};
    }
}

void RegWriteString(uint32_t hive, const std::string& keyPath, const std::string& valueName,
                    const RegValue& value)
{
    (void)RegWriteValue(hive, keyPath, valueName, value);
}

std::optional<zem::Error> RegWriteValue(uint32_t hive, const std::string& keyPath, const std::string& valueName,
                                        const RegValue& value)
{
    // Only a local-machine value may live in the game's prefix.
    return RegWriteValue(hive == HKEY_LOCAL_MACHINE ? InstallationWine() : wine::GameWine{}, hive, keyPath,
                         valueName, value);
}

std::optional<zem::Error> RegWriteValue(const wine::GameWine& g, uint32_t hive, const std::string& keyPath,
                                        const std::string& valueName, const RegValue& value)
{
    platform::RegData data;
    if (auto n = value.asNumber()) {
        auto v = static_cast<uint32_t>(*n);
        data.type = platform::RegDword;
        data.data = std::string(4, '\0');
        for (size_t i = 0; i < 4; ++i)
            data.data[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    } else {
        std::string text = value.asText();
        size_t b = text.find_first_not_of(' ');
        size_t e = text.find_last_not_of(' ');
        text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
        data.type = platform::RegSz;
        data.data = text + '\0';
    }
    if (InPrefix(hive, g))
        return wine::WriteMachineValue(g, keyPath, valueName, data);
    if (!platform::RegSetValue(hive, keyPath, valueName, data))
        return zem::Error(platform::RegistryFilePath(), "the registry file could not be written");
    return std::nullopt;
}

} // namespace modRegistry
