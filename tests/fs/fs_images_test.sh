#!/usr/bin/env bash
# The command-line tool on the file systems players keep games on, each made
# by this test in a small image: ext4 (loop device), NTFS through ntfs-3g
# (as mounted by default, with -o permissions, and case-insensitive through
# lowntfs-3g -o ignore_case) and exFAT through exfat-fuse (loop device).
# Every scenario runs on its own copy of the demo installation on the
# mounted image, and the tree it leaves is compared, names, letter case and
# contents, with the tree it should leave.
#
# Needs root (mount), /dev/fuse for the FUSE drivers and a loop device for
# ext4 and exFAT; a row whose facility the machine lacks is skipped, and the
# test then exits 77 (skipped) once the rows that ran have passed. In CI
# (CI=true) such a row fails instead.
set -uo pipefail

CLI=${ZEM_CLI:?set ZEM_CLI to zem-setup-cli}
SRC=${ZEM_SOURCE_DIR:?set ZEM_SOURCE_DIR}
scratch=$(mktemp -d /tmp/zem-fs-test-XXXXXX)
mounted=()
loops=()
cleanup() {
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

failures=0
ran=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok - $*"; }
# In CI (CI=true) the machine has every facility: a row that cannot run fails.
skipped=0
skip() { if [ "${CI:-}" = true ]; then fail "$* (CI=true: this must run)"; else echo "skip - $*"; skipped=$((skipped + 1)); fi; }

# ---- the table: file system x scenario -> expected tree ----
# Expected trees: "base" is the installation as copied; "german" the demo
# pack applied (German texts, a backup of each replaced file, the pack's new
# folder); "script-on" the alternative script in place with the game's own
# kept as ".fix"; "saved" the base with the five saved values in the game's
# Settings.cfg (same names, same letter case).
filesystems=(ext4 ntfs ntfs-permissions ntfs-nocase exfat)
# ZEM_FS_ONLY="exfat ntfs" runs only those rows.
[ -z "${ZEM_FS_ONLY:-}" ] || read -r -a filesystems <<<"$ZEM_FS_ONLY"
table=(
  "switch    german"
  "restore   base"
  "swap      script-on"
  "unswap    base"
  "save      saved"
  "full      base"
  "readonly  base"
)

# ---- trees ----

# Every folder and file below a game folder, as its folder listings spell
# them, with each file's checksum; the listing and the INI are left out.
tree_of() {
  (cd "$1" && find . -mindepth 1 \( -iname filelist.quel -o -iname 'ZEM Setup.ini' \) -prune -o -print0 |
    LC_ALL=C sort -z | while IFS= read -r -d '' f; do
      if [ -f "$f" ]; then printf '%s %s\n' "$(md5sum <"$f" | cut -c1-32)" "$f"; else printf 'dir %s\n' "$f"; fi
    done)
}

lower_sorted() { tr '[:upper:]' '[:lower:]' | LC_ALL=C sort; }

# The expected tree of a scenario, built by hand on a local folder.
expected_tree() {
  local kind=$1 dir=$scratch/expected-$1
  if [ ! -d "$dir" ]; then
    new_game "$dir" >/dev/null
    local d=$dir/queldata p=$dir/quelger
    case $kind in
      german)
        for f in menu dialogs; do cp "$d/Text/$f.txt" "$d/Text/$f.txt.zem"; done
        cp "$p/text/MENU.TXT" "$d/Text/menu.txt"
        cp "$p/text/dialogs.txt" "$d/Text/dialogs.txt"
        cp "$p/text/glossary.txt" "$d/Text/glossary.txt"
        mkdir "$d/Additions" && cp "$p/Additions/quelcin.lst" "$d/Additions/quelcin.lst"
        cp "$d/version.quel" "$d/version.quel.zem" && cp "$p/version.quel" "$d/version.quel" ;;
      script-on)
        cp "$d/gameflow/global77.ape" "$d/gameflow/global77.ape.fix"
        cp "$d/gameflow/global77.ape.quel" "$d/gameflow/global77.ape" ;;
      saved)
        sed -i 's/^set u_gl_gamma .*/set u_gl_gamma "2.5"\r/' "$d/Save/Global/Settings.cfg" ;;
    esac
  fi
  tree_of "$dir"
}

