#!/usr/bin/env bash
# The release archive: made by CPack, unpacked into a scratch folder and
# installed from there into a scratch game folder, without the source tree
# or any build tool.
source "$(dirname "$0")/install_lib.sh"

cpack -G TGZ --config "$ZEM_BUILD_DIR/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(tail -n 20 "$scratch/cpack.log")"
archive=$(find "$scratch/package" -maxdepth 1 -name 'zem-setup-*.tar.gz')
[ -n "$archive" ] || fail "no archive made"
mkdir "$scratch/unpacked"
tar -xzf "$archive" -C "$scratch/unpacked"
top=$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1)
[ "$(basename "$top")" = "$(basename "$archive" .tar.gz)" ] || fail "one top folder named as the archive"

expected="INSTALL
LICENSE
README.md
ZEM Setup.ini
bash-completion/zem-setup-cli
icons/zem-setup-16.png
icons/zem-setup-32.png
icons/zem-setup-48.png
icons/zem-setup.svg
install-desktop-entry.sh
install-into-game.sh
qt.conf
zem-setup
zem-setup-cli
zem-setup-cli.1
zem-setup-manifest.sh"
# Besides these, only the carried libraries and plug-ins.
actual=$(cd "$top" && find . -type f ! -path './zem-setup-runtime/*' | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "archive contents:
$(diff <(echo "$expected") <(echo "$actual"))"
for f in zem-setup zem-setup-cli install-into-game.sh install-desktop-entry.sh; do
  [ -x "$top/$f" ] || fail "$f is not executable"
done
cmp -s "$top/ZEM Setup.ini" "$ZEM_SOURCE_DIR/assets/ZEM Setup.ini" || fail "the archive's INI differs from the shipped one"
grep -q "^ *Debian 12" "$top/INSTALL" || fail "INSTALL does not say what each system needs"
# The toolkit comes from the archive, found through the programs' run paths;
# nothing needed is missing.
while IFS= read -r -d '' f; do
  missing=$(ldd "$f" 2>&1 | grep "not found" || true)
  [ -z "$missing" ] || fail "${f#"$top/"} misses libraries: $missing"
done < <(find "$top/zem-setup" "$top/zem-setup-cli" "$top/zem-setup-runtime" -type f \( -name 'zem-setup*' -o -name '*.so*' \) -print0)
libs=$(ldd "$top/zem-setup")
grep -qF "=> $top/zem-setup-runtime/lib/libQt6Widgets.so.6" <<<"$libs" ||
  fail "zem-setup does not take the carried Qt: $(grep Qt6 <<<"$libs")"
! grep -q "libjpeg" <<<"$libs" || fail "zem-setup links a shared libjpeg"
for f in libQt6XcbQpa.so.6 libQt6WaylandClient.so.6; do [ -f "$top/zem-setup-runtime/lib/$f" ] || fail "$f not carried"; done
ls "$top"/zem-setup-runtime/lib/libicuuc.so.* >/dev/null 2>&1 || fail "ICU not carried"
for f in platforms/libqxcb.so platforms/libqwayland-generic.so wayland-shell-integration/libxdg-shell.so; do
  [ -f "$top/zem-setup-runtime/plugins/$f" ] || fail "plug-in $f not carried"
done
# The system's C library, C++ library, X11 and Wayland client libraries,
# fontconfig and freetype are not carried.
for f in libc.so.6 libstdc++.so.6 libX11.so.6 libxcb.so.1 libwayland-client.so.0 libfontconfig.so.1 libfreetype.so.6; do
  [ ! -e "$top/zem-setup-runtime/lib/$f" ] || fail "$f is carried"
done
pass "archive contents"

# Installing from the archive needs none of the build tools: they fail here.
mkdir "$scratch/no-tools"
for tool in cmake cpack make ninja c++ g++; do
  printf '#!/bin/sh\necho "%s must not be run" >&2\nexit 99\n' "$tool" >"$scratch/no-tools/$tool"
  chmod +x "$scratch/no-tools/$tool"
done
game=$(new_game Quellmark)
before=$(tree_state "$game")
PATH="$scratch/no-tools:$PATH" bash "$top/install-into-game.sh" "$game" --desktop-entry >"$scratch/log" 2>&1 ||
  fail "install from the archive: $(cat "$scratch/log")"
cmp -s "$game/zem-setup" "$top/zem-setup" && cmp -s "$game/zem-setup-cli" "$top/zem-setup-cli" ||
  fail "the installed programs are not the archive's"
diff -r "$top/zem-setup-runtime" "$game/zem-setup-runtime" >/dev/null && cmp -s "$top/qt.conf" "$game/qt.conf" ||
  fail "the installed runtime is not the archive's"
[ "$(grep -c $'^game\t'"$game/zem-setup-runtime/" "$game/zem-setup.manifest")" = "$(find "$top/zem-setup-runtime" -type f | wc -l)" ] ||
  fail "the manifest does not list every carried file"
[ "$("$game/zem-setup" --version)" = "$("$top/zem-setup-cli" --version | sed 's/-cli//')" ] || fail "versions differ"
"$game/zem-setup-cli" show >/dev/null || fail "the installed zem-setup-cli does not work in the game folder"
cmp -s "$XDG_DATA_HOME/man/man1/zem-setup-cli.1" "$top/zem-setup-cli.1" || fail "manual page"
cmp -s "$XDG_DATA_HOME/bash-completion/completions/zem-setup-cli" "$top/bash-completion/zem-setup-cli" || fail "completion"
cmp -s "$XDG_DATA_HOME/icons/hicolor/48x48/apps/zem-setup.png" "$top/icons/zem-setup-48.png" || fail "icon"
for e in "$XDG_DATA_HOME"/applications/*.desktop; do validate_entry "$e"; done
pass "install from the archive"

# A library the programs need that this system lacks: the install names it
# and installs nothing.
broken=$scratch/broken
cp -a "$top" "$broken"
patchelf --add-needed libzem-missing.so.1 "$broken/zem-setup"
other=$(new_game Other)
before_other=$(tree_state "$other")
bash "$broken/install-into-game.sh" "$other" >"$scratch/log" 2>&1 && fail "install with a library missing succeeded"
grep -q "^  zem-setup needs: libzem-missing.so.1$" "$scratch/log" ||
  fail "the missing library is not named: $(cat "$scratch/log")"
[ "$(tree_state "$other")" = "$before_other" ] && [ ! -e "$other/ZEM Setup.ini" ] || fail "a refused install changed the game folder"
pass "a missing library is named before anything is installed"

PATH="$scratch/no-tools:$PATH" bash "$top/install-into-game.sh" "$game" --uninstall >"$scratch/log" 2>&1 ||
  fail "uninstall with the archive's script: $(cat "$scratch/log")"
[ "$(tree_state "$game")" = "$before" ] || fail "game folder differs after uninstall"
[ -f "$game/ZEM Setup.ini" ] || fail "uninstall removed the INI"
[ -z "$(data_files)" ] || fail "files left in the data folder: $(data_files)"
pass "uninstall with the archive's script"
