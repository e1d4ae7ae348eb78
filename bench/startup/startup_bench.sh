#!/usr/bin/env bash
# Start-up cost of the tool against a bare Qt window, side by side in one run
# under Xvfb: time from process start to the main window mapped, and peak
# resident memory. With --callgrind, also the instructions each program runs
# until its window maps (and until one second later, first paint included),
# counted by valgrind: a figure that a loaded machine does not change.
# Where Wine is installed the tool also starts in the places players have it:
# inside a Wine prefix made by wineboot (ZEM_BENCH_PREFIX names a prefix
# to reuse; otherwise one is made under the build folder and kept), the same
# with the game's wineserver running (wineserver -p), and in the libraries of
# Steam, Heroic and Lutris with 1,000 other games each, and Steam with 5,000
# (make_launchers.py).
# --no-places measures only the demo installation.
# Usage: startup_bench.sh [--callgrind] [--no-places] BUILD_DIR [RUNS]
set -euo pipefail
callgrind=0
places=1
while [ $# -gt 0 ]; do
  case "$1" in
    --callgrind) callgrind=1; shift ;;
    --no-places) places=0; shift ;;
    *) break ;;
  esac
done
build=$(cd "${1:?usage: startup_bench.sh [--callgrind] [--no-places] BUILD_DIR [RUNS]}" && pwd)
runs=${2:-15}
src=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
fdfile=$(mktemp)
serverpfx=
cleanup() {
  kill $xpid 2>/dev/null || true
  [ -z "$serverpfx" ] || WINEPREFIX="$serverpfx" wineserver -k 2>/dev/null || true
  rm -rf "$work" "$fdfile"
  [ -z "${pfxinstall:-}" ] || rm -rf "$pfxinstall"
  [ -z "${spfx:-}" ] || rm -rf "$spfx"
}
trap cleanup EXIT
# Another Xvfb starting at the same moment can take the display number, and
# a busy machine's other work may end a server: start one again until it
# answers.
xpid=
start_x() {
  [ -z "$xpid" ] || kill "$xpid" 2>/dev/null || true
  xpid=
  for _ in 1 2 3 4 5; do
    : >"$fdfile"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
    xpid=$!
    for _ in $(seq 1 300); do [ -s "$fdfile" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$fdfile")"
    [ -s "$fdfile" ] && xdpyinfo >/dev/null 2>&1 && return 0
    kill "$xpid" 2>/dev/null || true
    xpid=
  done
  echo "Xvfb did not start" >&2
  exit 1
}
start_x
# map_watch with its arguments; a run that finds no X server is repeated on a
# new one.
watch() {
  local out
  for _ in 1 2 3; do
    if out=$("$build/bench/map_watch" "$@" 2>"$work/watch.err"); then
      echo "$out"
      return 0
    fi
    grep -q 'no X display' "$work/watch.err" || { cat "$work/watch.err" >&2; return 1; }
    start_x
  done
  return 1
}
unset QT_QPA_PLATFORM

# One installation of the tool and the demo game in a folder.
install_into() {
  mkdir -p "$1"
  cp -a "$src/demo/install/." "$1/"
  cp "$src/assets/ZEM Setup.ini" "$1/"
  cp "$build/bin/zem-setup" "$1/"
  # A release's program takes its own Qt from beside it.
  [ ! -d "$build/bin/zem-setup-runtime" ] || cp -a "$build/bin/zem-setup-runtime" "$build/bin/qt.conf" "$1/"
  cp "$build/demo/standin/quel.exe" "$1/quel.exe"
}
install_into "$work"

# Every program runs with a home of its own (no ~/.wine, no launcher unless
# the place has one) and the caches of the real home (fonts, layout scale).
cache=${XDG_CACHE_HOME:-$HOME/.cache}
mkdir -p "$work/home-plain"
run_in() { echo "$(command -v env) HOME=$1 XDG_CACHE_HOME=$cache XDG_CONFIG_HOME= XDG_DATA_HOME= WINEPREFIX="; }
names=(bare text tool)
exes=("$build/bench/bare_window" "$build/bench/bare_window --text" "$work/zem-setup")
homes=("$work/home-plain" "$work/home-plain" "$work/home-plain")
labels=("bare Qt window" "bare + 1 label" "zem-setup demo")
programs=("$(run_in "$work/home-plain") $build/bench/bare_window"
          "$(run_in "$work/home-plain") $build/bench/bare_window --text"
          "$(run_in "$work/home-plain") $work/zem-setup")

if [ "$places" = 1 ] && command -v wineboot >/dev/null && command -v wineserver >/dev/null; then
  # The prefix: made once by wineboot and kept (about 700 MB, 20 s or more).
  pfx=${ZEM_BENCH_PREFIX:-$build/bench/wineprefix}
  if [ ! -f "$pfx/system.reg" ]; then
    echo "making a Wine prefix with wineboot in $pfx" >&2
    WINEPREFIX="$pfx" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1
    WINEPREFIX="$pfx" wineserver -w
  fi
  pfx=$(cd "$pfx" && pwd)
  # A second prefix for the running game: the same files as hard links, its
  # own registry files (the server rewrites them).
  spfx="$pfx.server-$$"
  cp -al "$pfx" "$spfx"
  for f in system.reg user.reg userdef.reg; do rm -f "$spfx/$f"; cp "$pfx/$f" "$spfx/$f"; done
  pfxinstall="$pfx/drive_c/Games/Quellmark-bench-$$"
  install_into "$pfxinstall"
  install_into "$spfx/drive_c/Games/Quellmark"
  WINEPREFIX="$spfx" WINEDEBUG=-all wineserver -p
  serverpfx="$spfx"
  # The server is up once its socket answers.
  for _ in $(seq 1 100); do
    WINEPREFIX="$spfx" WINEDEBUG=-all wine reg query 'HKLM\Software' /v none >/dev/null 2>&1 && break
    sleep 0.1
  done
  names+=(pfx server)
  labels+=("in a prefix" "prefix + server")
  exes+=("$pfxinstall/zem-setup" "$spfx/drive_c/Games/Quellmark/zem-setup")
  homes+=("$work/home-plain" "$work/home-plain")
  programs+=("$(run_in "$work/home-plain") $pfxinstall/zem-setup"
             "$(run_in "$work/home-plain") $spfx/drive_c/Games/Quellmark/zem-setup")
  # Each launcher with 1,000 other games, and Steam with 5,000: the cost of
  # discovery must grow no faster than the records.
  for spec in steam:1000 heroic:1000 lutris:1000 steam:5000; do
    launcher=${spec%%:*} games=${spec##*:}
    n=$launcher; [ "$games" = 1000 ] || n=$launcher$games
    dir=$(python3 "$src/bench/startup/make_launchers.py" "$launcher" "$work/home-$n" Quellmark "$pfx" "$games")
    install_into "$dir"
    names+=("$n")
    if [ "$games" = 1000 ]; then labels+=("$launcher library"); else labels+=("$launcher $games games"); fi
    programs+=("$(run_in "$work/home-$n") $dir/zem-setup")
    exes+=("$dir/zem-setup")
    homes+=("$work/home-$n")
  done
fi

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
count=${#names[@]}
for i in $(seq 0 $((count - 1))); do
  : >"$work/${names[$i]}.txt"
  watch 20000 ${programs[$i]} >/dev/null || true # warm the caches
done
# Round after round, all in turn, so that a change in the machine's load
# falls on all alike; each round in another order, so that none always
# follows the same one (what a killed start leaves running, such as the
# "wine reg" of the running-game row, falls on all alike too).
for _ in $(seq 1 "$runs"); do
  for i in $(shuf -i 0-$((count - 1))); do
    watch 20000 ${programs[$i]} >>"$work/${names[$i]}.txt"
  done
done

col() { cut -d' ' -f"$2" "$work/$1.txt" | median; }
printf 'runs: %d (medians); load average %s before, %s after\n' "$runs" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-17s: %9s %10s %8s   %s\n' "" "ms to map" "KiB peak" "CPU ms" "vs label: time, memory, CPU"
declare -A ms kb cpu
for n in "${names[@]}"; do ms[$n]=$(col "$n" 1); kb[$n]=$(col "$n" 2); cpu[$n]=$(col "$n" 3); done
for i in $(seq 0 $((count - 1))); do
  n=${names[$i]}
  awk -v l="${labels[$i]}" -v a="${ms[$n]}" -v b="${kb[$n]}" -v c="${cpu[$n]}" -v d="${ms[text]}" \
      -v e="${kb[text]}" -v f="${cpu[text]}" 'BEGIN {
    printf "%-17s: %9.1f %10d %8.1f   %5.2fx %5.2fx %5.2fx\n", l, a, b, c, a / d, b / e, c / f }'
done

[ "$callgrind" = 1 ] || exit 0
# Instructions of the program's own process (a child forked during the font
# set-up writes a file of its own), every place, one start each.
instructions() {
  local after=$1 home=$2; shift 2
  rm -f "$work"/cg.*
  watch --term-after "$after" 600000 $(run_in "$home") "$(command -v valgrind)" --tool=callgrind \
    --log-file="$work/cg.log" --callgrind-out-file="$work/cg.%p" "$@" >/dev/null
  local pid
  pid=$(sed -n 's/^==\([0-9]*\)==.*/\1/p' "$work/cg.log" | head -n1)
  sed -n 's/^summary: //p' "$work/cg.$pid"
}
printf 'instructions (callgrind, one start each): to the map, and to the map + 1 s (first paint)\n'
declare -A ir0 ir1
for i in $(seq 0 $((count - 1))); do
  n=${names[$i]}
  ir0[$n]=$(instructions 0 "${homes[$i]}" ${exes[$i]})
  ir1[$n]=$(instructions 1000 "${homes[$i]}" ${exes[$i]})
done
for i in $(seq 0 $((count - 1))); do
  n=${names[$i]}
  awk -v l="${labels[$i]}" -v a="${ir0[$n]}" -v b="${ir1[$n]}" -v c="${ir0[text]}" -v d="${ir1[text]}" 'BEGIN {
    printf "%-17s: %7.1f M %5.2fx   %7.1f M %5.2fx\n", l, a / 1e6, a / c, b / 1e6, b / d }'
done
