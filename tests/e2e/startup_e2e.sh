#!/usr/bin/env bash
# Start-up as a user meets it: the missing-INI and missing-game messages, one
# tool per installation however it is started.
source "$(dirname "$0")/lib.sh"
e2e_start_x
title=$(ini_text English Form.Caption)

# 1. No "ZEM Setup.ini": the fixed English message, then the tool ends; nothing written.
dir=$(e2e_install)
rm "$dir/ZEM Setup.ini"
before=$(cd "$dir" && find . -type f -exec md5sum {} + | sort)
"$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
win=$(wait_window "Quellmark ZEM Setup") || fail "missing-INI box did not appear"
[ "$(count_windows "$title")" = 0 ] || fail "main window opened without INI"
press "$win" Return
wait_exit $pid 10 || fail "tool did not end after the missing-INI box"
[ "$E2E_RC" = 0 ] || fail "exit status $E2E_RC"
after=$(cd "$dir" && find . -type f -exec md5sum {} + | sort)
[ "$before" = "$after" ] || fail "files changed"
pass "missing INI"

# 2. No game executable (and the INI present): the INI's message and title.
dir=$(e2e_install)
rm "$dir/quel.exe"
"$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
win=$(wait_window "$title") || fail "missing-game box did not appear"
sleep 0.3
[ "$(count_windows "$title")" = 1 ] || fail "more than the message box is shown"
press "$win" Return
wait_exit $pid 10 || fail "tool did not end after the missing-game box"
pass "missing game executable"

# 3. Letter case on disk does not matter: QUEL.EXE counts as quel.exe.
dir=$(e2e_install)
mv "$dir/quel.exe" "$dir/QUEL.EXE"
"$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
wait_window "$title" >/dev/null || fail "main window did not open with QUEL.EXE"

# 4. A second start of the same installation ends silently; the first stays.
"$dir/zem-setup" & pid2=$!
wait_exit $pid2 10 || fail "second instance did not end"
[ "$E2E_RC" = 0 ] || fail "second instance exit status $E2E_RC"
[ "$(count_windows "$title")" = 1 ] || fail "second window appeared"
kill -0 $pid || fail "first instance ended"
pass "second start silent"

# 5. After kill -9 the next start is not blocked by a stale lock.
kill -9 $pid; wait $pid 2>/dev/null || true
"$dir/zem-setup" & pid=$!; E2E_PIDS+=($pid)
wait_window "$title" >/dev/null || fail "start after kill -9 blocked"
kill $pid; wait $pid 2>/dev/null || true
pass "no stale lock after kill -9"

# 6. Twenty starts at once leave exactly one running tool.
pids=()
for i in $(seq 1 20); do "$dir/zem-setup" & pids+=($!); E2E_PIDS+=($!); done
sleep 1
wait_window "$title" 30 >/dev/null || fail "no window after 20 starts"
sleep 2
running=0
for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && running=$((running + 1)); done
[ "$running" = 1 ] || fail "$running tools running after 20 starts"
[ "$(count_windows "$title")" = 1 ] || fail "more than one window after 20 starts"
pass "twenty starts, one tool"
echo "1 passed, 0 failed"
