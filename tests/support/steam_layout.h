#pragma once
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_install.h"

namespace zemtest {

// A player's home in a fresh temporary folder (root()/home), or a given
// one (then root() is the home), into which a test writes Steam's records as
// Steam writes them. Paths are absolute and free of links; at("rel") is a
// path below the home.
class SteamLayout {
public:
    SteamLayout();
    explicit SteamLayout(const std::string& home);
    SteamLayout(const SteamLayout&) = delete;
    SteamLayout& operator=(const SteamLayout&) = delete;

    const std::string& root() const { return root_; }
    const std::string& home() const { return home_; }
    std::string at(const std::string& rel) const { return home_ + "/" + rel; }

    // libraryfolders.vdf of the Steam folder `steam`, listing these library
    // paths as written.
    void Libraries(const std::string& steam, std::initializer_list<std::string> written) const;
    // The app manifest of app `id` in library `lib`, naming its folder in
    // steamapps/common.
    void Manifest(const std::string& lib, const std::string& id, const std::string& dir = "Quellmark") const;
    // The manifest and the installed game (quel.exe, "ZEM Setup.ini"); the game's folder.
    std::string Game(const std::string& lib, const std::string& id, const std::string& dir = "Quellmark") const;
    // Another installed game in `lib`, whose manifest sorts before the game's
    // (app 2400), with a prefix of its own; that prefix.
    std::string Neighbour(const std::string& lib, const std::string& id = "1000") const;
    // quel.exe and "ZEM Setup.ini" in `dir`; dir.
    std::string Install(const std::string& dir) const;
    // steamapps/compatdata/<id> of `lib` with a prefix holding `keys`, and
    // its pfx.lock at the given time (0: none); the prefix.
    std::string Compat(const std::string& lib, const std::string& id, std::time_t lock = 0,
                       std::string_view keys = "") const;
    // A Proton folder (its `proton` script, and <sub>/bin/wine running
    // `wineScript`); that wine.
    std::string Proton(const std::string& dir, const char* sub = "files",
                       const std::string& wineScript = "#!/bin/sh\nexit 0\n") const;
    // config_info beside the prefix `pfx` as Proton writes it: the build's
    // version, then the fonts folder as written (ending in "share/fonts/").
    void ConfigInfo(const std::string& pfx, const std::string& fontsWritten) const;
    // A file (with its folders) and its mode.
    void Write(const std::string& path, const std::string& bytes, unsigned mode = 0644) const;

private:
    std::optional<TempDir> tmp_;
    std::string root_;
    std::string home_;
};

} // namespace zemtest
