#!/usr/bin/env bash
# The tool on desktops with a window manager (openbox): the window, frame and
# title bar included, lies inside screens of common sizes and font
# resolutions, with no caption clipped; the About box stays above the main
# window, modeless, with the icon; a second start brings the open window
# forward, and ends on its own when the running tool does not answer.
source "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d "/tmp/$E2E_TAG-cfg-XXXXXX")
E2E_DIRS+=("$XDG_CONFIG_HOME")
mkdir -p "$ZEM_ARTIFACTS"
title=$(ini_text English Form.Caption)

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# An X server of the given size with openbox on it; DPI: the font resolution
# announced as Xft.dpi (what desktop settings set), or empty.
desktop() {
  local screen=$1 dpi=$2
  E2E_SCREEN=${screen}x24 e2e_start_x_ready
  SCREEN_W=${screen%x*}
  SCREEN_H=${screen#*x}
  [ -z "$dpi" ] || xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"$'\n'
  openbox >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  wait_for 10 wm_ready || fail "openbox did not start"
}

# "left right top bottom" of the frame openbox put around a window.
frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ','
}
# Whether the window with its frame lies inside the screen.
frame_inside() {
  local w h x y l r t b
  read -r w h x y < <(win_geometry "$1")
  read -r l r t b < <(frame_extents "$1")
  [ -n "$b" ] || return 1
  FRAME="$((w + l + r))x$((h + t + b)) at $((x - l)),$((y - t))"
  [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le "$SCREEN_W" ] && [ $((y + h + b)) -le "$SCREEN_H" ]
}

# 1. Each screen: the real window's frame inside the screen, and the probe
# (the same window class, with its About box) finds nothing clipped and
# both frames inside.
check_screen() {
  local label=$1 screen=$2 dpi=$3 dir pid win out lang; shift 3
  desktop "$screen" "$dpi"
  dir=$(e2e_install)
  env "$@" "$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
  win=$(wait_window "$title") || fail "$label: main window did not map"
  wait_for 5 frame_inside "$win" || { frame_inside "$win" || true; fail "$label: frame $FRAME leaves the ${screen} screen"; }
  sleep 0.3
  import -window root "$ZEM_ARTIFACTS/desktop-$label.png" 2>/dev/null || true
  kill "$pid"; wait "$pid" 2>/dev/null || true
  for lang in English German; do
    sed -i "s/^Language=[^\r]*/Language=$lang/" "$dir/ZEM Setup.ini"
    out=$(env "$@" "$ZEM_PROBE" "$dir" "$ZEM_ARTIFACTS/desktop-probe-$label-$lang.png" 2>/dev/null) ||
      fail "$label $lang: $out"
    echo "  $label $lang: $out"
  done
  pass "$label: frame $FRAME inside the screen, nothing clipped"
}
check_screen 1366x768-120dpi 1366x768 120
check_screen 1280x800-96dpi 1280x800 96
check_screen 1024x768-96dpi 1024x768 96
check_screen 1280x1024-192dpi-font 1280x1024 "" QT_FONT_DPI=192

# 2. About: transient for the main window (kept above it), modeless, with
# the program's icon.
desktop 1280x1024 96
dir=$(e2e_install)
"$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
win=$(wait_window "$title") || fail "main window did not map"
wait_for 5 frame_inside "$win" || fail "frame $FRAME leaves the screen"
click_button "$win" 4905 7875 735 375 # About
wait_count "$title" 2 5 || fail "About box did not open"
about=$(other_window "$win" "$title")
transient=$(xprop -id "$about" WM_TRANSIENT_FOR)
[ "$((${transient##*# }))" = "$win" ] || fail "About box not transient for the main window: $transient"
icon=$(xprop -id "$about" _NET_WM_ICON 2>/dev/null || true)
case "$icon" in *"Icon ("*) ;; *) fail "About box without icon" ;; esac
# A click into the main window works there (modeless) and leaves About above it.
click_point "$win" 900 4000 # the logo
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ',')
pos_main=0; pos_about=0; i=0
for w in $stacking; do i=$((i + 1)); [ $((w)) = "$win" ] && pos_main=$i; [ $((w)) = "$about" ] && pos_about=$i; done
[ "$pos_about" -gt "$pos_main" ] || fail "About box below the main window (stacking: $stacking)"
wait_for 5 frame_inside "$about" || fail "About frame $FRAME leaves the screen"
import -window root "$ZEM_ARTIFACTS/desktop-about.png" 2>/dev/null || true
pass "About box transient for the main window, above it after a click into it, with icon"

# 3. A second start brings the main window forward and ends.
xdotool windowminimize "$win"
wait_for 5 sh -c "xprop -id $win _NET_WM_STATE | grep -q HIDDEN" || fail "main window did not minimise"
start=$(date +%s%N)
"$dir/zem-setup" & second=$!; E2E_PIDS+=($second)
wait_exit "$second" 5 || fail "second start did not end"
[ "$E2E_RC" = 0 ] || fail "second start: exit status $E2E_RC"
active_is_main() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; }
wait_for 3 active_is_main || fail "active window is $(xdotool getactivewindow 2>&1), not the main window $win"
case "$(xprop -id "$win" _NET_WM_STATE)" in *HIDDEN*) fail "main window still minimised" ;; esac
[ "$(count_windows "$title")" = 2 ] || fail "not exactly the main window and About: $(count_windows "$title")"
pass "second start raised and activated the main window and ended in $((($(date +%s%N) - start) / 1000000)) ms"

# 4. A running tool that does not answer: the second start ends after its
# second of waiting, as before.
kill -STOP "$pid"
start=$(date +%s%N)
"$dir/zem-setup" & second=$!; E2E_PIDS+=($second)
wait_exit "$second" 5 || { kill -CONT "$pid"; fail "second start waited for a stopped tool"; }
waited=$((($(date +%s%N) - start) / 1000000))
kill -CONT "$pid"
[ "$E2E_RC" = 0 ] || fail "second start: exit status $E2E_RC"
[ "$waited" -ge 900 ] || fail "second start ended after $waited ms, before its second of waiting"
pass "second start ended after $waited ms without an answer"
kill "$pid"; wait "$pid" 2>/dev/null || true
