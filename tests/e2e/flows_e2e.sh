#!/usr/bin/env bash
# What a user does with the main window, driven by mouse and keyboard from
# outside: the interface language, the game language's Set and its undo, OK,
# and Start. Every scenario runs as a process of its own with its own X
# server, installation and registry, within a time limit, and leaves nothing
# behind however it ends.
source "$(dirname "$0")/lib.sh"

# Design positions (left, top, width, height in twips, from the window's
# client area) of the controls the scenarios use.
OPT_GUI_ENGLISH="2205 6525 195"   # optGUILanguage(0): left top height
OPT_GUI_GERMAN="2205 6795 195"    # optGUILanguage(1)
OPT_GAME_ENGLISH="8280 765 195"   # optLanguage(0)
OPT_GAME_GERMAN="8280 1035 195"   # optLanguage(1)
OPT_WINDOWED="3330 1530 285"      # optZEM_Fullscreen(1)
CHK_NO_SWEARING="8280 2565 240"   # chkZEM_Addision(1)
CHK_DEBUG="8280 3915 240"         # chkZEM_Other(0)
BTN_SET="9810 1485 735 375"
BTN_START="9225 6120 1590 375"
BTN_OK="9225 7380 1590 375"
BTN_CANCEL="9225 7875 1590 375"
LOGO_RIGHT=1890                   # screenshots are compared right of the random logo

DEMO="$ZEM_SOURCE_DIR/demo/install"
TITLE=$(ini_text English Form.Caption)

start_tool() {
  "$dir/zem-setup" 2>>"$work/tool.log" & pid=$!; E2E_PIDS+=($pid)
  win=$(wait_window "$TITLE") || { x_report; fail "main window did not map"; }
}

# What the X server and the tool said, for a failure to show a window.
x_report() {
  {
    echo "DISPLAY=$DISPLAY; server answers: $(xdpyinfo >/dev/null 2>&1 && echo yes || echo no)"
    ls -la /tmp/.X11-unix/ 2>&1
    sed 's/^/Xvfb: /' "$work/xvfb.log"
    sed 's/^/tool: /' "$work/tool.log"
  } >&2
}

# Waits for the message box over the main window, keeps its picture, checks
# it is the only extra window and answers it with Return.
answer_box() {
  local name=$1 box
  wait_count "$TITLE" 2 20 || fail "$name: no message box"
  box=$(other_window "$win" "$TITLE")
  keep_shot "$box" "$name" || fail "no picture of the box"
  press "$box" Return
  wait_count "$TITLE" 1 10 || fail "$name: box did not close on Return"
  kill -0 "$pid" 2>/dev/null || fail "$name: the tool ended"
}

cancel_tool() {
  click_button "$win" $BTN_CANCEL
  wait_exit "$pid" 10 || fail "Cancel did not end the tool"
  [ "$E2E_RC" = 0 ] || fail "exit status $E2E_RC"
}

# Takes pictures of a window until two in a row agree, so that a picture is
# never of a window half painted: stable_shot WIN FILE [CROP]
stable_shot() {
  local win=$1 out=$2 crop=${3:-} i
  for i in $(seq 1 50); do
    import -window "$win" ${crop:+-crop "$crop" +repage} "$out.next.png" 2>/dev/null || true
    if [ -s "$out.next.png" ] && [ -s "$out" ] &&
      [ "$(compare -metric AE "$out" "$out.next.png" null: 2>&1)" = 0 ]; then
      rm -f "$out.next.png"
      return 0
    fi
    mv -f "$out.next.png" "$out" 2>/dev/null || true
    sleep 0.2
  done
  echo "window $win never stopped changing" >&2
  return 1
}

