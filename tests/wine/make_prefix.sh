#!/usr/bin/env bash
# Makes the Wine prefix the Wine tests copy for their scenarios: once per
# test run, offline (no Mono, no Gecko), without a display, and without
# touching the home folder of whoever runs the tests.
set -euo pipefail
dir=$1
rm -rf "$dir" "$dir.home"
mkdir -p "$dir.home"
export HOME="$dir.home" WINEPREFIX="$dir" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wineboot --init
wineserver -w
test -f "$dir/system.reg"
grep -q '^#arch=win64' "$dir/system.reg"
