#!/usr/bin/env bash
# A player's desktop: the window under Wayland (weston with its panel) at
# 1366x768 and 120 dpi with every command in reach and the menu entry's app
# id, what a screen reader hears through AT-SPI, no desktop session at all,
# a failed start from the "Play Quellmark" menu entry, and a start outside
# the game folder.
source "$(dirname "$0")/lib.sh"
mkdir -p "$ZEM_ARTIFACTS"
title=$(ini_text English Form.Caption)

# 1. Wayland, 1366x768, fonts at 120 dpi: the window fits below weston's
# 32-pixel panel and all four commands are in view; the window's app id is
# the name of the game folder's menu entry.
wayland_fit() {
  local dir log pid app_id out frame
  if ! e2e_start_weston 1366x768; then
    skip_part "Wayland: weston cannot run here: $(tail -n 3 "${E2E_WESTON_LOG:-/dev/null}" 2>/dev/null)"
    return 0
  fi
  dir=$(e2e_install)
  log=$XDG_RUNTIME_DIR/client.log
  QT_QPA_PLATFORM=wayland QT_FONT_DPI=120 WAYLAND_DEBUG=client "$dir/zem-setup" 2>"$log" & pid=$!
  E2E_PIDS+=($pid)
  wait_for 20 grep -q 'set_app_id' "$log" || fail "Wayland: no window (log: $(grep -v '^\[' "$log" | tail -n 3))"
  app_id=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\([^"]*\)").*/\1/p' "$log" | tail -n1)
  [ "$app_id" = "$(desktop_entry_id "$dir")" ] || fail "Wayland: app id $app_id, menu entry $(desktop_entry_id "$dir")"
  sleep 2
  wayland_screenshot wayland-1366x768-120dpi || echo "  (no screenshot: weston-screenshooter failed)"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  # The same window class, measured where it runs: frame and title bar
  # within the output less the panel, the commands in full view.
  out=$(QT_QPA_PLATFORM=wayland QT_FONT_DPI=120 "$ZEM_PROBE" "$dir" "$ZEM_ARTIFACTS/wayland-probe-1366x768-120dpi.png" 2>/dev/null) ||
    fail "Wayland: $out"
  frame=$(echo "$out" | sed -n 's/.*device_frame=\([0-9]*x[0-9]*\) .*/\1/p')
  [ -n "$frame" ] || fail "Wayland: probe said $out"
  [ "${frame%x*}" -le 1366 ] && [ "${frame#*x}" -le $((768 - 32)) ] || fail "Wayland: frame $frame does not fit below the panel"
  case $out in *commands=bar*) ;; *) fail "Wayland: the commands are not in the bar: $out" ;; esac
  pass "Wayland 1366x768 at 120 dpi: frame $frame below the panel, commands in view, app id $app_id"
  unset WAYLAND_DISPLAY
}
wayland_fit

