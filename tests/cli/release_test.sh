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
