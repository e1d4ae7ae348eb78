#!/usr/bin/env bash
# Adds a desktop menu entry that starts the ZEM Setup of one game folder:
#   bash scripts/install-desktop-entry.sh /path/to/Quellmark
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
game=$(cd "${1:?usage: install-desktop-entry.sh GAME_FOLDER}" && pwd)
[ -x "$game/zem-setup" ] || { echo "No zem-setup in $game; install it first." >&2; exit 1; }

data=${XDG_DATA_HOME:-$HOME/.local/share}
for size in 16 32 48; do
  install -D -m 644 "$src/assets/icon/zem-setup-$size.png" "$data/icons/hicolor/${size}x${size}/apps/zem-setup.png"
done
install -D -m 644 "$src/assets/icon/zem-setup.svg" "$data/icons/hicolor/scalable/apps/zem-setup.svg"

# One entry per game folder, named after a hash of its path.
id=$(printf '%s' "$game" | md5sum | cut -c1-8)
entry="$data/applications/zem-setup-$id.desktop"
mkdir -p "$(dirname "$entry")"
# Exec needs its reserved characters escaped; the path is quoted as a whole.
exec_path=$(printf '%s' "$game/zem-setup" | sed 's/[\\"`$]/\\\\&/g')
cat >"$entry" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Quellmark Setup
GenericName=Game settings
Comment=Video, audio, language and content options of Quellmark in $game
Exec="$exec_path"
Path=$game
Icon=zem-setup
Terminal=false
Categories=Game;Settings;
DESKTOP
command -v update-desktop-database >/dev/null && update-desktop-database "$data/applications" 2>/dev/null || true
echo "Menu entry: $entry"
