# Sourced by install-into-game.sh and install-desktop-entry.sh: which lines
# of GAME/zem-setup.manifest name a file these scripts put there.
#
# A line is KIND<TAB>PATH. The manifest lies in the game folder, so it may
# come from elsewhere (a copied installation, a mod bundle) or be edited; a
# line counts as ours only when its kind and path are one of the places the
# scripts install to for this game folder:
#   game    GAME/zem-setup, GAME/zem-setup-cli, GAME/qt.conf, and files below
#           GAME/zem-setup-runtime (the libraries a release carries)
#   ini     GAME/ZEM Setup.ini
#   shared  the manual page, the completion and the icons, at their places
#           under the user's data folder
#   entry   this game folder's menu entries under the user's data folder
# and when nothing on the way from the game or data folder to the file is a
# link. Callers set $game (resolved, pwd -P) and $data (the data folder).

# The folder the release's libraries and plug-ins go to, beside the programs.
runtime_dir=zem-setup-runtime

# A folder with links resolved when it exists, else as given.
resolved_dir() { if [ -d "$1" ]; then (cd "$1" && pwd -P); else printf '%s\n' "$1"; fi; }

# The id of a game folder's menu entries.
entry_id() { printf '%s' "$1" | md5sum | cut -c1-8; }

# own_place KIND PATH: true when KIND and PATH are one of our places for
# $game; sets own_base (the folder the place hangs from) and own_rest (the
# path below it).
own_place() {
  local kind=$1 path=$2 data_r rel
  data_r=$(resolved_dir "$data")
  own_base="" own_rest=""
  case $kind in
    game)
      case $path in
        "$game/zem-setup" | "$game/zem-setup-cli" | "$game/qt.conf") own_rest=${path#"$game/"} ;;
        "$game/$runtime_dir/"?*)
          rel=${path#"$game/"}
          # No empty, "." or ".." component: the path stays below the folder.
          case "/$rel/" in */../* | */./* | *//*) return 1 ;; esac
          own_rest=$rel
          ;;
        *) return 1 ;;
      esac
      own_base=$game
      ;;
    ini)
      [ "$path" = "$game/ZEM Setup.ini" ] || return 1
      own_base=$game own_rest="ZEM Setup.ini"
      ;;
    shared)
      local completions=${BASH_COMPLETION_USER_DIR:-}
      case $path in
        "$data_r/man/man1/zem-setup-cli.1" | "$data_r/bash-completion/completions/zem-setup-cli" | \
          "$data_r/icons/hicolor/16x16/apps/zem-setup.png" | "$data_r/icons/hicolor/32x32/apps/zem-setup.png" | \
          "$data_r/icons/hicolor/48x48/apps/zem-setup.png" | "$data_r/icons/hicolor/scalable/apps/zem-setup.svg")
          own_base=$data_r own_rest=${path#"$data_r/"}
          ;;
        *)
          # A completion folder of the user's own choosing.
          [ -n "$completions" ] || return 1
          completions=$(resolved_dir "$completions")
          [ "$path" = "$completions/completions/zem-setup-cli" ] || return 1
          own_base=$completions own_rest=completions/zem-setup-cli
          ;;
      esac
      ;;
    entry)
      local id
      id=$(entry_id "$game")
      case $path in
        "$data_r/applications/zem-setup-$id.desktop" | "$data_r/applications/zem-setup-play-$id.desktop")
          own_base=$data_r own_rest=${path#"$data_r/"}
          ;;
        *) return 1 ;;
      esac
      ;;
    *) return 1 ;;
  esac
  # Nothing on the way is a link (the file itself included).
  local at=$own_base part rest=$own_rest
  while [ -n "$rest" ]; do
    part=${rest%%/*}
    if [ "$part" = "$rest" ]; then rest=""; else rest=${rest#*/}; fi
    at=$at/$part
    [ ! -L "$at" ] || return 1
  done
  return 0
}

# manifest_own_lines FILE SCRIPT: prints the lines of FILE that own_place
# proves ours (once each) and warns on standard error about every other one.
manifest_own_lines() {
  local file=$1 script=$2 kind path n=0
  local -A seen=()
  [ -f "$file" ] || return 0
  while IFS=$'\t' read -r kind path || [ -n "$kind$path" ]; do
    n=$((n + 1))
    [ -n "$kind$path" ] || continue
    if own_place "$kind" "$path"; then
      [ -z "${seen["$kind"$'\t'"$path"]:-}" ] || continue
      seen["$kind"$'\t'"$path"]=1
      printf '%s\t%s\n' "$kind" "$path"
    else
      # Control characters shown as "?": the line may come from anyone.
      printf '%s: warning: %s line %d (%s %s) is not a place this installation put a file: left alone\n' \
        "$script" "$file" "$n" "${kind//[[:cntrl:]]/?}" "${path//[[:cntrl:]]/?}" >&2
    fi
  done <"$file"
}
