#!/usr/bin/env bash
# Installs ZEM Setup into a Quellmark installation, or removes it again:
#   install-into-game.sh GAME [--desktop-entry] [--play-entry] [--steam-shortcut]
#   install-into-game.sh GAME --uninstall [--purge]
#
# Puts zem-setup, zem-setup-cli and "ZEM Setup.ini" beside quel.exe (a
# player's interface language and logo choice in an existing INI are kept),
# with a release's own libraries (qt.conf and the folder zem-setup-runtime),
# the manual page and the bash completion into the user's data folder, and
# with --desktop-entry (--play-entry) the menu entries and icons, with
# --steam-shortcut the icons and "Quellmark Setup" as a non-Steam game of the
# Steam account logged in (zem-setup-cli steam-shortcut add). Every file
# it puts somewhere is listed in GAME/zem-setup.manifest; --uninstall removes
# those of them that are at a place this script installs to (any other line
# is reported and left alone), except "ZEM Setup.ini", which holds the
# player's choices, unless --purge is given.
#
# Run from a release archive it installs the programs beside it, after
# checking that they find every library they need on this system; run from
# the source tree it builds first (or uses the build in $ZEM_BUILD_DIR as it
# is).
set -euo pipefail

usage() {
  echo "usage: install-into-game.sh GAME [--desktop-entry] [--play-entry] [--steam-shortcut]" >&2
  echo "       install-into-game.sh GAME --uninstall [--purge]" >&2
  exit 2
}
fail() { echo "install-into-game.sh: $*" >&2; exit 1; }

[ $# -ge 1 ] || usage
game_arg=$1
shift
desktop=0 play=0 steam=0 uninstall=0 purge=0
for arg in "$@"; do
  case $arg in
    --desktop-entry) desktop=1 ;;
    --steam-shortcut) steam=1 ;;
    --play-entry) desktop=1 play=1 ;;
    --uninstall) uninstall=1 ;;
    --purge) purge=1 ;;
    *) usage ;;
  esac
done
[ "$purge" = 0 ] || [ "$uninstall" = 1 ] || usage
[ "$steam" = 0 ] || [ "$uninstall" = 0 ] || usage
[ -d "$game_arg" ] || fail "no folder $game_arg"
game=$(cd "$game_arg" && pwd -P)
case $game in *$'\n'*) fail "a folder name with a line break cannot be listed in the manifest" ;; esac

here=$(cd "$(dirname "$0")" && pwd -P)
source "$here/zem-setup-manifest.sh"
# The data folder with links resolved, so that the manifest names each file
# by the path uninstall checks.
[ "$uninstall" = 1 ] || mkdir -p -- "${XDG_DATA_HOME:-$HOME/.local/share}"
data=$(resolved_dir "${XDG_DATA_HOME:-$HOME/.local/share}")
manifest="$game/zem-setup.manifest"
# Folders that several game folders share (manual page, completion, icons)
# are released by the last installation that used them.
installations="$data/zem-setup/installations"

# Folders of the runtime left empty (never through a link: find does not
# follow one given as its start).
remove_empty_runtime_folders() {
  [ -d "$game/$runtime_dir" ] && [ ! -L "$game/$runtime_dir" ] || return 0
  find "$game/$runtime_dir" -depth -type d -empty -delete 2>/dev/null || true
}

# --- uninstall -------------------------------------------------------------
if [ "$uninstall" = 1 ]; then
  [ -f "$manifest" ] || fail "no zem-setup.manifest in $game: nothing was installed there by this script"
  # Steam's entry for this folder would start a program that is gone.
  if [ -x "$game/zem-setup-cli" ] && [ ! -L "$game/zem-setup-cli" ] &&
    "$game/zem-setup-cli" --dir "$game" steam-shortcut 2>/dev/null | grep -q '= added'; then
    "$game/zem-setup-cli" --dir "$game" steam-shortcut remove ||
      echo "install-into-game.sh: Steam's entry \"Quellmark Setup\" stays; remove it in Steam (Manage > Remove non-Steam game from your library)" >&2
  fi
  # Other installations count while their manifest is there (a game folder
  # deleted by hand does not hold the shared files forever).
  others=0
  if [ -f "$installations" ]; then
    while IFS= read -r other; do
      if [ "$other" != "$game" ] && [ -f "$other/zem-setup.manifest" ]; then others=$((others + 1)); fi
    done <"$installations"
  fi
  # Only lines that name one of our places count (the manifest may come from
  # elsewhere); game and entry files go, the INI only with --purge, shared
  # files only when no other installation is left.
  while IFS=$'\t' read -r kind path; do
    case $kind in
      ini) [ "$purge" = 1 ] || continue ;;
      shared) [ "$others" = 0 ] || continue ;;
    esac
    if [ -f "$path" ] && [ ! -L "$path" ]; then
      rm -f -- "$path"
      echo "Removed: $path"
    fi
  done < <(manifest_own_lines "$manifest" install-into-game.sh)
  remove_empty_runtime_folders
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

