# Parts of a shell test that cannot run on this machine (sourced).
# In CI (CI=true), where every package the tests use is installed, a part
# that cannot run fails the test. Elsewhere it is left out, and the test ends
# as skipped (status 77) once everything else has passed, so that the run
# shows it was not all tested.
ZEM_SKIPPED_PARTS=()

# skip_part WHY: leaves a part out, or fails in CI.
skip_part() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $* (CI=true: every package the tests need is installed there, so this must run)" >&2
    exit 1
  fi
  echo "skip - $*"
  ZEM_SKIPPED_PARTS+=("$*")
}

# finish_parts: the test's end; status 77 when a part was left out.
finish_parts() {
  if [ ${#ZEM_SKIPPED_PARTS[@]} -gt 0 ]; then
    echo "skipped, the rest passed: $(printf '%s; ' "${ZEM_SKIPPED_PARTS[@]}")"
    exit 77
  fi
}