# The window right of the logo column (the logo is chosen at random) as a
# picture in the scenario's folder.
crop_shot() {
  local w h x0
  read -r w h _ _ < <(win_geometry "$win")
  x0=$((LOGO_RIGHT * w / 10965))
  rm -f "$work/$1.png"
  stable_shot "$win" "$work/$1.png" "$((w - x0))x$h+$x0+0" || fail "no picture of the window"
}
pixels_differ() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | awk '{print int($1)}'; }
# A few pixels may differ through the keyboard focus; another language
# changes thousands.
same_picture() { [ "$(pixels_differ "$1" "$2")" -lt 500 ]; }
other_picture() { [ "$(pixels_differ "$1" "$2")" -gt 5000 ]; }
# Retakes picture NAME until TEST (same_picture, other_picture) holds against
# REF: the window may repaint a moment after the event that changed it.
wait_picture() {
  local test=$1 ref=$2 name=$3 i
  for i in $(seq 1 20); do
    crop_shot "$name"
    "$test" "$ref" "$name" && return 0
    sleep 0.3
  done
  return 1
}
# The artefact: the whole window, once it is painted.
keep_shot() {
  mkdir -p "$ZEM_ARTIFACTS"
  rm -f "$ZEM_ARTIFACTS/$2.png"
  stable_shot "$1" "$ZEM_ARTIFACTS/$2.png"
}

# md5 of every file of the installation except those named.
snapshot_except() {
  (cd "$dir" && find . -type f ! -name quel-standin.log ! -name .zem-setup.lock -print0 | sort -z | xargs -0 md5sum) |
    grep -v -F -e "$(printf '%s\n' "$@")" || true
}

gui_language() { inst_ini "$dir/ZEM Setup.ini" GUI_Language Language; }
gui_language_is() { [ "$(gui_language)" = "$1" ]; }

# 1. The interface language: German re-texts the open window at once, is
#    stored, and the next start opens in German; English brings all back.
scenario_interface_language() {
  dir=$(e2e_install)
  local ini_before others
  ini_before=$(cat "$dir/ZEM Setup.ini")
  others=$(snapshot_except "./ZEM Setup.ini")
  start_tool
  keep_shot "$win" main-en || fail "no picture of the window"
  crop_shot en

  click_option "$win" $OPT_GUI_GERMAN
  wait_for 10 gui_language_is German || fail "German not stored: Language=$(gui_language)"
  wait_picture other_picture en de-live || fail "window not re-texted ($(pixels_differ en de-live) pixels differ)"
  [ "$(count_windows "$(ini_text German Form.Caption)")" = 1 ] || fail "German title"
  # Only the language line of the INI changed, and nothing else on disk.
  [ "$(cat "$dir/ZEM Setup.ini")" = "${ini_before/Language=English/Language=German}" ] ||
    fail "INI changed beyond the language: $(diff <(echo "$ini_before") "$dir/ZEM Setup.ini" | head)"
  [ "$others" = "$(snapshot_except "./ZEM Setup.ini")" ] || fail "switch wrote other files"
  cancel_tool
  [ "$(gui_language)" = German ] || fail "German lost at Cancel"
  pass "German re-texts the open window and is stored"

  start_tool
  keep_shot "$win" main-de || fail "no picture of the window"
  wait_picture same_picture de-live de-start || fail "next start not German ($(pixels_differ de-live de-start) pixels differ)"
  click_option "$win" $OPT_GUI_ENGLISH
  wait_for 10 gui_language_is English || fail "English not stored"
  wait_picture same_picture en en-live || fail "English not restored ($(pixels_differ en en-live) pixels differ)"
  cancel_tool
  [ "$(cat "$dir/ZEM Setup.ini")" = "$ini_before" ] || fail "INI differs after the way back"
  pass "next start opens in German; English restores the window"
}

# Prints the data-folder file of a pack file, whatever the letter case on disk.
data_file_of() {
  find "$dir/queldata" -ipath "$dir/queldata/$1" -type f
}

