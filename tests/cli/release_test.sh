#!/usr/bin/env bash
# The release archive on a system without Qt 6, ICU or libjpeg.so.62: in a
# bubblewrap sandbox where each of those libraries is an empty file and the
# system's Qt plug-in folder is empty, the unpacked release starts, installs
# into a game folder, and the installed window maps under Xvfb (X11) and
# under a headless weston (Wayland). Exits 77 (skipped) where the machine
# cannot make such a sandbox, and fails there in CI.
source "$(dirname "$0")/install_lib.sh"
skip() { skip_part "$*"; finish_parts; }

command -v bwrap >/dev/null || skip "no bubblewrap"
bwrap --dev-bind / / true 2>/dev/null || skip "bubblewrap cannot make a sandbox here"

# Libraries hidden: bound over by an empty file.
: >"$scratch/empty"
hide=()
while IFS= read -r -d '' f; do
  hide+=(--ro-bind "$scratch/empty" "$f")
done < <(find /usr/lib /usr/lib64 /usr/local/lib -xdev \( -name 'libjpeg.so.62*' -o -name 'libQt6*' -o -name 'libicu*' \) \
           -type f -print0 2>/dev/null)
for d in /usr/lib/*/qt6/plugins /usr/lib/qt6/plugins /usr/lib64/qt6/plugins; do
  [ -d "$d" ] && hide+=(--tmpfs "$d")
done
# The sandbox: the whole system, but for the hidden libraries and plug-ins.
sandbox() { bwrap --dev-bind / / --die-with-parent "${hide[@]}" -- "$@"; }

# The build's own window links the system's Qt: in the sandbox it must not
# start, or the sandbox hides nothing.
if sandbox "$ZEM_BIN" --version >/dev/null 2>&1; then fail "the sandbox does not hide the system's Qt"; fi

cpack -G TGZ --config "$ZEM_BUILD_DIR/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(tail -n 20 "$scratch/cpack.log")"
archive=$(find "$scratch/package" -maxdepth 1 -name 'zem-setup-*.tar.gz')
mkdir "$scratch/unpacked"
tar -xzf "$archive" -C "$scratch/unpacked"
top=$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1)

version=$(sandbox "$top/zem-setup" --version 2>"$scratch/err") || fail "the release's zem-setup --version: $(cat "$scratch/err")"
[ "$version" = "$("$top/zem-setup-cli" --version | sed 's/-cli//')" ] || fail "version: $version"
pass "the unpacked release starts without the system's Qt, ICU and libjpeg ($version)"

game=$(new_game Quellmark)
cp "$ZEM_BUILD_DIR/demo/standin/quel.exe" "$game/quel.exe"
sandbox bash "$top/install-into-game.sh" "$game" >"$scratch/log" 2>&1 || fail "install in the sandbox: $(cat "$scratch/log")"
[ -f "$game/qt.conf" ] && [ -f "$game/zem-setup-runtime/lib/libQt6Core.so.6" ] || fail "the runtime was not installed"
grep -q "zem-setup-runtime/lib/libQt6Core.so.6" "$game/zem-setup.manifest" || fail "the runtime is not in the manifest"
sandbox "$game/zem-setup-cli" --version >/dev/null || fail "zem-setup-cli --version"
sandbox "$game/zem-setup-cli" show >"$scratch/show" 2>&1 || fail "zem-setup-cli show: $(cat "$scratch/show")"
pass "installed into a game folder from the release; zem-setup-cli works there"
for f in translations/qtbase_de.qm lib/libSDL2-2.0.so.0; do
  [ -f "$game/zem-setup-runtime/$f" ] || fail "the release does not carry zem-setup-runtime/$f"
done

# A C library older than the release's (a getconf that says so): a few
# lines that name both versions and what to do instead; nothing installed.
mkdir "$scratch/old-libc"
printf '#!/bin/sh\n[ "$1" = GNU_LIBC_VERSION ] && echo "glibc 2.31"\n' >"$scratch/old-libc/getconf"
chmod +x "$scratch/old-libc/getconf"
old_game=$(new_game OldLibc)
rc=0
PATH=$scratch/old-libc:$PATH sandbox bash "$top/install-into-game.sh" "$old_game" >"$scratch/log" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "install on an old C library: status $rc: $(cat "$scratch/log")"
[ "$(wc -l <"$scratch/log")" -le 3 ] || fail "install on an old C library says too much: $(cat "$scratch/log")"
grep -q "C library is glibc 2.31; this release needs glibc $(cat "$top/zem-setup-runtime/glibc-needed") or newer" "$scratch/log" &&
  grep -q "Building from source" "$scratch/log" || fail "install on an old C library: $(cat "$scratch/log")"
[ ! -e "$old_game/zem-setup" ] || fail "install on an old C library installed the window"
pass "an old C library: $(head -n1 "$scratch/log" | cut -c1-100)..."

# Without the Wayland client libraries: an X11 desktop installs; a Wayland
# one is told what is missing.
no_wayland=()
while IFS= read -r -d '' f; do
  no_wayland+=(--ro-bind "$scratch/empty" "$f")
done < <(find /usr/lib /usr/lib64 -xdev -name 'libwayland-client.so*' -type f -print0 2>/dev/null)
x11_game=$(new_game X11Only)
cp "$ZEM_BUILD_DIR/demo/standin/quel.exe" "$x11_game/quel.exe"
QT_QPA_PLATFORM=xcb bwrap --dev-bind / / --die-with-parent "${hide[@]}" "${no_wayland[@]}" -- \
  bash "$top/install-into-game.sh" "$x11_game" >"$scratch/log" 2>&1 || fail "install on X11 without libwayland-client: $(cat "$scratch/log")"
rc=0
QT_QPA_PLATFORM=wayland bwrap --dev-bind / / --die-with-parent "${hide[@]}" "${no_wayland[@]}" -- \
  bash "$top/install-into-game.sh" "$(new_game WaylandOnly)" >"$scratch/log" 2>&1 || rc=$?
[ "$rc" = 1 ] && grep -q "libwayland-client.so.0" "$scratch/log" || fail "install for Wayland without libwayland-client: status $rc: $(cat "$scratch/log")"
pass "without libwayland-client: installs for X11, refused for Wayland naming it"

export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; cleanup_scratch' EXIT

# The window's process in the sandbox (bubblewrap's child) and whether its
# toolkit and platform plug-in are the installed ones.
window_pid() { pgrep -P "$1" | head -n1; }
# Ends the window (one instance at a time: a second start would only raise
# the first) and its sandbox.
end_window() {
  local pid
  pid=$(window_pid "$1")
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
uses_installed() {
  local maps=/proc/$1/maps
  grep -qF "$game/zem-setup-runtime/lib/libQt6Core.so.6" "$maps" &&
    grep -qF "$game/zem-setup-runtime/plugins/platforms/$2" "$maps"
}

# X11 under Xvfb: the window is mapped when xdotool finds it visible.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
(cd "$game" && DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb exec bwrap --dev-bind / / --die-with-parent "${hide[@]}" -- ./zem-setup) \
  >"$scratch/x11.log" 2>&1 &
bw=$!
pids+=($bw)
mapped=""
for _ in $(seq 300); do
  mapped=$(DISPLAY=":$(head -n1 "$scratch/display")" xdotool search --onlyvisible --class zem-setup 2>/dev/null | head -n1 || true)
  [ -n "$mapped" ] && break
  kill -0 "$bw" 2>/dev/null || break
  sleep 0.1
done
[ -n "$mapped" ] || fail "the window did not map under Xvfb: $(cat "$scratch/x11.log")"
uses_installed "$(window_pid "$bw")" libqxcb.so || fail "the window under X11 does not use the installed Qt and plug-in"
end_window "$bw"
pass "the installed window maps under Xvfb (xcb) in the sandbox"

# Qt's own texts come from the release: in German, the question box of a
# defaults button says "Ja" and "Nein" (read through AT-SPI, as a screen
# reader hears it).
german_box() {
  local bus out
  command -v dbus-daemon >/dev/null && [ -x /usr/libexec/at-spi-bus-launcher ] && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    fail "the German question box needs dbus-daemon, at-spi2-core and python3-pyatspi"
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile) || fail "no D-Bus session bus"
  pids+=("${bus##*$'\n'}")
  export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  sed -i "s/^Language=[^\r]*/Language=German/" "$game/ZEM Setup.ini"
  (cd "$game" && DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
     exec bwrap --dev-bind / / --die-with-parent "${hide[@]}" -- ./zem-setup) >"$scratch/german.log" 2>&1 &
  bw=$!
  pids+=($bw)
  out=$(timeout 90 /usr/bin/python3 - <<'PY'
import sys, time, pyatspi
def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == "zem-setup":
            return a
def buttons(node, out):
    for child in node:
        if child is None:
            continue
        if child.getRoleName() == "push button":
            out.append(child)
        buttons(child, out)
    return out
deadline = time.time() + 60
pressed = False
while time.time() < deadline:
    a = app()
    if a is not None:
        found = [b for w in a if w is not None for b in buttons(w, [])]
        names = [b.name for b in found]
        if "Ja" in names and "Nein" in names:
            print("question box buttons:", names); sys.exit(0)
        if not pressed:
            for b in found:
                if b.name == "Standardwerte":
                    b.queryAction().doAction(0)
                    pressed = True
                    break
    time.sleep(0.5)
print("FAIL buttons seen:", names if a is not None else "no application zem-setup", "pressed:", pressed)
sys.exit(1)
PY
  ) || fail "German question box: $out ($(tail -n 5 "$scratch/german.log"))"
  grep -qF "$game/zem-setup-runtime/translations/qtbase_de.qm" "/proc/$(window_pid "$bw")/maps" ||
    fail "the German texts do not come from the release's qtbase_de.qm"
  end_window "$bw"
  sed -i "s/^Language=[^\r]*/Language=English/" "$game/ZEM Setup.ini"
  unset DBUS_SESSION_BUS_ADDRESS
  pass "in German the release's question box says Ja and Nein ($out)"
}
german_box

