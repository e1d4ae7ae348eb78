#!/usr/bin/env bash
# Installs ZEM Setup into a Quellmark installation, or removes it again:
#   install-into-game.sh GAME [--desktop-entry] [--play-entry]
#   install-into-game.sh GAME --uninstall [--purge]
#
# Puts zem-setup, zem-setup-cli and "ZEM Setup.ini" beside quel.exe (a
# player's interface language and logo choice in an existing INI are kept),
# the manual page and the bash completion into the user's data folder, and
# with --desktop-entry (--play-entry) the menu entries and icons. Every file
# it puts somewhere is listed in GAME/zem-setup.manifest; --uninstall removes
# exactly those, except "ZEM Setup.ini", which holds the player's choices,
# unless --purge is given.
#
# Run from a release archive it installs the programs beside it; run from the
# source tree it builds first (or uses the build in $ZEM_BUILD_DIR as it is).
set -euo pipefail

usage() {
  echo "usage: install-into-game.sh GAME [--desktop-entry] [--play-entry]" >&2
  echo "       install-into-game.sh GAME --uninstall [--purge]" >&2
  exit 2
}
fail() { echo "install-into-game.sh: $*" >&2; exit 1; }

[ $# -ge 1 ] || usage
game_arg=$1
shift
desktop=0 play=0 uninstall=0 purge=0
for arg in "$@"; do
  case $arg in
    --desktop-entry) desktop=1 ;;
    --play-entry) desktop=1 play=1 ;;
    --uninstall) uninstall=1 ;;
    --purge) purge=1 ;;
    *) usage ;;
  esac
done
[ "$purge" = 0 ] || [ "$uninstall" = 1 ] || usage
[ -d "$game_arg" ] || fail "no folder $game_arg"
game=$(cd "$game_arg" && pwd -P)
case $game in *$'\n'*) fail "a folder name with a line break cannot be listed in the manifest" ;; esac

here=$(cd "$(dirname "$0")" && pwd -P)
data=${XDG_DATA_HOME:-$HOME/.local/share}
manifest="$game/zem-setup.manifest"
# Folders that several game folders share (manual page, completion, icons)
# are released by the last installation that used them.
installations="$data/zem-setup/installations"

# --- uninstall -------------------------------------------------------------
if [ "$uninstall" = 1 ]; then
  [ -f "$manifest" ] || fail "no zem-setup.manifest in $game: nothing was installed there by this script"
  # Other installations count while their manifest is there (a game folder
  # deleted by hand does not hold the shared files forever).
  others=0
  if [ -f "$installations" ]; then
    while IFS= read -r other; do
      if [ "$other" != "$game" ] && [ -f "$other/zem-setup.manifest" ]; then others=$((others + 1)); fi
    done <"$installations"
  fi
  # Lines: KIND<TAB>PATH. game and entry files go; the INI only with --purge;
  # shared files only when no other installation is left.
  while IFS=$'\t' read -r kind path; do
    [ -n "$path" ] || continue
    case $kind in
      ini) [ "$purge" = 1 ] || continue ;;
      shared) [ "$others" = 0 ] || continue ;;
      game | entry) ;;
      *) continue ;;
    esac
    if [ -f "$path" ] || [ -L "$path" ]; then
      rm -f -- "$path"
      echo "Removed: $path"
    fi
  done <"$manifest"
  if [ -f "$installations" ]; then
    while IFS= read -r other; do
      if [ "$other" != "$game" ] && [ -f "$other/zem-setup.manifest" ]; then echo "$other"; fi
    done <"$installations" >"$installations.new"
    if [ -s "$installations.new" ]; then mv -f "$installations.new" "$installations"; else rm -f "$installations.new" "$installations"; fi
  fi
  rm -f -- "$manifest"
  # The window's layout cache goes with the last installation.
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/zem-setup
  if [ "$others" = 0 ] && [ -f "$cache/layout-scale" ]; then
    rm -f -- "$cache/layout-scale"
    rmdir -- "$cache" 2>/dev/null || true
    echo "Removed: $cache/layout-scale"
  fi
  if [ "$purge" = 0 ] && [ -f "$game/ZEM Setup.ini" ]; then
    echo "Kept: $game/ZEM Setup.ini (the player's choices; --purge removes it)"
  fi
  exit 0
fi