new_game() {
  mkdir -p "$1" && cp -r "$SRC/demo/install/." "$1/" && cp "$SRC/assets/ZEM Setup.ini" "$1/" &&
    printf 'MZ stand-in\n' >"$1/quel.exe"
}

# ---- mounting ----

have_fuse() { [ -c /dev/fuse ] && { : <>/dev/fuse; } 2>/dev/null; }

# mount_fs KIND IMAGE MOUNTPOINT [ro]: makes the file system (unless ro)
# and mounts it; on failure the reason is in $scratch/why. Not to be run in
# a subshell: it records the mount and the loop device for the clean-up.
mount_fs() {
  mount_fs_steps "$@" >"$scratch/why" 2>&1
}
mount_fs_steps() {
  local kind=$1 img=$2 mnt=$3 ro=${4:-} dev
  mkdir -p "$mnt"
  if [ -z "$ro" ]; then
    rm -f "$img" && truncate -s 24M "$img" || return 1
    case $kind in
      ext4) mkfs.ext4 -q -F "$img" >/dev/null 2>&1 || { echo "mkfs.ext4 failed"; return 1; } ;;
      ntfs*) mkntfs -F -q -f "$img" >/dev/null 2>&1 || { echo "mkntfs failed"; return 1; } ;;
      exfat) mkfs.exfat "$img" >/dev/null 2>&1 || { echo "mkfs.exfat failed"; return 1; } ;;
    esac
  fi
  case $kind in
    ext4 | exfat)
      dev=$(losetup -f --show "$img" 2>/dev/null) || { echo "no loop device"; return 1; }
      loops+=("$dev") ;;
  esac
  local opt=${ro:+-o ro}
  case $kind in
    ext4) mount -t ext4 $opt "$dev" "$mnt" 2>&1 || return 1 ;;
    ntfs) ntfs-3g $opt "$img" "$mnt" 2>&1 || return 1 ;;
    ntfs-permissions) ntfs-3g -o permissions${ro:+,ro} "$img" "$mnt" 2>&1 || return 1 ;;
    ntfs-nocase) lowntfs-3g -o ignore_case${ro:+,ro} "$img" "$mnt" 2>&1 || return 1 ;;
    exfat) mount.exfat-fuse $opt "$dev" "$mnt" >/dev/null 2>&1 || { echo "exfat-fuse failed"; return 1; } ;;
  esac
  mounted+=("$mnt")
}

unmount_fs() {
  local mnt=$1 i
  umount "$mnt" || return 1
  for i in "${!mounted[@]}"; do [ "${mounted[$i]}" = "$mnt" ] && unset 'mounted[i]'; done
  for i in "${!loops[@]}"; do losetup -d "${loops[$i]}" 2>/dev/null && unset 'loops[i]'; done
  return 0
}

needs() {
  case $1 in
    ext4) echo loop ;;
    exfat) echo "fuse loop" ;;
    ntfs*) echo fuse ;;
  esac
}

# ---- scenarios ----

