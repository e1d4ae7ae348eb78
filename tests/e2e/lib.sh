# Shared helpers of the end-to-end tests (sourced). Each test gets its own X
# server and installation, both removed on exit whatever happened.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/skip_parts.sh"

E2E_PIDS=()
E2E_DIRS=()

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  pkill -9 -f "$E2E_TAG" 2>/dev/null || true
  local d
  for d in "${E2E_DIRS[@]}"; do chmod -R u+w "$d" 2>/dev/null || true; rm -rf "$d"; done
  # Folders made in a $(...) subshell (e2e_install) never reach E2E_DIRS.
  for d in /tmp/"$E2E_TAG"-*; do
    [ -e "$d" ] || continue
    chmod -R u+w "$d" 2>/dev/null || true
    rm -rf "$d"
  done
}
trap e2e_cleanup EXIT

E2E_TAG="zem-e2e-$$-$RANDOM"

# A Wine prefix of the machine ($WINEPREFIX, ~/.wine) would become the
# installations' registry store: the tests get a home of their own.
unset WINEPREFIX
export HOME
HOME=$(mktemp -d "/tmp/$E2E_TAG-home-XXXXXX")
E2E_DIRS+=("$HOME")

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }

# Starts Xvfb on a free display and exports DISPLAY. -noreset: with tests
# running side by side, a server that reset whenever its last client left now
# and then turned away the tool as it connected.
e2e_start_x() {
  local fdfile
  fdfile=$(mktemp)
  E2E_DIRS+=("$fdfile")
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1280x1024x24}" -nolisten tcp -noreset -dpi "${E2E_DPI:-96}" 3>"$fdfile" 2>"${E2E_XVFB_LOG:-/dev/null}" &
  E2E_PIDS+=($!)
  local i
  for i in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$fdfile")"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# A fresh demo installation with the tool, its INI and the stand-in game.
e2e_install() {
  local dir
  dir=$(mktemp -d "/tmp/$E2E_TAG-XXXXXX")
  E2E_DIRS+=("$dir")
  cp -a "$ZEM_SOURCE_DIR/demo/install/." "$dir/"
  cp "$ZEM_BIN" "$dir/zem-setup"
  cp "$ZEM_SOURCE_DIR/assets/ZEM Setup.ini" "$dir/"
  cp "$ZEM_STANDIN" "$dir/quel.exe"
  echo "$dir"
}

