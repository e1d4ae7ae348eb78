#!/usr/bin/env bash
# The main window on a real X server: it maps with its title, centred, in
# English and German; About opens a second window; Cancel ends the tool at
# once and writes nothing; no text is clipped and nothing overlaps in any
# interface language, at 96 DPI, at 192 DPI and with a doubled font.
source "$(dirname "$0")/lib.sh"
E2E_SCREEN=2600x2000x24 e2e_start_x # room for the window at 192 DPI
SCREEN_W=2600
SCREEN_H=2000
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d "/tmp/$E2E_TAG-cfg-XXXXXX")
E2E_DIRS+=("$XDG_CONFIG_HOME")

set_language() { sed -i "s/^Language=[^\r]*/Language=$2/" "$1/ZEM Setup.ini"; }
snapshot() { (cd "$1" && find . -type f ! -name .zem-setup.lock -exec md5sum {} + | sort; cd "$XDG_CONFIG_HOME" && find . -type f -exec md5sum {} + | sort); }
# Prints "width height x y" of a window.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h, x, y}'
}
# Clicks the middle of a control given by its design position in twips.
click_twips() {
  local win=$1 left=$2 top=$3 width=$4 height=$5 w h
  read -r w h _ _ < <(geometry "$win")
  xdotool mousemove --window "$win" $(((left + width / 2) * w / 10965)) $(((top + height / 2) * h / 8415)) click 1
}

title_en=$(ini_text English Form.Caption)
title_de=$(ini_text German Form.Caption)

# 1. English: the window maps, centred, with its title; Cancel ends at once.
dir=$(e2e_install)
"$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
win=$(wait_window "$title_en") || fail "main window did not map"
xwininfo -id "$win" | grep -q "Map State: IsViewable" || fail "main window not viewable"
read -r W96 H96 X Y < <(geometry "$win")
[ $((2 * X + W96 - SCREEN_W)) -ge -2 ] && [ $((2 * X + W96 - SCREEN_W)) -le 2 ] || fail "not centred across: x=$X w=$W96"
[ $((2 * Y + H96 - SCREEN_H)) -ge -2 ] && [ $((2 * Y + H96 - SCREEN_H)) -le 2 ] || fail "not centred down: y=$Y h=$H96"
sleep 0.5
screenshot "$win" window-en
before=$(snapshot "$dir")
click_twips "$win" 9225 7875 1590 375 # Cancel
wait_exit $pid 5 || fail "Cancel did not end the tool"
[ "$E2E_RC" = 0 ] || fail "Cancel: exit status $E2E_RC"
[ "$before" = "$(snapshot "$dir")" ] || fail "Cancel changed files"
pass "English window ${W96}x${H96}, centred; Cancel ends and writes nothing"

# 2. German, with the About box open: Cancel takes both windows.
dir=$(e2e_install)
set_language "$dir" German
"$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
win=$(wait_window "$title_de") || fail "German main window did not map"
sleep 0.5
screenshot "$win" window-de
click_twips "$win" 4905 7875 735 375 # About
for i in $(seq 1 50); do [ "$(count_windows "$title_de")" = 2 ] && break; sleep 0.1; done
[ "$(count_windows "$title_de")" = 2 ] || fail "About box did not open"
about=$(xdotool search --onlyvisible --name "^$title_de\$" | grep -v "^$win\$" | head -n1)
screenshot "$about" about-de
click_twips "$win" 9225 7875 1590 375 # Cancel
wait_exit $pid 5 || fail "Cancel with the About box open did not end the tool"
[ "$(count_windows "$title_de")" = 0 ] || fail "a window stayed"
pass "German window and About box; Cancel ends both"

# 3. Every language at 96 DPI, at 192 DPI (Qt doubles every pixel) and with
# twice the font at the same pixels: nothing clipped, nothing overlapping.
dir=$(e2e_install)
check_layout() {
  local label=$1 out; shift
  for lang in English German Czech French; do
    set_language "$dir" "$lang"
    out=$(env "$@" "$ZEM_PROBE" "$dir" "$ZEM_ARTIFACTS/probe-$label-$lang.png" 2>/dev/null) ||
      fail "$label $lang: $out"
    echo "  $out"
  done
  pass "layout at $label"
}
mkdir -p "$ZEM_ARTIFACTS"
check_layout 96dpi QT_FONT_DPI=96
check_layout 192dpi QT_FONT_DPI=192
check_layout doubled-font QT_FONT_DPI=192 QT_ENABLE_HIGHDPI_SCALING=0

# 4. The real window at 192 DPI: the same layout at twice the pixels.
dir=$(e2e_install)
QT_FONT_DPI=192 "$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
win=$(wait_window "$title_en") || fail "main window did not map at 192 DPI"
read -r W H _ _ < <(geometry "$win")
[ $((W - 2 * W96)) -ge -2 ] && [ $((W - 2 * W96)) -le 2 ] && [ $((H - 2 * H96)) -ge -2 ] && [ $((H - 2 * H96)) -le 2 ] ||
  fail "192 DPI window is ${W}x${H}, not twice ${W96}x${H96}"
sleep 0.5
screenshot "$win" window-en-192dpi
kill $pid; wait $pid 2>/dev/null || true
pass "192 DPI window ${W}x${H}"
