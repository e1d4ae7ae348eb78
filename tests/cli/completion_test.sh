#!/usr/bin/env bash
# The bash completion: what it offers for a line, and that the program takes
# every name and value it offers.
source "$(dirname "$0")/install_lib.sh"
source "$ZEM_SOURCE_DIR/scripts/bash-completion/zem-setup-cli"
cli=$ZEM_CLI

game=$(new_game Quellmark)
cp "$ZEM_SOURCE_DIR/assets/ZEM Setup.ini" "$game/"
mkdir -p "$scratch/pick/Folder One" "$scratch/pick/Folder Two" "$scratch/pick/other"
touch "$scratch/pick/Folder file"

# The replies for a line with the cursor at its end, joined by "|".
complete_line() {
  COMP_LINE=$1 COMP_POINT=${#1} COMPREPLY=()
  _zem_setup_cli
  local IFS='|'
  echo "${COMPREPLY[*]}"
}

check() {
  local got
  got=$(complete_line "$1")
  [ "$got" = "$2" ] || fail "'$1': expected '$2', got '$got'"
}

COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
check "zem-setup-cli " "show|set|defaults|language|content|start|maps|wine|steam-shortcut|help"
check "zem-setup-cli s" "show|set|start|steam-shortcut"
check "zem-setup-cli S" "show|set|start|steam-shortcut"
check "zem-setup-cli set gam" "gamma="
check "zem-setup-cli SET Dri" "driver="
check "zem-setup-cli set driver=" "opengl|3dfx"
check "zem-setup-cli set Driver=O" "opengl"
check "zem-setup-cli set sound-3d=a" "a3d|automatic"
check "zem-setup-cli set resolution=12" "1280x960"
check "zem-setup-cli set master-volume=1" "1.0"
check "zem-setup-cli defaults " "video|audio"
check "zem-setup-cli defaults video " ""
check "zem-setup-cli Language " "english|german"
check "zem-setup-cli steam-shortcut " "add|remove"
check "zem-setup-cli content sw" "swearing=on|swearing=off"
check "zem-setup-cli content script=" "on|off"
check "zem-setup-cli show --" "--dir|--help|--version|--json"
check "zem-setup-cli start --d" "--dir|--dry-run"
check "zem-setup-cli help st" "start|steam-shortcut"
check "zem-setup-cli --dir $scratch/pick/Fo" "$scratch/pick/Folder One|$scratch/pick/Folder Two"
check "zem-setup-cli --dir $scratch/pick/Folder\\ O" "$scratch/pick/Folder One"
check "zem-setup-cli --dir=$scratch/pick/o" "$scratch/pick/other"
check "$cli --dir $game start --map harbor" "$("$cli" --dir "$game" maps | grep '^harbor' | paste -sd'|')"
# Where "=" does not break words, the whole word is replaced.
COMP_WORDBREAKS=$' \t\n'
check "zem-setup-cli set driver=3" "driver=3dfx"
pass "offers"

# The names it offers are the ones `show` prints; every value it offers is
# taken by `set`: values are checked before the folder is looked at, so with
# a folder that does not exist a good value ends with status 1, a bad one 2.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
names=$(complete_line "zem-setup-cli set " | tr '|' '\n' | sed 's/=$//')
shown=$("$cli" --dir "$game" show | head -n 12 | sed 's/ = .*//')
[ "$names" = "$shown" ] || fail "setting names differ from show's: $(diff <(echo "$names") <(echo "$shown"))"
count=0
for name in $names; do
  values=$(complete_line "zem-setup-cli set $name=")
  [ -n "$values" ] || fail "no values for $name"
  IFS='|' read -r -a list <<<"$values"
  for v in "${list[@]}"; do
    status=0
    "$cli" --dir "$scratch/none" set "$name=$v" 2>"$scratch/err" || status=$?
    [ "$status" = 1 ] && grep -q "no folder" "$scratch/err" || fail "set $name=$v: $status $(cat "$scratch/err")"
    count=$((count + 1))
  done
done
pass "set takes all $count offered values"
