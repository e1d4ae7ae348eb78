#!/usr/bin/env bash
# Steam's Game Mode: the window on a Steam Deck's 1280x800 screen and on TVs
# (1920x1080 at scale 1.5, 3840x2160 at scale 2) shows every control and the
# commands without scrolling, nothing clipped; and the real program driven
# by a gamepad alone (a virtual SDL pad playing a replay file) changes the
# gamma, saves with Start, answers the box with A and ends with B.
source "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d "/tmp/$E2E_TAG-cfg-XXXXXX")
E2E_DIRS+=("$XDG_CONFIG_HOME")
set_language() { sed -i "s/^Language=[^\r]*/Language=$2/" "$1/ZEM Setup.ini"; }
mkdir -p "$ZEM_ARTIFACTS"

# 1. The three screens, every language. The scale is the desktop's font
# resolution (Xft.dpi 144 and 192), from which Qt scales by 1.5 and 2.
for screen in "1280x800 96" "1920x1080 144" "3840x2160 192"; do
  read -r size dpi <<<"$screen"
  E2E_SCREEN="${size}x24" E2E_DPI=$dpi e2e_start_x
  dir=$(e2e_install)
  for lang in English German Czech French; do
    set_language "$dir" "$lang"
    out=$(QT_FONT_DPI=$dpi "$ZEM_PROBE" "$dir" "$ZEM_ARTIFACTS/gamemode-$size-$lang.png" 2>/dev/null) ||
      fail "$size at $dpi dpi, $lang: $out"
    case "$out" in
      commands=page*) ;;
      *) fail "$size at $dpi dpi, $lang: the window scrolls ($out)" ;;
    esac
    echo "  $size $lang: $out"
  done
  pass "every control and the commands in view at $size, $dpi dpi"
done

# 2. A gamepad alone, at the Deck's size.
E2E_SCREEN=1280x800x24 E2E_DPI=96 e2e_start_x
dir=$(e2e_install)
title=$(ini_text English Form.Caption)
cfg=$(find "$dir/queldata" -iname settings.cfg)
grep -q 'u_gl_gamma "1.0"' "$cfg" || fail "the demo's gamma is not 1.0"
replay="$dir/pad.replay"
cat >"$replay" <<'PAD'
wait 2500          # the test gives the window the focus meanwhile
press dpdown       # full screen
press dpdown       # resolution
press dpdown       # gamma
axis leftx 32767   # the stick to the right: two steps
wait 10
axis leftx 0
wait 200
press dpright
wait 300
press start        # OK: saved
wait 1500
press a            # the box's OK
wait 3000          # the test gives the window the focus again (no window manager here)
press b            # Cancel
PAD
ZEM_GAMEPAD_REPLAY="$replay" "$dir/zem-setup" 2>"$dir/stderr.txt" & pid=$!; E2E_PIDS+=($pid)
win=$(wait_window "$title") || fail "main window did not map"
xdotool windowfocus --sync "$win" 2>/dev/null || true
for i in $(seq 1 60); do
  grep -q 'u_gl_gamma "1.2"' "$cfg" && break
  sleep 0.1
done
grep -q 'u_gl_gamma "1.2"' "$cfg" || fail "the pad did not save gamma 1.2: $(grep -i gamma "$cfg"); $(cat "$dir/stderr.txt")"
for i in $(seq 1 50); do [ "$(count_windows "$title")" = 2 ] && break; sleep 0.1; done
[ "$(count_windows "$title")" = 2 ] || fail "no box after Start"
screenshot root gamepad-saved-box
for i in $(seq 1 50); do [ "$(count_windows "$title")" = 1 ] && break; sleep 0.1; done
[ "$(count_windows "$title")" = 1 ] || fail "A did not close the box"
xdotool windowfocus --sync "$win" 2>/dev/null || true
wait_exit $pid 10 || fail "B (Cancel) did not end the tool"
pass "gamma raised two steps and saved, the box answered and the tool ended with the pad alone"
