#!/usr/bin/env bash
# Builds the parts without Qt (layer libraries, zem-setup-cli, unit and cli
# tests) with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-sanitize and runs the unit and cli tests there. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset sanitize --timeout 600 --parallel 2 "$@"