# run_scenario NAME GAME: runs the scenario's commands; prints the output of
# the last one. Returns nonzero when a command did not end as it should.
run_scenario() {
  local name=$1 game=$2 out rc
  case $name in
    switch) out=$("$CLI" --dir "$game" language german 2>&1) || { echo "$out"; return 1; } ;;
    restore)
      "$CLI" --dir "$game" language german >/dev/null 2>&1 || return 1
      out=$("$CLI" --dir "$game" language english 2>&1) || { echo "$out"; return 1; }
      [ ! -s "$game/filelist.quel" ] || { echo "listing not emptied"; return 1; } ;;
    swap) out=$("$CLI" --dir "$game" content script=on 2>&1) || { echo "$out"; return 1; } ;;
    unswap)
      "$CLI" --dir "$game" content script=on >/dev/null 2>&1 || return 1
      out=$("$CLI" --dir "$game" content script=off 2>&1) || { echo "$out"; return 1; } ;;
    save)
      # Each save is read back at once through the folder listing's
      # spelling, as a file manager or the game under Wine finds the file.
      local g
      for g in 1.3 0.7 2.0 1.1 2.5; do
        out=$("$CLI" --dir "$game" set gamma=$g 2>&1) || { echo "$out"; return 1; }
        grep -q "^set u_gl_gamma \"$g\"" "$game/queldata/Save/Global/Settings.cfg" ||
          { echo "gamma $g saved, but Save/Global/Settings.cfg holds: $(grep u_gl_gamma "$game/queldata/Save/Global/Settings.cfg")"; return 1; }
      done ;;
    full)
      # A pack file of 60 % of the free space: the pack fits on the disk,
      # a second copy of it does not.
      local avail
      avail=$(df -B1 --output=avail "$game" | tail -n1)
      head -c $((avail * 6 / 10)) /dev/zero >"$game/quelger/text/speech.dat" || return 1
      out=$("$CLI" --dir "$game" language german 2>&1)
      rc=$?
      rm -f "$game/quelger/text/speech.dat"
      [ $rc = 1 ] || { echo "exit $rc: $out"; return 1; }
      grep -q "was not switched" <<<"$out" || { echo "message: $out"; return 1; }
      grep -q '\.zem' <<<"$out" && { echo "names a backup: $out"; return 1; } ;;
    readonly)
      out=$("$CLI" --dir "$game" language german 2>&1)
      rc=$?
      [ $rc = 1 ] || { echo "exit $rc: $out"; return 1; }
      grep -q "was not switched" <<<"$out" || { echo "message: $out"; return 1; }
      grep -q "completely" <<<"$out" && { echo "message: $out"; return 1; } ;;
  esac
  return 0
}

if [ "$(id -u)" != 0 ]; then
  skip "mounting images needs root"
  [ $failures = 0 ] || exit 1
  exit 77
fi

for fs in "${filesystems[@]}"; do
  missing=""
  for need in $(needs "$fs"); do
    case $need in
      fuse) have_fuse || missing="no usable /dev/fuse" ;;
      loop) losetup -f >/dev/null 2>&1 || missing="no free loop device" ;;
    esac
  done
  if [ -n "$missing" ]; then skip "$fs: $missing"; continue; fi
  img=$scratch/$fs.img
  mnt=$scratch/mnt-$fs
  if ! mount_fs "$fs" "$img" "$mnt"; then skip "$fs: cannot mount ($(cat "$scratch/why"))"; continue; fi
  ran=$((ran + 1))

  # Games for every scenario first, so the read-only one has its copy too.
  for row in "${table[@]}"; do
    read -r scenario _ <<<"$row"
    new_game "$mnt/game-$scenario" || fail "$fs: copying the game failed"
  done
  for row in "${table[@]}"; do
    read -r scenario expected <<<"$row"
    game=$mnt/game-$scenario
    if [ "$scenario" = readonly ]; then
      unmount_fs "$mnt" || { fail "$fs: unmount failed"; break; }
      mount_fs "$fs" "$img" "$mnt" ro || { fail "$fs: read-only mount failed ($(cat "$scratch/why"))"; break; }
    fi
    if ! out=$(run_scenario "$scenario" "$game"); then
      fail "$fs $scenario: $out"
      continue
    fi
    # lowntfs-3g with ignore_case lists every name in lower case: there the
    # trees are compared as it shows them.
    fold=cat
    [ "$fs" = ntfs-nocase ] && fold=lower_sorted
    if diff <(tree_of "$game" | $fold) <(expected_tree "$expected" | $fold) >"$scratch/diff"; then
      pass "$fs $scenario -> $expected"
    else
      fail "$fs $scenario: tree is not $expected:"$'\n'"$(cat "$scratch/diff")"
    fi
  done
  unmount_fs "$mnt" || fail "$fs: unmount failed"
done

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
if [ $skipped -gt 0 ]; then
  echo "$skipped file system(s) skipped, $ran tested"
  exit 77
fi
