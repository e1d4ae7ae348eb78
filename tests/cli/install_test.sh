#!/usr/bin/env bash
# install-into-game.sh from the source tree (with the build as it is):
# install, reinstall, desktop entries, uninstall, purge, two game folders.
source "$(dirname "$0")/install_lib.sh"
install_script=$ZEM_SOURCE_DIR/scripts/install-into-game.sh
export ZEM_BUILD_DIR

# A folder name with a blank, a percent sign, a dollar sign and quotes: all
# must survive the desktop entry's Exec quoting.
game=$(new_game 'Quell "mark" 100% $HOME')
before=$(tree_state "$game")

bash "$install_script" "$game" --play-entry >"$scratch/log" || fail "install: $(cat "$scratch/log")"
for f in zem-setup zem-setup-cli "ZEM Setup.ini" zem-setup.manifest; do
  [ -f "$game/$f" ] || fail "$f not installed"
done
cmp -s "$game/ZEM Setup.ini" "$ZEM_SOURCE_DIR/assets/ZEM Setup.ini" || fail "the INI is not the shipped one byte for byte"
[ -f "$XDG_DATA_HOME/man/man1/zem-setup-cli.1" ] || fail "manual page not installed"
[ -f "$XDG_DATA_HOME/bash-completion/completions/zem-setup-cli" ] || fail "completion not installed"
mapfile -t entries < <(find "$XDG_DATA_HOME/applications" -name '*.desktop' | sort)
[ ${#entries[@]} = 2 ] || fail "expected two desktop entries, found ${#entries[@]}"
for e in "${entries[@]}"; do validate_entry "$e"; done
setup_entry=$(grep -l '^Name=Quellmark Setup$' "${entries[@]}")
play_entry=$(grep -l '^Name=Play Quellmark$' "${entries[@]}")
grep -qx 'Categories=Game;' "$setup_entry" || fail "one main category, Game"
grep -q '^Name\[de\]=' "$setup_entry" && grep -q '^Comment\[de\]=' "$setup_entry" || fail "German name and comment"
grep -qF 'Exec="'"$scratch"'/Games/Quell \\"mark\\" 100%% \\$HOME/zem-setup"' "$setup_entry" ||
  fail "Exec quoting: $(grep ^Exec= "$setup_entry")"
grep -qF ' --dir "'"$scratch"'/Games/Quell \\"mark\\" 100%% \\$HOME" start' "$play_entry" ||
  fail "play entry's Exec: $(grep ^Exec= "$play_entry")"
# What the play entry runs works on this game folder.
"$game/zem-setup-cli" --dir "$game" start --dry-run >/dev/null || fail "the play entry's command fails"
pass "install with entries"

# The entry's StartupWMClass is the class the window really gets.
if ! command -v Xvfb >/dev/null || ! command -v xprop >/dev/null || ! command -v xdotool >/dev/null; then
  skip_part "no Xvfb, xprop or xdotool: the entry's StartupWMClass is not compared with the window's class"
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; [ -z "${win_pid:-}" ] || kill $win_pid 2>/dev/null; cleanup_scratch' EXIT
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$scratch/display")"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  (cd "$scratch" && exec "$game/zem-setup") &
  win_pid=$!
  class=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --pid "$win_pid" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then class=$(xprop -id "$id" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"/\2/p'); break; fi
    sleep 0.1
  done
  kill $win_pid 2>/dev/null || true
  wait $win_pid 2>/dev/null || true
  win_pid=""
  [ -n "$class" ] || fail "the window did not map"
  grep -qx "StartupWMClass=$class" "$setup_entry" || fail "window class $class, entry: $(grep StartupWMClass "$setup_entry")"
  pass "StartupWMClass is the window's class ($class)"
fi

# Reinstalling keeps the player's choices in the INI and lists nothing twice.
sed -i 's/^Language=English\r$/Language=German\r/' "$game/ZEM Setup.ini"
bash "$install_script" "$game" --play-entry >"$scratch/log" || fail "reinstall: $(cat "$scratch/log")"
grep -q $'^Language=German\r$' "$game/ZEM Setup.ini" || fail "reinstall lost the interface language"
[ "$(sort "$game/zem-setup.manifest" | uniq -d)" = "" ] || fail "manifest lists a file twice"
pass "reinstall"

# A second game folder shares the manual page, completion and icons.
other=$(new_game Other)
bash "$install_script" "$other" --desktop-entry >"$scratch/log" || fail "second install: $(cat "$scratch/log")"

# Uninstall: the game folder as before but for "ZEM Setup.ini"; the other
# installation keeps everything it uses.
# The window's layout cache, as a start of the tool leaves it.
mkdir -p "$XDG_CACHE_HOME/zem-setup" && echo "0123456789abcdef 3ff4000000000000" >"$XDG_CACHE_HOME/zem-setup/layout-scale"
bash "$install_script" "$game" --uninstall >"$scratch/log" || fail "uninstall: $(cat "$scratch/log")"
[ -f "$XDG_CACHE_HOME/zem-setup/layout-scale" ] || fail "the other installation lost the layout cache"
[ "$(tree_state "$game")" = "$before" ] || fail "game folder differs after uninstall:
$(diff <(echo "$before") <(tree_state "$game"))"
[ -f "$game/ZEM Setup.ini" ] || fail "uninstall removed the player's INI"
[ -f "$XDG_DATA_HOME/man/man1/zem-setup-cli.1" ] || fail "the other installation lost its manual page"
[ -f "$XDG_DATA_HOME/icons/hicolor/48x48/apps/zem-setup.png" ] || fail "the other installation lost its icon"
[ ! -e "$setup_entry" ] && [ ! -e "$play_entry" ] || fail "entries of the uninstalled game remain"
[ "$(find "$XDG_DATA_HOME/applications" -name '*.desktop' | wc -l)" = 1 ] || fail "the other game's entry is gone"
pass "uninstall keeps the INI and what another installation uses"

# A game folder deleted by hand does not keep the shared files.
gone=$(new_game Gone)
bash "$install_script" "$gone" >"$scratch/log" || fail "third install: $(cat "$scratch/log")"
rm -rf "$gone"
bash "$install_script" "$other" --uninstall --purge >"$scratch/log" || fail "purge: $(cat "$scratch/log")"
[ ! -e "$other/ZEM Setup.ini" ] || fail "--purge kept the INI"
[ -z "$(data_files)" ] || fail "files left in the data folder: $(data_files)"
[ ! -e "$XDG_CACHE_HOME/zem-setup" ] || fail "the layout cache outlived the last installation"
pass "the last uninstall removes the shared files and the layout cache; --purge the INI"

# Nothing installed: nothing to remove, and nothing is removed.
bash "$install_script" "$game" --uninstall >"$scratch/log" 2>&1 && fail "uninstall without a manifest succeeded"
grep -q "no zem-setup.manifest" "$scratch/log" || fail "uninstall without manifest: $(cat "$scratch/log")"
[ -f "$game/ZEM Setup.ini" ] || fail "a refused uninstall removed the INI"
pass "uninstall without a manifest"

# --steam-shortcut: the icons, and the tool in the logged-in account's
# non-Steam games (beside the player's own); uninstall takes it out again.
steam=$HOME/.local/share/Steam
mkdir -p "$steam/config" "$steam/userdata/42/config"
printf '"users"\n{\n\t"76561197960265770"\n\t{\n\t\t"AccountName"\t\t"p"\n\t\t"MostRecent"\t\t"1"\n\t}\n}\n' \
  >"$steam/config/loginusers.vdf"
printf '\x00shortcuts\x00\x000\x00\x01AppName\x00Emulator\x00\x01Exe\x00"/opt/emu"\x00\x08\x08\x08' >"$steam/userdata/42/config/shortcuts.vdf"
cp "$steam/userdata/42/config/shortcuts.vdf" "$scratch/shortcuts.before"
deck=$(new_game Deck)
# The tool refuses while any "steam" of the player runs: wait for tests that start a stand-in.
exec 9>/tmp/zemtest-steam-process.lock
flock 9
bash "$install_script" "$deck" --steam-shortcut >"$scratch/log" 2>&1 || fail "install --steam-shortcut: $(cat "$scratch/log")"
grep -q "Start Steam again" "$scratch/log" || fail "install --steam-shortcut: $(cat "$scratch/log")"
icon=$XDG_DATA_HOME/icons/hicolor/48x48/apps/zem-setup.png
[ -f "$icon" ] || fail "--steam-shortcut did not install the icon"
grep -qaF "\"$deck/zem-setup\"" "$steam/userdata/42/config/shortcuts.vdf" && grep -qaF "$icon" "$steam/userdata/42/config/shortcuts.vdf" ||
  fail "the Steam entry names neither the program nor the icon: $(od -c "$steam/userdata/42/config/shortcuts.vdf" | head)"
bash "$install_script" "$deck" --uninstall >"$scratch/log" 2>&1 || fail "uninstall after --steam-shortcut: $(cat "$scratch/log")"
cmp -s "$steam/userdata/42/config/shortcuts.vdf" "$scratch/shortcuts.before" || fail "uninstall left the Steam entry"
pass "--steam-shortcut adds the tool to Steam with its icon; uninstall takes it out"
finish_parts