# 2. The game language: Set with German applies the pack with backups and a
#    listing; Set with English gives back the data folder as it was.
scenario_game_language() {
  dir=$(e2e_install)
  local pack_files=() rel target
  mapfile -t pack_files < <(cd "$dir/quelger" && find . -type f | sed 's|^\./||' | sort)
  [ "${#pack_files[@]}" -gt 0 ] || fail "demo has no German pack"
  start_tool

  click_option "$win" $OPT_GAME_GERMAN
  click_button "$win" $BTN_SET
  answer_box set-german-message
  [ "$(inst_ini "$dir/queldata/version.quel" Version Language)" = German ] || fail "version record not German"
  for rel in "${pack_files[@]}"; do
    target=$(data_file_of "$rel")
    [ "$(printf '%s\n' "$target" | grep -c .)" = 1 ] || fail "$rel: data file '$target'"
    cmp -s "$dir/quelger/$rel" "$target" || fail "$rel not applied"
    local orig
    orig=$(cd "$DEMO/queldata" && find . -ipath "./$rel" -type f)
    if [ -n "$orig" ]; then
      cmp -s "$DEMO/queldata/$orig" "$target.zem" || fail "$rel: backup is not the former file"
    else
      [ ! -e "$target.zem" ] || fail "$rel: backup of a file that did not exist"
    fi
  done
  # The listing: CR LF lines; one full game path per written file, the
  # version record last; lines beginning with "*" (the form marker first,
  # then the folders the switch made and the record of each backup) name
  # no file.
  local listing=$dir/filelist.quel paths
  [ "$(grep -c $'\r$' "$listing")" = "$(wc -l <"$listing")" ] || fail "listing lines not ended by CR LF"
  [ "$(head -n1 "$listing" | tr -d '\r')" = "*zem listing 2" ] || fail "listing has no form marker"
  paths=$(tr -d '\r' <"$listing" | grep -v '^\*')
  [ "$(printf '%s\n' "$paths" | wc -l)" = "${#pack_files[@]}" ] || fail "listing has $(printf '%s\n' "$paths" | wc -l) paths"
  local listed
  listed=$(printf '%s\n' "$paths" | sed "s|^$dir\\\\queldata\\\\||; s|\\\\|/|g" | sort -f)
  [ "$listed" = "$(printf '%s\n' "${pack_files[@]}" | sort -f)" ] || fail "listing: $(cat "$listing")"
  [ "$(printf '%s\n' "$paths" | tail -n1)" = "$dir\\queldata\\version.quel" ] || fail "listing does not end with the record"
  pass "Set with German: ${#pack_files[@]} files applied, backups, listing"

  click_option "$win" $OPT_GAME_ENGLISH
  click_button "$win" $BTN_SET
  answer_box set-english-message
  # The running tool's lock files (in the data folder too) are not data.
  diff <(cd "$DEMO/queldata" && find . -type f -print0 | sort -z | xargs -0 md5sum) \
    <(cd "$dir/queldata" && find . -type f ! -name .zem-setup.lock -print0 | sort -z | xargs -0 md5sum) >&2 ||
    fail "data folder differs from the demo after Set with English"
  [ -f "$listing" ] && [ ! -s "$listing" ] || fail "listing not emptied"
  cancel_tool
  pass "Set with English restores the data folder byte for byte"
}

registry_value() {
  awk '{ sub(/\r$/, "") }
    /^\[/ { inkey = ($0 == "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark]"); next }
    inkey && index($0, "\"Swearing Off\"=") == 1 { print substr($0, 16) }' "$XDG_CONFIG_HOME/zem-setup/registry.reg"
}

# 3. OK: the changed settings go into Settings.cfg and Default.cfg, "Swearing
#    Off" into the registry, the success box shows and the window stays.
scenario_ok() {
  dir=$(e2e_install)
  local settings=queldata/Save/Global/Settings.cfg defaults=queldata/configs/default.cfg others
  others=$(snapshot_except "./$settings" "./$defaults")
  start_tool
  click_option "$win" $OPT_WINDOWED
  click_option "$win" $CHK_NO_SWEARING
  click_option "$win" $CHK_DEBUG
  click_button "$win" $BTN_OK
  answer_box ok-message
  [ "$(cat "$dir/$settings")" = "$(sed 's/^set u_vid_fullscreen "1.0"/set u_vid_fullscreen "0.0"/' "$DEMO/$settings")" ] ||
    fail "Settings.cfg: $(diff "$DEMO/$settings" "$dir/$settings")"
  [ "$(cat "$dir/$defaults")" = "$(sed 's/^set debug 0/set debug 1/' "$DEMO/$defaults")" ] ||
    fail "Default.cfg: $(diff "$DEMO/$defaults" "$dir/$defaults")"
  [ "$(registry_value)" = dword:00000001 ] || fail "Swearing Off is '$(registry_value)'"
  [ "$others" = "$(snapshot_except "./$settings" "./$defaults")" ] || fail "OK wrote other files"
  pass "OK saves windowed, debug and Swearing Off = 1; success box; window stays"

  click_option "$win" $CHK_NO_SWEARING
  click_button "$win" $BTN_OK
  answer_box ok-message-again
  [ "$(registry_value)" = dword:00000000 ] || fail "Swearing Off is '$(registry_value)' after clearing"
  cancel_tool
  pass "OK with the box cleared writes Swearing Off = 0"
}

# The command line the demo's saved settings give, as the game logs it.
expected_start_line() {
  local fullscreen=$1 cfg=$DEMO/queldata/Save/Global/Settings.cfg driver mode
  setting() { awk -v k="set $1" 'index($0, k " ") == 1 { v = substr($0, length(k) + 2); gsub(/"|\r/, "", v); print v; exit }' "$cfg"; }
  [ "$(setting gl_driver)" = opengl32 ] && driver=opengl32 || driver=metagl
  if [ -z "$fullscreen" ]; then
    case "$(setting u_vid_fullscreen)" in 1 | 1.0) fullscreen=1 ;; *) fullscreen=0 ;; esac
  fi
  mode=$(setting u_gl_mode | awk '{ printf "%d", $1 + 0.5 }')
  echo "$dir/quel.exe +set gl_driver $driver +set vid_fullscreen $fullscreen +set u_vid_fullscreen $fullscreen +set gl_mode $mode +set u_gl_mode $mode"
}

