#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "support/temp_install.h"

namespace zemtest {

// A 32-bit number as binary KeyValues store it (little-endian).
std::string Le32(uint32_t v);

// A player's own non-Steam game as Steam writes it in shortcuts.vdf, under
// `key`, with the kinds of fields Steam keeps (tags, a 64-bit number), so a
// writer that dropped or reordered anything would show.
std::string PlayerShortcut(const std::string& key, const std::string& name, const std::string& exe);

// shortcuts.vdf holding these entries.
std::string ShortcutsFile(const std::string& entries);

// Steam in a player's home (.local/share/Steam) with two accounts, the second
// logged in last, each with non-Steam games of its own. A given home is
// used as written.
class TwoSteamAccounts {
public:
    TwoSteamAccounts(); // in a fresh temporary home
    explicit TwoSteamAccounts(const std::string& home);
    TwoSteamAccounts(const TwoSteamAccounts&) = delete;
    TwoSteamAccounts& operator=(const TwoSteamAccounts&) = delete;

    const std::string& home() const { return home_; }
    // The userdata folders: the low 32 bits of each account's Steam id.
    static std::string other() { return "39734273"; }
    static std::string loggedIn() { return "39734274"; }
    // An account's shortcuts.vdf, and what it holds to begin with.
    std::string file(const std::string& account) const;
    static std::string original(const std::string& account);

private:
    void Build() const;

    std::optional<TempDir> tmp_;
    std::string home_;
    std::string steam_;
};

} // namespace zemtest