# --- install ---------------------------------------------------------------
if ! find "$game" -maxdepth 1 -iname quel.exe -type f | grep -q .; then
  fail "no quel.exe in $game: is this the Quellmark folder?"
fi

# What to install, laid out as in the release archive.
stage=""
cleanup() { [ -z "$stage" ] || rm -rf -- "$stage"; }
trap cleanup EXIT
if [ -x "$here/zem-setup" ] && [ -x "$here/zem-setup-cli" ]; then
  src=$here
else
  root=$(cd "$here/.." && pwd -P)
  [ -f "$root/CMakeLists.txt" ] || fail "neither a release archive nor the source tree around $here"
  if [ -n "${ZEM_BUILD_DIR:-}" ]; then
    build=$ZEM_BUILD_DIR
  else
    (cd "$root" && bash scripts/build.sh)
    build=$root/build
  fi
  stage=$(mktemp -d)
  cmake --install "$build" --strip --prefix "$stage" >/dev/null
  mkdir -p "$stage/icons" "$stage/bash-completion"
  cp "$root"/assets/icon/zem-setup-{16,32,48}.png "$root/assets/icon/zem-setup.svg" "$stage/icons/"
  cp "$root/docs/zem-setup-cli.1" "$stage/"
  cp "$root/scripts/bash-completion/zem-setup-cli" "$stage/bash-completion/"
  src=$stage
fi
for f in zem-setup zem-setup-cli "ZEM Setup.ini" zem-setup-cli.1 bash-completion/zem-setup-cli; do
  [ -e "$src/$f" ] || fail "$src/$f is missing"
done

listed=$(mktemp)
trap 'cleanup; rm -f -- "$listed"' EXIT
[ -f "$manifest" ] && cat -- "$manifest" >"$listed"
record() { printf '%s\t%s\n' "$1" "$2" >>"$listed"; }

# The programs, each replaced in one step (a running copy keeps its file).
for prog in zem-setup zem-setup-cli; do
  install -m 755 "$src/$prog" "$game/.$prog.new"
  mv -f "$game/.$prog.new" "$game/$prog"
  record game "$game/$prog"
  echo "Installed: $game/$prog"
done

# "ZEM Setup.ini": the new texts, with the player's choices of an existing one.
ini="$game/ZEM Setup.ini"
cp "$src/ZEM Setup.ini" "$ini.new"
if [ -f "$ini" ]; then
  for key in Language Random.Clock Random.Image; do
    old=$(grep -a -m1 -E "^${key//./\\.}[ \t]*=" "$ini" | tr -d '\r' || true)
    [ -n "$old" ] || continue
    OLD=$old KEY=$key awk 'BEGIN { key = ENVIRON["KEY"]; done = 0 }
      !done && index($0, key) == 1 && substr($0, length(key) + 1) ~ /^[ \t]*=/ {
        cr = (substr($0, length($0)) == "\r") ? "\r" : ""; print ENVIRON["OLD"] cr; done = 1; next }
      { print }' "$ini.new" >"$ini.merge"
    mv -f "$ini.merge" "$ini.new"
  done
fi
mv -f "$ini.new" "$ini"
record ini "$ini"
echo "Installed: $ini"

# Manual page and completion: where man (via ~/.local/bin on PATH) and
# bash-completion look for a user's own.
man_page="$data/man/man1/zem-setup-cli.1"
completion="${BASH_COMPLETION_USER_DIR:-$data/bash-completion}/completions/zem-setup-cli"
install -D -m 644 "$src/zem-setup-cli.1" "$man_page"
install -D -m 644 "$src/bash-completion/zem-setup-cli" "$completion"
record shared "$man_page"
record shared "$completion"
echo "Installed: $man_page"
echo "Installed: $completion"

mkdir -p "$(dirname "$installations")"
{ [ -f "$installations" ] && grep -vxF -- "$game" "$installations" || true; echo "$game"; } >"$installations.new"
mv -f "$installations.new" "$installations"

awk '!seen[$0]++' "$listed" >"$manifest.new"
mv -f "$manifest.new" "$manifest"

if [ "$desktop" = 1 ]; then
  entry_args=("$game" --icons "$src/icons")
  [ "$play" = 1 ] && entry_args+=(--play-entry)
  bash "$here/install-desktop-entry.sh" "${entry_args[@]}"
fi
echo "Manifest: $manifest"
