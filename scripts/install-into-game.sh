#!/usr/bin/env bash
# Builds the tool and installs it into a Quellmark installation:
#   bash scripts/install-into-game.sh /path/to/Quellmark [--desktop-entry]
# Puts zem-setup, zem-setup-cli and "ZEM Setup.ini" beside quel.exe (a player's
# interface language and logo choice in an existing INI are kept).
set -euo pipefail
cd "$(dirname "$0")/.."
game=${1:?usage: install-into-game.sh GAME_FOLDER [--desktop-entry]}
game=$(cd "$game" && pwd)
if ! find "$game" -maxdepth 1 -iname quel.exe -type f | grep -q .; then
  echo "No quel.exe in $game: is this the Quellmark folder?" >&2
  exit 1
fi
bash scripts/build.sh
cmake --install build --strip --prefix "$game"
if [ "${2:-}" = "--desktop-entry" ]; then
  bash scripts/install-desktop-entry.sh "$game"
fi