# Wayland under a headless weston: the window is mapped when the compositor
# tells its surface that it entered an output (the client's protocol log).
command -v weston >/dev/null || skip "no weston: the Wayland case is left out"
weston --backend=headless-backend.so --socket=zem-release-test --idle-time=0 >"$scratch/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/zem-release-test" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/zem-release-test" ] || skip "weston did not start: $(tail -n 5 "$scratch/weston.log")"
(cd "$game" && WAYLAND_DISPLAY=zem-release-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
   exec bwrap --dev-bind / / --die-with-parent "${hide[@]}" -- ./zem-setup) >"$scratch/wayland.log" 2>&1 &
bw=$!
pids+=($bw)
mapped=""
for _ in $(seq 300); do
  grep -qE 'wl_surface@[0-9]+\.enter\(wl_output@' "$scratch/wayland.log" && mapped=1 && break
  kill -0 "$bw" 2>/dev/null || break
  sleep 0.1
done
[ -n "$mapped" ] || fail "the window did not map under weston: $(grep -v '^\[' "$scratch/wayland.log" | tail -n 20)"
uses_installed "$(window_pid "$bw")" libqwayland-generic.so ||
  fail "the window under Wayland does not use the installed Qt and plug-in"
end_window "$bw"
pass "the installed window maps under weston (wayland) in the sandbox"