# A C library older than the release's cannot be helped by packages: say
# so plainly, before anything else is looked at.
if [ -f "$src/$runtime_dir/glibc-needed" ]; then
  needed=$(head -n1 "$src/$runtime_dir/glibc-needed")
  have=$(getconf GNU_LIBC_VERSION 2>/dev/null | awk '{ print $2 }' || true)
  if [ -n "$needed" ] && [ -n "$have" ] &&
    [ "$(printf '%s\n%s\n' "$have" "$needed" | sort -V | head -n1)" != "$needed" ]; then
    fail "this system's C library is glibc $have; this release needs glibc $needed or newer (Debian 12, Ubuntu 22.04, Fedora 36 and newer). Nothing was installed.
Instead, build ZEM Setup from its source on this system: see \"Building from source\" in README.md."
  fi
fi

# The programs must find every library they need here: those a release
# carries beside them (found through their run paths) and the system's.
# ldd follows each object's needs all the way down. Of the platform
# plug-ins only those of the window system the window will use count (a
# system with X11 alone needs no Wayland libraries); SDL2, loaded for
# gamepads when it can be, is only warned about.
if command -v ldd >/dev/null; then
  platform=${QT_QPA_PLATFORM:-}
  if [ -z "$platform" ]; then
    if [ "${XDG_SESSION_TYPE:-}" = wayland ] || { [ -n "${WAYLAND_DISPLAY:-}" ] && [ -z "${DISPLAY:-}" ]; }; then
      platform=wayland
    else
      platform=xcb
    fi
  fi
  checked=("$src/zem-setup" "$src/zem-setup-cli")
  optional=()
  if [ -d "$src/$runtime_dir/plugins" ]; then
    case ${platform%%;*} in
      wayland*) plugin_dirs=(platforms/libqwayland- wayland-) ;;
      *) plugin_dirs=(platforms/libqxcb xcbglintegrations) ;;
    esac
    while IFS= read -r -d '' f; do
      rel=${f#"$src/$runtime_dir/plugins/"}
      for p in "${plugin_dirs[@]}" platforminputcontexts; do
        case $rel in "$p"*) checked+=("$f"); break ;; esac
      done
    done < <(find "$src/$runtime_dir/plugins" -type f -name '*.so' -print0)
  fi
  [ -f "$src/$runtime_dir/lib/libSDL2-2.0.so.0" ] && optional+=("$src/$runtime_dir/lib/libSDL2-2.0.so.0")
  # What ldd misses of one object: libraries not there at all, or too old
  # ("version `GLIBCXX_3.4.30' not found (required by ...)"), or not
  # loadable ("error while loading shared libraries: X: file too short").
  unresolved() {
    { ldd "$1" 2>&1 || true; } | awk '$2 == "=>" && $3 == "not" { print $1 }
          /error while loading shared libraries: / { l = $0; sub(/.*shared libraries: /, "", l); sub(/: .*/, "", l)
            n = split(l, p, "/"); print p[n] }
          /version `.*'"'"' not found/ { v = $0; sub(/.*version `/, "", v); sub(/'"'"'.*/, "", v)
            l = $0; sub(/: version.*/, "", l); sub(/.*: /, "", l); n = split(l, p, "/"); print p[n] "(" v ")" }' |
      sort -u | tr '\n' ' '
  }
  missing=""
  for f in "${checked[@]}"; do
    m=$(unresolved "$f")
    [ -z "$m" ] || missing+="  ${f#"$src/"} needs: ${m% }"$'\n'
  done
  [ -z "$missing" ] || fail "the programs cannot start on this system, libraries are missing (nothing was installed):
${missing%$'\n'}
Install the system's packages that hold them, then run this again."
  for f in "${optional[@]}"; do
    m=$(unresolved "$f")
    [ -z "$m" ] || echo "install-into-game.sh: note: gamepads will not work in the window, ${f##*/} needs: ${m% }" >&2
  done
