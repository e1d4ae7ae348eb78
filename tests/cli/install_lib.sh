# Shared by the install tests (sourced): a scratch folder with a game folder
# and the user's data folder, removed on exit.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/skip_parts.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }

scratch=$(mktemp -d /tmp/zem-install-test-XXXXXX)
cleanup_scratch() { chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup_scratch EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/.local/share XDG_CONFIG_HOME=$scratch/home/.config
export XDG_CACHE_HOME=$scratch/home/.cache
unset BASH_COMPLETION_USER_DIR
mkdir -p "$HOME"

# new_game NAME: a copy of the demo installation with a game program; prints its folder.
new_game() {
  local dir="$scratch/Games/$1"
  mkdir -p "$dir"
  cp -a "$ZEM_SOURCE_DIR/demo/install/." "$dir/"
  printf 'MZ stand-in\n' >"$dir/quel.exe"
  echo "$dir"
}

# Every file and folder below a folder with its checksum, "ZEM Setup.ini" left out.
tree_state() {
  (cd "$1" && find . -print0 | sort -z | while IFS= read -r -d '' f; do
    [ "$f" = "./ZEM Setup.ini" ] && continue
    if [ -f "$f" ]; then printf '%s %s\n' "$(md5sum <"$f" | cut -c1-32)" "$f"; else printf 'dir %s\n' "$f"; fi
  done)
}

# Files (not folders) below the user's data folder.
data_files() { find "$XDG_DATA_HOME" -type f 2>/dev/null | sort; }

# desktop-file-validate without a single message.
validate_entry() {
  local out
  out=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate failed on $1: $out"
  [ -z "$out" ] || fail "desktop-file-validate on $1: $out"
}
