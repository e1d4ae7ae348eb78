#!/usr/bin/env python3
"""Writes a launcher's library as the launcher itself lays it out, with many
other games beside Quellmark, for the start-up bench.

  make_launchers.py steam|heroic|lutris HOME INSTALL_NAME PREFIX [GAMES]

Creates HOME (a home folder of its own), the launcher's files under it and
the empty game folder HOME/.../INSTALL_NAME where the caller copies the
installation; prints that folder's path. PREFIX is the Wine prefix the
launcher's records give the game (Steam: linked as compatdata/<appid>/pfx).
GAMES other games are recorded (default 1000).
"""
import json
import os
import sqlite3
import sys

APPID = 1999999  # Quellmark's Steam app id in this library
WINE = "/usr/bin/wine"


def vdf(obj, depth=0):
    """Steam's text KeyValues: quoted keys, tab indents, braces on lines."""
    tab = "\t" * depth
    out = []
    for key, value in obj.items():
        if isinstance(value, dict):
            out.append(f'{tab}"{key}"\n{tab}{{\n{vdf(value, depth + 1)}{tab}}}\n')
        else:
            out.append(f'{tab}"{key}"\t\t"{value}"\n')
    return "".join(out)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def steam(home, name, prefix, games):
    root = os.path.join(home, ".local/share/Steam")
    libraries = [root, os.path.join(home, "SteamLibrary2"), os.path.join(home, "Games/SteamLibrary3")]
    os.makedirs(os.path.join(home, ".steam"), exist_ok=True)
    for link in ("steam", "root"):
        os.symlink(root, os.path.join(home, ".steam", link))
    apps = {lib: {} for lib in libraries}
    for i in range(games):
        lib = libraries[i % 3]
        appid = 1000000 + i
        installdir = f"Game {i:04d}"
        apps[lib][str(appid)] = "1073741824"
        write(os.path.join(lib, "steamapps", f"appmanifest_{appid}.acf"), vdf({"AppState": {
            "appid": appid, "universe": 1, "LauncherPath": os.path.join(root, "steam.sh"),
            "name": f"Game {i}", "StateFlags": 4, "installdir": installdir,
            "LastUpdated": 1700000000 + i, "SizeOnDisk": 1073741824, "buildid": 1000 + i,
            "LastOwner": "76561190000000000", "AutoUpdateBehavior": 0, "AllowOtherDownloadsWhileRunning": 0,
            "ScheduledAutoUpdate": 0, "InstalledDepots": {str(appid + 1): {"manifest": "1234567890123456789",
                                                                          "size": 1073741824}},
            "UserConfig": {"language": "english"}, "MountedConfig": {"language": "english"}}}))
        os.makedirs(os.path.join(lib, "steamapps/common", installdir), exist_ok=True)
    # Quellmark: the game in the third library, its prefix in the first.
    game_lib = libraries[2]
    apps[game_lib][str(APPID)] = "1073741824"
    write(os.path.join(game_lib, "steamapps", f"appmanifest_{APPID}.acf"), vdf({"AppState": {
        "appid": APPID, "universe": 1, "name": "Quellmark", "StateFlags": 4, "installdir": name,
        "LastUpdated": 1700000000, "SizeOnDisk": 1073741824, "buildid": 1}}))
    install = os.path.join(game_lib, "steamapps/common", name)
    os.makedirs(install, exist_ok=True)
    proton = os.path.join(root, "steamapps/common/Proton 9.0")
    os.makedirs(os.path.join(proton, "files/bin"), exist_ok=True)
    os.symlink(WINE, os.path.join(proton, "files/bin/wine"))
    compat = os.path.join(root, "steamapps/compatdata", str(APPID))
    os.makedirs(compat, exist_ok=True)
    os.symlink(prefix, os.path.join(compat, "pfx"))
    write(os.path.join(compat, "config_info"), f"9.0-100\n{proton}/files/share/fonts/\n")
    write(os.path.join(compat, "pfx.lock"), "")
    folders = {}
    for n, lib in enumerate(libraries):
        folders[str(n)] = {"path": lib, "label": "", "contentid": str(1000 + n), "totalsize": "0",
                           "update_clean_bytes_tally": "0", "time_last_update_verified": "0", "apps": apps[lib]}
    text = vdf({"libraryfolders": folders})
    for lib in libraries:
        write(os.path.join(lib, "steamapps/libraryfolders.vdf"), text)
    write(os.path.join(root, "config/libraryfolders.vdf"), text)
    return install