else
  echo "install-into-game.sh: warning: no ldd here; not checking that the programs find their libraries" >&2
fi

# What an earlier install put here (other lines are reported and dropped).
old_own=$(manifest_own_lines "$manifest" install-into-game.sh)
listed=$(mktemp)
trap 'cleanup; rm -f -- "$listed"' EXIT
record() { printf '%s\t%s\n' "$1" "$2" >>"$listed"; }
# A file is put in place by renaming a copy over it (a running program keeps
# its file), never through a link.
put() {
  local from=$1 kind=$2 to=$3 mode=$4
  own_place "$kind" "$to" || fail "$to: a link is on the way there; not installing through it"
  mkdir -p -- "$(dirname "$to")"
  install -m "$mode" -- "$from" "$to.zem-new"
  mv -f -- "$to.zem-new" "$to"
  record "$kind" "$to"
}

# The programs, and a release's libraries and plug-ins with the qt.conf that
# points the window at them.
for prog in zem-setup zem-setup-cli; do
  put "$src/$prog" game "$game/$prog" 755
  echo "Installed: $game/$prog"
done
if [ -f "$src/qt.conf" ]; then
  put "$src/qt.conf" game "$game/qt.conf" 644
  echo "Installed: $game/qt.conf"
fi
if [ -d "$src/$runtime_dir" ]; then
  n=0
  while IFS= read -r -d '' f; do
    rel=${f#"$src/"}
    put "$f" game "$game/$rel" "$([ -x "$f" ] && echo 755 || echo 644)"
    n=$((n + 1))
  done < <(find "$src/$runtime_dir" -type f -print0 | sort -z)
  echo "Installed: $game/$runtime_dir ($n libraries and plug-ins)"
fi
# Files of an earlier install beside the programs that this one did not
# bring (a library of an older release, the runtime of a release when the
# programs now come from a build) go.
while IFS=$'\t' read -r kind path; do
  [ "$kind" = game ] || continue
  grep -qxF -- "$kind"$'\t'"$path" "$listed" && continue
  if [ -f "$path" ] && [ ! -L "$path" ]; then rm -f -- "$path" && echo "Removed: $path"; fi
done <<<"$old_own"
remove_empty_runtime_folders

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
if [ -n "${BASH_COMPLETION_USER_DIR:-}" ]; then
  mkdir -p -- "$BASH_COMPLETION_USER_DIR"
  completion="$(resolved_dir "$BASH_COMPLETION_USER_DIR")/completions/zem-setup-cli"
else
  completion="$data/bash-completion/completions/zem-setup-cli"
fi
put "$src/zem-setup-cli.1" shared "$man_page" 644
put "$src/bash-completion/zem-setup-cli" shared "$completion" 644
echo "Installed: $man_page"
echo "Installed: $completion"

mkdir -p "$(dirname "$installations")"
{ [ -f "$installations" ] && grep -vxF -- "$game" "$installations" || true; echo "$game"; } >"$installations.new"
mv -f "$installations.new" "$installations"

# Steam shows the icon of the entry steam-shortcut writes from the user's
# icon folder, where the menu entries find it too.
if [ "$steam" = 1 ]; then
  for size in 16 32 48; do
    put "$src/icons/zem-setup-$size.png" shared "$data/icons/hicolor/${size}x${size}/apps/zem-setup.png" 644
  done
  put "$src/icons/zem-setup.svg" shared "$data/icons/hicolor/scalable/apps/zem-setup.svg" 644
fi

# A fresh manifest: what this install put here, and the menu entries and
# icons of an earlier one that are still there.
while IFS=$'\t' read -r kind path; do
  case $kind in entry | shared) [ -f "$path" ] && record "$kind" "$path" ;; esac
done <<<"$old_own"
awk '!seen[$0]++' "$listed" >"$manifest.new"
mv -f "$manifest.new" "$manifest"

if [ "$desktop" = 1 ]; then
  entry_args=("$game" --icons "$src/icons")
  [ "$play" = 1 ] && entry_args+=(--play-entry)
  bash "$here/install-desktop-entry.sh" "${entry_args[@]}"
fi
echo "Manifest: $manifest"
# Last, so that a refusal (Steam is running) leaves a finished install.
if [ "$steam" = 1 ]; then
  "$game/zem-setup-cli" --dir "$game" steam-shortcut add ||
    fail "ZEM Setup is installed, but not added to Steam (see above); run this again, or: $game/zem-setup-cli steam-shortcut add"
fi
