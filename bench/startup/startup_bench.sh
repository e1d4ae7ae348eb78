#!/usr/bin/env bash
# Start-up cost of the tool against a bare Qt window, side by side in one run
# under Xvfb: time from process start to the main window mapped, and peak
# resident memory. With --callgrind, also the instructions each program runs
# until its window maps (and until one second later, first paint included),
# counted by valgrind: a figure that a loaded machine does not change.
# Usage: startup_bench.sh [--callgrind] BUILD_DIR [RUNS]
set -euo pipefail
callgrind=0
if [ "${1:-}" = --callgrind ]; then callgrind=1; shift; fi
build=$(cd "${1:?usage: startup_bench.sh [--callgrind] BUILD_DIR [RUNS]}" && pwd)
runs=${2:-15}
src=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
fdfile=$(mktemp)
trap 'kill $xpid 2>/dev/null || true; rm -rf "$work" "$fdfile"' EXIT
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

cp -a "$src/demo/install/." "$work/"
cp "$src/assets/ZEM Setup.ini" "$work/"
cp "$build/bin/zem-setup" "$work/"
# A release's program takes its own Qt from beside it.
[ ! -d "$build/bin/zem-setup-runtime" ] || cp -a "$build/bin/zem-setup-runtime" "$build/bin/qt.conf" "$work/"
cp "$build/demo/standin/quel.exe" "$work/quel.exe"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
names=(bare text tool)
programs=("$build/bench/bare_window" "$build/bench/bare_window --text" "$work/zem-setup")
for i in 0 1 2; do
  : >"$work/${names[$i]}.txt"
  watch 20000 ${programs[$i]} >/dev/null || true # warm the caches
done
# Round after round, the three in turn, so that a change in the machine's
# load falls on all three alike.
for _ in $(seq 1 "$runs"); do
  for i in 0 1 2; do watch 20000 ${programs[$i]} >>"$work/${names[$i]}.txt"; done
done

col() { cut -d' ' -f"$2" "$work/$1.txt" | median; }
printf 'runs: %d (medians); load average %s before, %s after\n' "$runs" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-15s: %8s %10s %8s\n' "" "ms to map" "KiB peak" "CPU ms"
for i in 0 1 2; do
  n=${names[$i]}
  eval "${n}_ms=$(col "$n" 1) ${n}_kb=$(col "$n" 2) ${n}_cpu=$(col "$n" 3)"
  label=$(echo "bare Qt window|bare + 1 label|zem-setup" | cut -d'|' -f$((i + 1)))
  eval "printf '%-15s: %9.1f %10d %8.1f\n' \"\$label\" \$${n}_ms \$${n}_kb \$${n}_cpu"
done
awk -v a="$tool_ms" -v b="$bare_ms" -v c="$tool_kb" -v d="$bare_kb" -v e="$text_ms" -v f="$text_kb" \
    -v g="$tool_cpu" -v h="$bare_cpu" -v k="$text_cpu" 'BEGIN {
  printf "tool / bare    : %8.2fx time  %8.2fx memory  %6.2fx CPU\n", a / b, c / d, g / h
  printf "tool / label   : %8.2fx time  %8.2fx memory  %6.2fx CPU\n", a / e, c / f, g / k }'

[ "$callgrind" = 1 ] || exit 0
# Instructions of the program's own process (a child forked during the font
# set-up writes a file of its own).
count() {
  local after=$1; shift
  rm -f "$work"/cg.*
  watch --term-after "$after" 600000 "$(command -v valgrind)" --tool=callgrind \
    --log-file="$work/cg.log" --callgrind-out-file="$work/cg.%p" "$@" >/dev/null
  local pid
  pid=$(sed -n 's/^==\([0-9]*\)==.*/\1/p' "$work/cg.log" | head -n1)
  sed -n 's/^summary: //p' "$work/cg.$pid"
}
printf 'instructions (callgrind, one start each)\n'
for after in 0 1000; do
  for i in 0 1 2; do eval "ir_${names[$i]}=$(count "$after" ${programs[$i]})"; done
  label=$([ "$after" = 0 ] && echo "to map         " || echo "map + 1 s paint")
  awk -v l="$label" -v a="$ir_bare" -v b="$ir_text" -v c="$ir_tool" 'BEGIN {
    printf "%s: bare %6.1f M  label %6.1f M  tool %6.1f M  tool/label %5.2fx\n", l, a / 1e6, b / 1e6, c / 1e6, c / b }'
done
