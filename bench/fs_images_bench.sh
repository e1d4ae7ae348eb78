#!/usr/bin/env bash
# bench_language_switch on file systems made in image files: ext4 (loop
# device), NTFS (ntfs-3g) and exFAT (exfat-fuse, loop device), each image in
# /tmp and mounted by this script (needs root, /dev/fuse, loop devices).
#
# Usage: bench/fs_images_bench.sh BUILD_DIR [files] [rounds] [file systems...]
#        (default 2000 files, 3 rounds, ext4 ntfs exfat)
set -euo pipefail
build=${1:?build folder}
files=${2:-2000}
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(ext4 ntfs exfat)
bench=$build/bench/bench_language_switch
[ -x "$bench" ] || { echo "no $bench" >&2; exit 1; }

scratch=$(mktemp -d /tmp/zem-fs-bench-XXXXXX)
mnt=$scratch/mnt
mkdir -p "$mnt"
dev=""
cleanup() {
  umount "$mnt" 2>/dev/null || true
  [ -z "$dev" ] || losetup -d "$dev" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# About 10 KB a file, the pack and the data folder for both sizes, rsync's
# copies beside them, room to spare, and four times that for exFAT's default
# 32 KB clusters on volumes of this size (the image file is sparse).
size_mb=$((files * 10 * 3 * 4 / 1000 * 4 + 512))
for kind in "${kinds[@]}"; do
  img=$scratch/$kind.img
  truncate -s "${size_mb}M" "$img"
  case $kind in
    ext4) mkfs.ext4 -q -F "$img"; dev=$(losetup -f --show "$img"); mount "$dev" "$mnt" ;;
    ntfs) mkntfs -F -q -f "$img" >/dev/null 2>&1; ntfs-3g "$img" "$mnt" ;;
    exfat) mkfs.exfat "$img" >/dev/null; dev=$(losetup -f --show "$img"); mount.exfat-fuse "$dev" "$mnt" >/dev/null ;;
    *) echo "unknown file system $kind" >&2; exit 2 ;;
  esac
  echo "== $kind ($(findmnt -no FSTYPE,OPTIONS "$mnt")), load: $(cut -d' ' -f1-3 /proc/loadavg)"
  TMPDIR=$mnt "$bench" "$files" "$rounds"
  echo "   load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  umount "$mnt"
  [ -z "$dev" ] || { losetup -d "$dev"; dev=""; }
  rm -f "$img"
done
