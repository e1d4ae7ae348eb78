#!/usr/bin/env bash
# zem-setup.manifest comes with the game folder, so anyone may have written
# it: uninstall removes only files at the places the install scripts use for
# this game folder, reached without a link, and warns about every other
# line; an install writes a manifest of its own files only.
source "$(dirname "$0")/install_lib.sh"
install_script=$ZEM_SOURCE_DIR/scripts/install-into-game.sh
entry_script=$ZEM_SOURCE_DIR/scripts/install-desktop-entry.sh
export ZEM_BUILD_DIR

# One row per manifest line: name | kind | path | what to set up first | expected.
# In paths and set-up, GAME is the game folder, DATA the data folder, OUT a
# folder outside both, ID the game folder's menu entry id. "removed" rows
# must be gone after uninstall, "kept" rows still there with a warning naming
# the line.
cases=(
  "program beside quel.exe|game|GAME/zem-setup||removed"
  "carried library|game|GAME/zem-setup-runtime/lib/libQt6Core.so.6||removed"
  "qt.conf|game|GAME/qt.conf||removed"
  "this game's menu entry|entry|DATA/applications/zem-setup-ID.desktop||removed"
  "manual page|shared|DATA/man/man1/zem-setup-cli.1||removed"
  "icon|shared|DATA/icons/hicolor/48x48/apps/zem-setup.png||removed"
  "a file in the home folder|game|OUT/notes.txt||kept"
  "a file in the game folder that is not ours|game|GAME/queldata/notes.txt||kept"
  "the INI listed as a program|game|GAME/ZEM Setup.ini||kept"
  "a program listed as a menu entry|entry|GAME/zem-setup-cli||kept"
  "another game's menu entry|entry|DATA/applications/zem-setup-0badf00d.desktop||kept"
  "an icon listed as a menu entry|entry|DATA/icons/hicolor/48x48/apps/zem-setup.png||kept"
  "dot-dot out of the game folder|entry|GAME/../keep.conf||kept"
  "dot-dot out of the runtime folder|game|GAME/zem-setup-runtime/../queldata/keep.txt||kept"
  "dot component|game|GAME/zem-setup-runtime/./lib/libz.so.1||kept"
  "runtime folder is a link|game|GAME/zem-setup-runtime/lib/libz.so.1|mkdir -p OUT/elsewhere/lib && ln -s OUT/elsewhere GAME/zem-setup-runtime|kept"
  "program is a link|game|GAME/zem-setup|ln -s OUT/keep.bin GAME/zem-setup|kept"
  "icon folder is a link|shared|DATA/icons/hicolor/48x48/apps/zem-setup.png|mkdir -p OUT/icons/hicolor/48x48/apps && ln -s OUT/icons DATA/icons|kept"
  "menu entry folder is a link|entry|DATA/applications/zem-setup-ID.desktop|mkdir -p OUT/apps && ln -s OUT/apps DATA/applications|kept"
)

n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name kind path setup expect <<<"$row"
  n=$((n + 1))
  rm -rf "$scratch/Games" "$HOME"
  mkdir -p "$HOME" "$XDG_DATA_HOME"
  game=$(new_game "case-$n")
  out=$scratch/home/outside
  mkdir -p "$out"
  id=$(printf '%s' "$game" | md5sum | cut -c1-8)
  expand() { local s=${1//GAME/$game}; s=${s//DATA/$XDG_DATA_HOME}; s=${s//OUT/$out}; printf '%s' "${s//ID/$id}"; }
  [ -z "$setup" ] || eval "$(expand "$setup")"
  target=$(expand "$path")
  # The file the line names (through any link the set-up made).
  mkdir -p "$(dirname "$target")"
  echo "keep me" >"$target"
  real=$(readlink -f "$target")
  printf '%s\t%s\n' "$kind" "$target" >"$game/zem-setup.manifest"
  bash "$install_script" "$game" --uninstall >"$scratch/log" 2>&1 || fail "$name: uninstall failed: $(cat "$scratch/log")"
  case $expect in
    removed)
      [ ! -e "$target" ] || fail "$name: $target was not removed"
      ! grep -q warning "$scratch/log" || fail "$name: warned about its own file: $(cat "$scratch/log")"
      ;;
    kept)
      [ "$(cat "$real" 2>/dev/null)" = "keep me" ] || fail "$name: uninstall removed $real"
      grep -qF "line 1 ($kind $(expand "$path"))" "$scratch/log" || fail "$name: no warning naming the line: $(cat "$scratch/log")"
      ;;
  esac
done
pass "uninstall removes the manifest's own lines and warns about the others ($n lines)"

# A line with a control character is shown with it replaced.
rm -rf "$scratch/Games" "$HOME"
mkdir -p "$HOME"
game=$(new_game Escapes)
printf 'game\t%s/a\033[2Jb\n' "$HOME" >"$game/zem-setup.manifest"
bash "$install_script" "$game" --uninstall >"$scratch/log" 2>&1 || fail "uninstall with a control character: $(cat "$scratch/log")"
grep -qF "$HOME/a?[2Jb" "$scratch/log" || fail "control character not replaced: $(cat -v "$scratch/log")"
pass "control characters in a warned line are replaced"

# Installing over a manifest from elsewhere: the new manifest lists only
# what the scripts put there, and the foreign lines are reported.
rm -rf "$scratch/Games" "$HOME"
mkdir -p "$HOME"
game=$(new_game Installed)
echo "keep me" >"$HOME/notes.txt"
printf 'game\t%s\nentry\t%s/../keep.conf\n' "$HOME/notes.txt" "$game" >"$game/zem-setup.manifest"
bash "$install_script" "$game" >"$scratch/log" 2>&1 || fail "install over a foreign manifest: $(cat "$scratch/log")"
grep -qF "line 1 (game $HOME/notes.txt)" "$scratch/log" && grep -qF "line 2 (entry $game/../keep.conf)" "$scratch/log" ||
  fail "install did not report the foreign lines: $(cat "$scratch/log")"
! grep -qF -e "$HOME/notes.txt" -e "keep.conf" "$game/zem-setup.manifest" || fail "install kept foreign lines: $(cat "$game/zem-setup.manifest")"
printf 'game\t%s\n' "$HOME/notes.txt" >>"$game/zem-setup.manifest"
bash "$entry_script" "$game" >"$scratch/log" 2>&1 || fail "menu entry over a foreign line: $(cat "$scratch/log")"
grep -q "warning" "$scratch/log" || fail "install-desktop-entry.sh did not report the foreign line"
! grep -qF "$HOME/notes.txt" "$game/zem-setup.manifest" || fail "install-desktop-entry.sh kept a foreign line"
grep -q $'^entry\t'".*zem-setup-$(printf '%s' "$game" | md5sum | cut -c1-8)\.desktop$" "$game/zem-setup.manifest" ||
  fail "the menu entry is not listed: $(cat "$game/zem-setup.manifest")"
bash "$install_script" "$game" --uninstall --purge >"$scratch/log" 2>&1 || fail "uninstall: $(cat "$scratch/log")"
[ "$(cat "$HOME/notes.txt")" = "keep me" ] || fail "a foreign file was removed"
[ -z "$(data_files)" ] || fail "files left in the data folder: $(data_files)"
for f in zem-setup zem-setup-cli "ZEM Setup.ini" zem-setup.manifest; do [ ! -e "$game/$f" ] || fail "$f left"; done
pass "an install writes its own manifest; uninstall then removes all of it and nothing else"
