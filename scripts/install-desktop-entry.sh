#!/usr/bin/env bash
# Adds desktop menu entries for one game folder: "Quellmark Setup" (the
# window) and, with --play-entry, "Play Quellmark", which starts the game
# through zem-setup-cli so it gets the same Wine, prefix and working folder as
# from the window:
#   install-desktop-entry.sh GAME [--play-entry] [--icons FOLDER]
# The files written are added to GAME/zem-setup.manifest, so
# install-into-game.sh GAME --uninstall removes them; lines of the manifest
# that name no place the install scripts put a file are reported and dropped.
set -euo pipefail

usage() { echo "usage: install-desktop-entry.sh GAME [--play-entry] [--icons FOLDER]" >&2; exit 2; }
fail() { echo "install-desktop-entry.sh: $*" >&2; exit 1; }

[ $# -ge 1 ] || usage
game_arg=$1
shift
here=$(cd "$(dirname "$0")" && pwd -P)
source "$here/zem-setup-manifest.sh"
play=0
icons=""
while [ $# -gt 0 ]; do
  case $1 in
    --play-entry) play=1 ;;
    --icons) [ $# -ge 2 ] || usage; icons=$2; shift ;;
    *) usage ;;
  esac
  shift
done
# Icons: beside this script in a release archive, in assets/ of the source tree.
if [ -z "$icons" ]; then
  if [ -d "$here/icons" ]; then icons=$here/icons; else icons=$here/../assets/icon; fi
fi
[ -d "$game_arg" ] || fail "no folder $game_arg"
game=$(cd "$game_arg" && pwd -P)
case $game in *$'\n'* | *$'\r'*) fail "a desktop entry cannot name a folder with a line break" ;; esac
[ -x "$game/zem-setup" ] || fail "no zem-setup in $game; install it first"
[ "$play" = 0 ] || [ -x "$game/zem-setup-cli" ] || fail "no zem-setup-cli in $game; install it first"

mkdir -p -- "${XDG_DATA_HOME:-$HOME/.local/share}"
data=$(resolved_dir "${XDG_DATA_HOME:-$HOME/.local/share}")
manifest="$game/zem-setup.manifest"
listed=$(mktemp)
trap 'rm -f -- "$listed"' EXIT
manifest_own_lines "$manifest" install-desktop-entry.sh >"$listed"
record() { printf '%s\t%s\n' "$1" "$2" >>"$listed"; }
# Refuses a place with a link on the way: uninstall would not remove it.
check_place() { own_place "$1" "$2" || fail "$2: a link is on the way there; not installing through it"; }

for size in 16 32 48; do
  icon="$data/icons/hicolor/${size}x${size}/apps/zem-setup.png"
  check_place shared "$icon"
  install -D -m 644 "$icons/zem-setup-$size.png" "$icon"
  record shared "$icon"
done
icon="$data/icons/hicolor/scalable/apps/zem-setup.svg"
check_place shared "$icon"
install -D -m 644 "$icons/zem-setup.svg" "$icon"
record shared "$icon"

# A value of a string key: backslashes doubled.
string_value() { local s=$1; printf '%s' "${s//\\/\\\\}"; }
# One argument of Exec: quoted, with ", `, $ and \ escaped inside the quotes,
# then as a string value (backslashes doubled again), with % doubled because
# a single % starts a field code.
exec_arg() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s="\"$s\""
  s=${s//\\/\\\\}
  printf '%s' "${s//%/%%}"
}

# One set of entries per game folder, named after a hash of its path.
id=$(entry_id "$game")
apps="$data/applications"
mkdir -p "$apps"
where=$(string_value "$game")

# The window's class is its program's name: docks match it to this entry.
entry="$apps/zem-setup-$id.desktop"
check_place entry "$entry"
cat >"$entry.new" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Quellmark Setup
Name[de]=Quellmark-Einstellungen
GenericName=Game settings
GenericName[de]=Spieleinstellungen
Comment=Video, audio, language and content options of Quellmark in $where
Comment[de]=Grafik, Sound, Sprache und Spielinhalte von Quellmark in $where
Keywords=settings;setup;options;Quellmark;
Keywords[de]=Einstellungen;Optionen;Quellmark;
Exec=$(exec_arg "$game/zem-setup")
Path=$where
Icon=zem-setup
Terminal=false
Categories=Game;
StartupWMClass=zem-setup
DESKTOP
mv -f "$entry.new" "$entry"
record entry "$entry"
echo "Menu entry: $entry"

if [ "$play" = 1 ]; then
  entry="$apps/zem-setup-play-$id.desktop"
  check_place entry "$entry"
  cat >"$entry.new" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Play Quellmark
Name[de]=Quellmark spielen
Comment=Starts Quellmark in $where with its saved settings
Comment[de]=Startet Quellmark in $where mit den gespeicherten Einstellungen
Keywords=game;Quellmark;
Exec=$(exec_arg "$game/zem-setup-cli") --desktop --dir $(exec_arg "$game") start
Path=$where
Icon=zem-setup
Terminal=false
Categories=Game;
DESKTOP
  mv -f "$entry.new" "$entry"
  record entry "$entry"
  echo "Menu entry: $entry"
fi

installations="$data/zem-setup/installations"
mkdir -p "$(dirname "$installations")"
{ [ -f "$installations" ] && grep -vxF -- "$game" "$installations" || true; echo "$game"; } >"$installations.new"
mv -f "$installations.new" "$installations"
awk '!seen[$0]++' "$listed" >"$manifest.new"
mv -f "$manifest.new" "$manifest"
