#!/usr/bin/env bash
# The manual page and the window program's terminal options.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }
page=$ZEM_SOURCE_DIR/docs/zem-setup-cli.1

# The page formats without a single warning.
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warnings: $warnings"
text=$(groff -man -Tutf8 -rLL=200n -P-cbou "$page" 2>/dev/null)

# It describes every command, setting and option of the program's help.
help=$("$ZEM_CLI" --help)
commands=$(echo "$help" | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z-]\+\).*/\1/p')
[ "$(echo "$commands" | wc -l)" -ge 8 ] || fail "could not read the commands from --help"
for c in $commands; do
  grep -qE "^ {7}$c( |$)" <<<"$text" || fail "the manual page has no entry for the command $c"
done
for s in $("$ZEM_CLI" help set | sed -n '/^Settings and values:/,$p' | grep -oE '\b[a-z]+(-[a-z0-9]+)*\b' |
  grep -xE 'driver|fullscreen|fancy-menu|debug|resolution|gamma|[a-z]+-volume|sound-3d' | sort -u); do
  grep -qw -- "$s" <<<"$text" || fail "the manual page does not name the setting $s"
done
for o in --dir --help --version --json --map --dry-run; do
  grep -q -- "$o" <<<"$text" || fail "the manual page does not name $o"
done
pass "manual page"

# The window program answers on the terminal without any display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$ZEM_BIN" --help) || fail "zem-setup --help failed"
grep -q "^Usage: zem-setup " <<<"$out" || fail "zem-setup --help: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$ZEM_BIN" --version) || fail "zem-setup --version failed"
[ "$out" = "zem-setup $("$ZEM_CLI" --version | sed 's/^zem-setup-cli //')" ] || fail "zem-setup --version: $out"
pass "zem-setup --help and --version without a window"
