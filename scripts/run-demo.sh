#!/usr/bin/env bash
# Builds the tool, lays out the demo game installation in build/demo-install
# (kept across runs; --reset starts it afresh) and opens the tool in it.
set -euo pipefail
cd "$(dirname "$0")/.."
reset=0
[ "${1:-}" = "--reset" ] && reset=1

bash scripts/build.sh
work=build/demo-install
if [ "$reset" = 1 ]; then
  rm -rf "$work"
fi
if [ ! -d "$work" ]; then
  mkdir -p "$work"
  cp -a demo/install/. "$work/"
  cp "assets/ZEM Setup.ini" "$work/"
fi
# The programs are refreshed on every run; the installation's files are kept.
# zem-setup-cli beside them, so the README's examples work there as written.
cp build/bin/zem-setup build/bin/zem-setup-cli "$work/"
[ -f "$work/ZEM Setup.ini" ] || cp "assets/ZEM Setup.ini" "$work/"
if [ -f build/demo/standin/quel.exe ]; then
  cp build/demo/standin/quel.exe "$work/quel.exe"
fi
echo "Demo installation: $work"
exec "$work/zem-setup"