# Interface text of the shipped INI: ini_text SECTION KEY
ini_text() {
  awk -v sec="[$1]" -v key="$2" '
    { sub(/\r$/, "") }
    /^\[/ { insec = ($0 == sec); next }
    insec && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$ZEM_SOURCE_DIR/assets/ZEM Setup.ini"
}

# Waits until a window with exactly this title maps; prints its id.
wait_window() {
  local title=$1 timeout=${2:-20} i id
  for i in $(seq 1 $((timeout * 10))); do
    id=$(xdotool search --onlyvisible --name "^$(printf '%s' "$title" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Gives a window the keyboard focus and presses keys: press WIN KEY...
press() {
  local win=$1; shift
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
}

count_windows() {
  xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$" 2>/dev/null | wc -l
}

# Waits for a process started by this shell to end and sets E2E_RC to its
# exit status; fails when it is still running after TIMEOUT seconds. Not to be
# called in $(...): a subshell cannot wait for this shell's children.
wait_exit() {
  local pid=$1 timeout=${2:-20} i
  for i in $(seq 1 $((timeout * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      E2E_RC=0
      wait "$pid" || E2E_RC=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Saves a screenshot of one window (or the root) into the artefacts folder.
screenshot() {
  local win=$1 name=$2
  mkdir -p "$ZEM_ARTIFACTS"
  import -window "$win" "$ZEM_ARTIFACTS/$name.png" 2>/dev/null || true
}

# Prints "width height x y" of a window.
win_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h, x, y}'
}

# Clicks a point of the main window given in design twips of its client area
# (10965 x 8415); the window scales every position by one factor.
click_point() {
  local win=$1 x=$2 y=$3 w h
  read -r w h _ _ < <(win_geometry "$win")
  xdotool mousemove --window "$win" $((x * w / 10965)) $((y * h / 8415)) click 1
  xdotool mousemove 0 0 # no hover highlight in later screenshots
}

# A button: its centre. An option button or check box: its indicator, since
# the text may end well before the control's right edge.
click_button() { click_point "$1" $(($2 + $4 / 2)) $(($3 + $5 / 2)); }
click_option() { click_point "$1" $(($2 + 100)) $(($3 + $4 / 2)); }

# Waits until COUNT windows carry TITLE: wait_count TITLE COUNT [TIMEOUT]
wait_count() {
  local title=$1 want=$2 timeout=${3:-20} i
  for i in $(seq 1 $((timeout * 10))); do
    [ "$(count_windows "$title")" = "$want" ] && return 0
    sleep 0.1
  done
  return 1
}

# Another visible window with TITLE than WIN (a message box of the window).
other_window() {
  xdotool search --onlyvisible --name "^$(printf '%s' "$2" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$" 2>/dev/null |
    grep -v "^$1\$" | head -n1
}

# One value of an installation's INI file: inst_ini FILE SECTION KEY
inst_ini() {
  awk -v sec="[$2]" -v key="$3" '
    { sub(/\r$/, "") }
    /^\[/ { insec = (tolower($0) == tolower(sec)); next }
    insec && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$1"
}

# Polls a shell condition until it holds: wait_for TIMEOUT COMMAND...
wait_for() {
  local timeout=$1 i; shift
  for i in $(seq 1 $((timeout * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# e2e_start_x, then makes sure a client gets through; a server that cannot
# be reached is replaced by a new one.
e2e_start_x_ready() {
  local try
  for try in 1 2 3; do
    e2e_start_x
    xdpyinfo >/dev/null 2>&1 && return 0
    echo "X server on $DISPLAY not reachable (try $try)" >&2
    kill -9 "${E2E_PIDS[${#E2E_PIDS[@]} - 1]}" 2>/dev/null || true
  done
  fail "no reachable X server"
}

# Starts weston on its headless backend with its desktop shell (a panel at
# the top) at SIZE (WxH) and exports WAYLAND_DISPLAY; returns 1 when weston
# cannot run here, so the caller can skip.
e2e_start_weston() {
  local size=$1 i
  command -v weston >/dev/null || return 1
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d "/tmp/$E2E_TAG-xdg-XXXXXX")
  chmod 700 "$XDG_RUNTIME_DIR"
  E2E_DIRS+=("$XDG_RUNTIME_DIR")
  E2E_WESTON_LOG=$XDG_RUNTIME_DIR/weston.log
  weston --backend=headless-backend.so --use-pixman --width="${size%x*}" --height="${size#*x}" \
    --shell=desktop-shell.so --socket=wl-e2e --idle-time=0 --debug --no-config >"$E2E_WESTON_LOG" 2>&1 &
  E2E_PIDS+=($!)
  for i in $(seq 1 50); do
    [ -S "$XDG_RUNTIME_DIR/wl-e2e" ] && break
    sleep 0.1
  done
  [ -S "$XDG_RUNTIME_DIR/wl-e2e" ] || return 1
  export WAYLAND_DISPLAY=wl-e2e
  # The shell's panel is up once its client has bound the compositor's shell.
  for i in $(seq 1 50); do
    grep -q "weston-desktop-shell" "$E2E_WESTON_LOG" && break
    sleep 0.1
  done
  sleep 1
  unset DISPLAY
  return 0
}

# A screenshot of the whole Wayland output into the artefacts folder.
wayland_screenshot() {
  local name=$1 shot
  mkdir -p "$ZEM_ARTIFACTS"
  (cd "$XDG_RUNTIME_DIR" && rm -f wayland-screenshot-*.png && timeout 10 weston-screenshooter >/dev/null 2>&1) || return 1
  shot=$(ls "$XDG_RUNTIME_DIR"/wayland-screenshot-*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] && mv "$shot" "$ZEM_ARTIFACTS/$name.png"
}

# The name of the menu entry install-desktop-entry.sh writes for a folder.
desktop_entry_id() { printf 'zem-setup-%s' "$(printf '%s' "$(cd "$1" && pwd -P)" | md5sum | cut -c1-8)"; }
