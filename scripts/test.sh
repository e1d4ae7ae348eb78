#!/usr/bin/env bash
# Builds and runs every test: unit, ui (offscreen) and e2e (under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --preset default --timeout 600 "$@"