# 2. A screen reader's view through AT-SPI: the window is a frame, lists
# and sliders carry their captions, the sliders the values shown, the
# frames their titles, the commands are on the screen.
screen_reader() {
  local bus dir pid out
  e2e_start_x_ready
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d "/tmp/$E2E_TAG-xdg-XXXXXX"); chmod 700 "$XDG_RUNTIME_DIR"; E2E_DIRS+=("$XDG_RUNTIME_DIR")
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile 2>/dev/null) ||
    { skip_part "AT-SPI: no D-Bus session bus"; return 0; }
  export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
  E2E_PIDS+=("${bus##*$'\n'}")
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & E2E_PIDS+=($!)
  sleep 1
  dir=$(e2e_install)
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$dir/zem-setup" 2>/dev/null & pid=$!; E2E_PIDS+=($pid)
  wait_window "$title" >/dev/null || fail "AT-SPI: main window did not map"
  sleep 1
  out=$(timeout 60 /usr/bin/python3 - "$title" <<'PY'
import sys, pyatspi
title = sys.argv[1]
desk = pyatspi.Registry.getDesktop(0)
app = next((a for a in desk if a is not None and a.name == "zem-setup"), None)
if app is None:
    print("FAIL no application zem-setup on the bus:", [a.name for a in desk if a]); sys.exit(1)
win = next((w for w in app if w is not None and w.name == title), None)
if win is None:
    print("FAIL no window", title); sys.exit(1)
found = {}
def walk(node):
    for child in node:
        if child is None:
            continue
        found.setdefault((child.getRoleName(), child.name), child)
        walk(child)
walk(win)
faults = []
print("window role:", win.getRoleName())
if win.getRoleName() != "frame":
    faults.append("window role " + win.getRoleName())
def need(role, name):
    node = found.get((role, name))
    if node is None:
        faults.append("no %s named %r" % (role, name))
    return node
for name in ("Graphics driver", "Resolution", "3D sound", "Test map"):
    need("combo box", name)
for name, value in (("Master volume", 0.7), ("Gamma", 1.0)):
    node = need("slider", name)
    if node is not None:
        v = node.queryValue().currentValue
        print("slider", name, "=", v)
        if abs(v - value) > 1e-6:
            faults.append("%s reads %s, the window shows %s" % (name, v, value))
for name in ("Video", "Audio", "Miscellaneous", "ZEM Setup", "Game language", "Setup language", "Master volume"):
    if ("panel", name) not in found and ("grouping", name) not in found:
        faults.append("no frame named %r" % name)
screen = (0, 0, 1280, 1024)
for name in ("OK", "Cancel", "Start game", "About"):
    node = need("push button", name)
    if node is not None:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if e.x < 0 or e.y < 0 or e.x + e.width > screen[2] or e.y + e.height > screen[3]:
            faults.append("%s at %s is off the screen" % (name, (e.x, e.y, e.width, e.height)))
roles = sorted(set(r for r, n in found if n in ("Graphics driver", "Master volume", "Video")))
print("roles seen for named controls:", roles)
if faults:
    print("FAIL " + "; ".join(faults)); sys.exit(1)
print("ok")
PY
  ) || fail "AT-SPI: $out"
  echo "$out" | sed 's/^/  /'
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pass "AT-SPI: names, roles and slider values as the window shows them"
  unset DBUS_SESSION_BUS_ADDRESS
}
screen_reader

# 3. No desktop session: the message and status 1, not Qt's abort; a
# DISPLAY that names no server: the same.
dir=$(e2e_install)
rc=0; err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$dir/zem-setup" 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "no display: status $rc: $err"
case $err in *"needs a desktop session"*"zem-setup-cli"*) ;; *) fail "no display: $err" ;; esac
rc=0; err=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:79 "$dir/zem-setup" 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "unreachable display: status $rc: $err"
case $err in *"needs a desktop session"*) ;; *) fail "unreachable display: $err" ;; esac
pass "no desktop session: a message naming zem-setup-cli, status 1"

# 4. "Play Quellmark" from the menu, and the game cannot start: an error box
# in the tool's language (German here) on the desktop.
e2e_start_x_ready
dir=$(e2e_install)
cp "$ZEM_CLI" "$dir/zem-setup-cli"
sed -i "s/^Language=[^\r]*/Language=German/" "$dir/ZEM Setup.ini"
export XDG_DATA_HOME="$HOME/share"
bash "$ZEM_SOURCE_DIR/scripts/install-desktop-entry.sh" "$dir" --play-entry >/dev/null || fail "menu entries not installed"
entry=$XDG_DATA_HOME/applications/zem-setup-play-$(desktop_entry_id "$dir" | sed 's/^zem-setup-//').desktop
[ -f "$entry" ] || fail "no play entry $entry"
[ -f "$XDG_DATA_HOME/applications/$(desktop_entry_id "$dir").desktop" ] || fail "the window's entry is not named as its app id"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
chmod a-x "$dir/quel.exe" # the game cannot start
german_title=$(ini_text German Form.Caption)
(cd / && eval "$exec_line" </dev/null >/dev/null 2>&1) & play=$!; E2E_PIDS+=($play)
box=$(wait_window "$german_title") || fail "no error box on the desktop after a failed start from the menu"
sleep 0.5
screenshot "$box" play-entry-start-failed
press "$box" Return
wait_exit "$play" 10 || fail "the menu's start did not end after its box"
[ "$E2E_RC" = 1 ] || fail "the menu's start: status $E2E_RC"
pass "a failed start from the menu shows an error box in the tool's language"

# 5. Started outside a game folder: the box names the folder it searched
# (the text is checked in the unit tests; the screenshot shows it).
dir=$(e2e_install)
rm "$dir/quel.exe"
"$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
win=$(wait_window "$title") || fail "missing-game box did not appear"
sleep 0.5
screenshot "$win" missing-game-names-folder
press "$win" Return
wait_exit "$pid" 10 || fail "tool did not end after the missing-game box"
pass "outside a game folder: the box, screenshot missing-game-names-folder.png"
finish_parts
