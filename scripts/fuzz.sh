#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into ./build-fuzz, and runs each for a fixed
# time from its seeds. Fails when any target finds an input that breaks one of
# its properties, crashes, leaks or hangs; the input is kept in
# build-fuzz/findings/.
#   bash scripts/fuzz.sh                      # every target, 20 s each
#   FUZZ_SECONDS=3600 bash scripts/fuzz.sh ini registry
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

seconds="${FUZZ_SECONDS:-20}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ini cfg registry restore wine_hive keyvalues appinfo)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/findings build-fuzz/logs
failed=()
for t in "${targets[@]}"; do
  # Inputs found on earlier runs are kept beside the build and reused.
  work="build-fuzz/corpus/$t"
  mkdir -p "$work"
  log="build-fuzz/logs/$t.log"
  echo "== fuzz_$t: ${seconds} s"
  if build-fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t-" "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
    grep -E "^(Done|stat::number_of_executed_units)" "$log" || true
  else
    tail -n 60 "$log"
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
  exit 1
fi