def heroic(home, name, prefix, games):
    config = os.path.join(home, ".config/heroic")
    install = os.path.join(home, "Games/Heroic", name)
    os.makedirs(install, exist_ok=True)
    installed = []
    for i in range(games):
        installed.append({"platform": "windows", "executable": "", "install_path": os.path.join(home, "Games/Heroic", f"Game {i:04d}"),
                          "install_size": "1.00 GiB", "is_dlc": False, "version": "1.0", "appName": str(1400000000 + i),
                          "installedWithDLCs": False, "language": "en-US", "versionEtag": f"etag{i}", "buildId": str(50000 + i)})
    our_id = "1207658924"
    installed.append({"platform": "windows", "executable": "", "install_path": install, "install_size": "1.00 GiB",
                      "is_dlc": False, "version": "1.0", "appName": our_id, "installedWithDLCs": False,
                      "language": "en-US", "versionEtag": "etag", "buildId": "1"})
    write(os.path.join(config, "gog_store/installed.json"), json.dumps({"installed": installed}, indent=2))
    write(os.path.join(config, "legendaryConfig/legendary/installed.json"), "{}")
    write(os.path.join(config, "GamesConfig", our_id + ".json"), json.dumps({our_id: {
        "autoInstallDxvk": True, "enableEsync": True, "language": "", "nvidiaPrime": False,
        "winePrefix": prefix, "wineVersion": {"bin": WINE, "name": "Wine - Wine 8.0", "type": "wine"}},
        "version": "v0", "explicit": True}, indent=2))
    write(os.path.join(config, "config.json"), json.dumps({"defaultSettings": {
        "defaultInstallPath": os.path.join(home, "Games/Heroic"), "winePrefix": os.path.join(home, "Games/Heroic/Prefixes/default"),
        "wineVersion": {"bin": WINE, "name": "Wine - Wine 8.0", "type": "wine"}}, "version": "v0"}, indent=2))
    return install


LUTRIS_GAMES = """CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, slug TEXT,
 installer_slug TEXT, parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, directory TEXT,
 updated DATETIME, lastplayed INTEGER, installed INTEGER, installed_at INTEGER, year INTEGER,
 configpath TEXT, has_custom_banner INTEGER, has_custom_icon INTEGER, has_custom_coverart_big INTEGER,
 playtime REAL, hidden INTEGER, service TEXT, service_id TEXT, discord_id TEXT)"""


def lutris(home, name, prefix, games):
    data = os.path.join(home, ".local/share/lutris")
    install = os.path.join(home, "Games", name)
    os.makedirs(install, exist_ok=True)
    os.makedirs(os.path.join(data, "games"), exist_ok=True)
    db = sqlite3.connect(os.path.join(data, "pga.db"))
    db.execute(LUTRIS_GAMES)
    rows = []
    for i in range(games):
        slug = f"game-{i:04d}"
        config = f"{slug}-{1700000000 + i}"
        directory = os.path.join(home, "Games", slug)
        rows.append((f"Game {i}", slug, slug + "-installer", "Windows", "wine", directory, 1700000000 + i, 1, config))
        write(os.path.join(data, "games", config + ".yml"),
              f"game:\n  exe: {directory}/game.exe\n  prefix: {home}/Games/prefixes/{slug}\n"
              f"  working_dir: {directory}\nsystem: {{}}\nwine:\n  version: system\n")
    config = "quellmark-1700000000"
    rows.append(("Quellmark", "quellmark", "quellmark-installer", "Windows", "wine", install, 1700000000, 1, config))
    write(os.path.join(data, "games", config + ".yml"),
          f"game:\n  exe: {install}/quel.exe\n  prefix: {prefix}\n  working_dir: {install}\n"
          "system: {}\nwine:\n  version: system\n")
    db.executemany("INSERT INTO games (name, slug, installer_slug, platform, runner, directory, installed_at,"
                   " installed, configpath) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()
    write(os.path.join(data, "system.yml"), "system: {}\n")
    write(os.path.join(data, "runners/wine.yml"), "wine:\n  version: system\n")
    return install


def main():
    kind, home, name, prefix = sys.argv[1:5]
    games = int(sys.argv[5]) if len(sys.argv) > 5 else 1000
    os.makedirs(home, exist_ok=True)
    print({"steam": steam, "heroic": heroic, "lutris": lutris}[kind](home, name, prefix, games))


if __name__ == "__main__":
    main()