game_runs_and_ends() {
  local game
  game=$(wait_window Quellmark 20) || fail "the game's window did not appear"
  # The game ends by itself soon, so its picture is a bonus.
  [ -z "${1:-}" ] || keep_shot "$game" "$1" || true
  wait_count Quellmark 0 20 || fail "the game did not end by itself"
}

# 4. Start: the game gets the command line of the settings on screen, the
#    tool ends and the game runs on its own.
scenario_start() {
  dir=$(e2e_install)
  export QUEL_STANDIN_EXIT_AFTER_MS=2000
  local log=$dir/quel-standin.log
  start_tool
  click_button "$win" $BTN_START
  wait_exit "$pid" 10 || fail "the window did not close after Start"
  [ "$E2E_RC" = 0 ] || fail "exit status $E2E_RC"
  game_runs_and_ends game-standin
  [ "$(cat "$log")" = "$(expected_start_line "")" ] || fail "game started with: $(cat "$log")"
  cmp -s "$DEMO/queldata/Save/Global/Settings.cfg" "$dir/queldata/Save/Global/Settings.cfg" ||
    fail "the start's save changed unchanged settings"
  pass "Start: $(cat "$log")"

  start_tool
  click_option "$win" $OPT_WINDOWED
  click_button "$win" $BTN_START
  wait_exit "$pid" 10 || fail "the window did not close after the second Start"
  game_runs_and_ends
  [ "$(sed -n 2p "$log")" = "$(expected_start_line 0)" ] || fail "windowed start: $(sed -n 2p "$log")"
  [ "$(wc -l <"$log")" = 2 ] || fail "the game started $(wc -l <"$log") times"
  [ "$(cat "$dir/queldata/Save/Global/Settings.cfg")" = \
    "$(sed 's/^set u_vid_fullscreen "1.0"/set u_vid_fullscreen "0.0"/' "$DEMO/queldata/Save/Global/Settings.cfg")" ] ||
    fail "windowed not saved before the start"
  pass "Start windowed: saved first, fullscreen 0 on the command line"
}

SCENARIOS=(interface_language game_language ok start)

if [ "${1:-}" = scenario ]; then
  E2E_TAG="${E2E_FLOWS_TAG:-$E2E_TAG}-$2" # the runner's clean-up finds what this one leaves
  work=$(mktemp -d "/tmp/$E2E_TAG-work-XXXXXX")
  E2E_DIRS+=("$work")
  E2E_XVFB_LOG=$work/xvfb.log e2e_start_x_ready
  export XDG_CONFIG_HOME
  XDG_CONFIG_HOME=$(mktemp -d "/tmp/$E2E_TAG-cfg-XXXXXX")
  E2E_DIRS+=("$XDG_CONFIG_HOME")
  "scenario_$2"
  exit 0
fi

export E2E_FLOWS_TAG=$E2E_TAG
passed=0
failed=0
for s in "${SCENARIOS[@]}"; do
  if timeout -k 5 120 bash "$0" scenario "$s"; then
    passed=$((passed + 1))
  else
    echo "FAIL: scenario $s" >&2
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
