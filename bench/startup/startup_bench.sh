#!/usr/bin/env bash
# Start-up cost of the tool against a bare Qt window, side by side in one run
# under Xvfb: time from process start to the main window mapped, and peak
# resident memory. Usage: startup_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: startup_bench.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-15}
src=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
fdfile=$(mktemp)
trap 'kill $xpid 2>/dev/null || true; rm -rf "$work" "$fdfile"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
xpid=$!
for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$fdfile")"
unset QT_QPA_PLATFORM

cp -a "$src/demo/install/." "$work/"
cp "$src/assets/ZEM Setup.ini" "$work/"
cp "$build/bin/zem-setup" "$work/"
cp "$build/demo/standin/quel.exe" "$work/quel.exe"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
measure() {
  local out=$1; shift
  : >"$out"
  "$build/bench/map_watch" 20000 "$@" >/dev/null || true # warm the caches
  for _ in $(seq 1 "$runs"); do "$build/bench/map_watch" 20000 "$@" >>"$out"; done
}
measure "$work/bare.txt" "$build/bench/bare_window"
measure "$work/text.txt" "$build/bench/bare_window" --text
measure "$work/tool.txt" "$work/zem-setup"

bare_ms=$(cut -d' ' -f1 "$work/bare.txt" | median)
tool_ms=$(cut -d' ' -f1 "$work/tool.txt" | median)
bare_kb=$(cut -d' ' -f2 "$work/bare.txt" | median)
text_ms=$(cut -d' ' -f1 "$work/text.txt" | median)
text_kb=$(cut -d' ' -f2 "$work/text.txt" | median)
tool_kb=$(cut -d' ' -f2 "$work/tool.txt" | median)
printf 'runs: %d (medians)\n' "$runs"
printf 'bare Qt window : %8.1f ms to map  %8d KiB peak\n' "$bare_ms" "$bare_kb"
printf 'bare + 1 label : %8.1f ms to map  %8d KiB peak\n' "$text_ms" "$text_kb"
printf 'zem-setup      : %8.1f ms to map  %8d KiB peak\n' "$tool_ms" "$tool_kb"
awk -v a="$tool_ms" -v b="$bare_ms" -v c="$tool_kb" -v d="$bare_kb" -v e="$text_ms" -v f="$text_kb" 'BEGIN {
  printf "tool / bare    : %8.2fx time        %8.2fx memory\n", a / b, c / d
  printf "tool / label   : %8.2fx time        %8.2fx memory\n", a / e, c / f }'
