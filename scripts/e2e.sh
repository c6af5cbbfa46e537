#!/usr/bin/env bash
# End to end under a virtual X server: starts kestrune on four emulated devices, drives it with
# xdotool and kestrunectl, checks what it sees and keeps a screenshot of each step in
# BUILD_DIR/screenshots/ (with the program's log, e2e.log).
#
# Usage: scripts/e2e.sh [BUILD_DIR]      (starts its own X server with xvfb-run)
# Exit status: 0 passed, 1 failed, 77 skipped (xvfb-run, xdotool or ImageMagick missing).
#
# The program gets data, settings, cache and runtime folders of its own, so neither the user's
# files nor a running copy of the program are touched. Every step has a time limit.
set -u

BUILD=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "e2e: no build folder ${1:-build}"; exit 1; }

for tool in xvfb-run xauth xdotool import compare convert identify timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e: skipped: $tool is not installed (scripts/install-deps.sh installs xvfb, xdotool and imagemagick)"
    exit 77
  fi
done
for program in kestrune kestrunectl; do
  [ -x "$BUILD/$program" ] || { echo "e2e: $BUILD/$program is not built"; exit 1; }
done

# Re-run this script inside a fresh X server of its own.
if [ -z "${KESTRUNE_E2E_INSIDE:-}" ]; then
  export KESTRUNE_E2E_INSIDE=1
  exec timeout -k 10 280 xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "$0" "$BUILD"
fi

SHOTS="$BUILD/screenshots"
mkdir -p "$SHOTS" || { echo "e2e: cannot create $SHOTS"; exit 1; }
rm -f "$SHOTS"/*.png "$SHOTS"/e2e.log
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-e2e.XXXXXX") || { echo "e2e: no temporary folder"; exit 1; }
chmod 700 "$WORK"
mkdir -p "$WORK/run" "$WORK/data" "$WORK/config" "$WORK/state" "$WORK/cache" "$WORK/crops"
chmod 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
export XDG_STATE_HOME="$WORK/state" XDG_CACHE_HOME="$WORK/cache"
export QT_QPA_PLATFORM=xcb
unset KESTRUNE_SIMULATE KESTRUNE_DEBUG
LOG="$WORK/program.log"
PID=""

# The program runs in a process group of its own, so that whatever it starts ends with it.
cleanup() {
  if [ -n "$PID" ]; then
    kill -TERM -- "-$PID" 2>/dev/null || kill -TERM "$PID" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$PID" 2>/dev/null || kill -KILL "$PID" 2>/dev/null
    wait "$PID" 2>/dev/null
  fi
  [ -f "$LOG" ] && cp "$LOG" "$SHOTS/e2e.log"
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

CHECKS=0
pass() { CHECKS=$((CHECKS + 1)); echo "ok   $*"; }
fail() {
  echo "FAIL $*"
  if [ -f "$LOG" ]; then
    echo "---- last lines of the program's output"
    tail -n 30 "$LOG"
  fi
  exit 1
}
alive() {
  kill -0 "$PID" 2>/dev/null && return 0
  wait "$PID" 2>/dev/null
  fail "the program ended by itself (exit status $?) $*"
}
ctl() { timeout -k 2 15 "$BUILD/kestrunectl" "$@"; }

# ---- start
SETSID=$(command -v setsid || true)
$SETSID "$BUILD/kestrune" --simulate keyboard,mouse,mousepad,headset --debug >"$LOG" 2>&1 &
PID=$!
WID=""
deadline=$((SECONDS + 15))
while [ "$SECONDS" -lt "$deadline" ]; do
  alive "before its window appeared"
  WID=$(timeout 5 xdotool search --onlyvisible --name '^Kestrune$' 2>/dev/null | head -n 1)
  [ -n "$WID" ] && break
  sleep 0.1
done
[ -n "$WID" ] || fail "the main window did not appear within 15 s"
pass "the main window appeared (window $WID)"

eval "$(timeout 5 xdotool getwindowgeometry --shell "$WID")"
[ "${WIDTH:-0}" -ge 600 ] && [ "${HEIGHT:-0}" -ge 400 ] || fail "the main window is ${WIDTH:-?} x ${HEIGHT:-?}"
# Positions below are in the window's design size (1205 x 843); the window may be scaled.
WIN_W=$WIDTH
WIN_H=$HEIGHT
sx() { echo $(($1 * WIN_W / 1205)); }
sy() { echo $(($1 * WIN_H / 843)); }
click() { timeout 5 xdotool mousemove --window "$WID" "$(sx "$1")" "$(sy "$2")" click 1 || fail "xdotool could not click"; }
park() { timeout 5 xdotool mousemove --window "$WID" "$(sx 1180)" "$(sy 835)" >/dev/null 2>&1; }

# shot NAME: a screenshot of the window, which must show more than a blank surface.
shot() {
  alive "before screenshot $1"
  local file="$SHOTS/$1.png"
  timeout 15 import -window "$WID" "$file" 2>/dev/null || fail "screenshot $1 could not be taken"
  local colours
  colours=$(timeout 15 identify -format '%k' "$file" 2>/dev/null) || fail "screenshot $1 is not an image"
  [ "${colours:-0}" -ge 16 ] || fail "screenshot $1 is blank ($colours colours)"
  echo "     screenshot $file"
}
# crop NAME REGION X Y W H: part of screenshot NAME (design coordinates) as $WORK/crops/NAME.REGION.png.
crop() {
  timeout 15 convert "$SHOTS/$1.png" -crop "$(sx "$5")x$(sy "$6")+$(sx "$3")+$(sy "$4")" +repage \
    "$WORK/crops/$1.$2.png" 2>/dev/null || fail "cannot crop screenshot $1"
}
cropped() { echo "$WORK/crops/$1.$2.png"; }
# pixels_differing A B: how many pixels of two images differ by more than a few per cent.
pixels_differing() {
  local n
  n=$(timeout 15 compare -metric AE -fuzz 4% "$1" "$2" null: 2>&1 >/dev/null)
  case "$n" in '' | *[!0-9.e+]*) echo 999999 ;; *) printf '%.0f\n' "$n" ;; esac
}
# entries NAME: the x centres (design coordinates) of the device entries shown in screenshot NAME,
# left to right, found from their names under the icons (bright text on the dark strip).
entries() {
  timeout 15 convert "$SHOTS/$1.png" -crop "${WIN_W}x$(sy 14)+0+$(sy 132)" +repage -colorspace gray -depth 8 txt:- \
    2>/dev/null | awk -v W="$WIN_W" -v gap="$(sx 16)" '
    NR > 1 { split($1, xy, ","); v = $2; gsub(/[()]/, "", v); split(v, c, ","); x = xy[1] + 0
             if (c[1] + 0 > m[x]) m[x] = c[1] + 0; if (x > n) n = x }
    END { start = -1; last = -100
          for (x = 0; x <= n + gap + 1; x++) {
            if (m[x] >= 110) { if (start < 0) start = x; last = x }
            else if (start >= 0 && x - last > gap) { printf "%d ", (start + last) / 2 * 1205 / W; start = -1 } } }'
}
# selected_entry NAME X...: index of the entry (given by its x centre) whose icon is drawn in the
# accent colour of a selected entry in screenshot NAME; -1 when none stands out.
selected_entry() {
  local name=$1 i=0 best=-1 top=0 second=0 v
  shift
  for x in "$@"; do
    v=$(timeout 15 convert "$SHOTS/$name.png" -crop "$(sx 56)x$(sy 56)+$(sx $((x - 28)))+$(sy 72)" +repage \
      -format '%[fx:round(1000 * (mean.g - mean.r))]' info: 2>/dev/null) || v=0
    if [ "$v" -gt "$top" ]; then second=$top top=$v best=$i; elif [ "$v" -gt "$second" ]; then second=$v; fi
    i=$((i + 1))
  done
  if [ "$top" -gt $((3 * second + 20)) ]; then echo "$best"; else echo -1; fi
}
# The tab headers of a device page (they differ between device kinds and do not animate) and the
# page with its picture.
TABS=(24 160 1157 48)
PAGE=(24 156 1157 610)

park
shot 01_start

# ---- the device list as companion programs ask for it
LIST=$(ctl send device-list) || fail "kestrunectl send device-list failed"
SIMLIST=$(ctl sim list) || fail "kestrunectl sim list failed (the emulator's control channel)"
for ids in $(echo "$SIMLIST" | awk '$3 ~ /^[0-9a-f]+:[0-9a-f]+$/ { print $3 }' | sort -u); do
  echo "$LIST" | grep -qi " $ids " || fail "send device-list does not list $ids:
$LIST"
done
[ "$(echo "$SIMLIST" | grep -c ':')" -ge 4 ] || fail "the emulator lists fewer than four devices:
$SIMLIST"
pass "send device-list lists the emulated devices ($(echo "$SIMLIST" | awk '$3 ~ /:/ { printf "%s ", $2 }'))"

# ---- each device entry shows its page. With four shown they are, left to right, keyboard, mouse,
# mouse pad and headset (the order the emulator plugs them in). Entries move when the selected
# device shows a power indicator, so they are found again before each click.
NAMES=(keyboard mouse mousepad headset)
# current_entries NAME N [WHY]: waits (at most 15 s) for N entries, with screenshot NAME; X = their
# centres. Fails with WHY (or a count) when they do not show.
current_entries() {
  for _ in $(seq 30); do
    shot "$1"
    X=($(entries "$1"))
    [ "${#X[@]}" -eq "$2" ] && return 0
    sleep 0.5
  done
  fail "${3:-screenshot $1 shows the wrong number of device entries}: ${#X[@]} shown instead of $2 (at ${X[*]:-nowhere})"
}
# select_entry I NAME: clicks entry I (of four) and waits (at most 10 s) until screenshot NAME
# shows it selected.
select_entry() {
  current_entries "before_$2" 4
  click "${X[$1]}" 100
  park
  for _ in $(seq 20); do
    sleep 0.5
    current_entries "$2" 4
    [ "$(selected_entry "$2" "${X[@]}")" = "$1" ] && return 0
  done
  fail "clicking the ${NAMES[$1]} entry did not select it (see $2.png)"
}
current_entries 02_entries 4
pass "four device entries are shown"
for i in 0 1 2 3; do
  select_entry "$i" "page_${NAMES[$i]}"
  crop "page_${NAMES[$i]}" tabs "${TABS[@]}"
done
for i in 0 1 2 3; do
  for j in 0 1 2 3; do
    [ "$i" -lt "$j" ] || continue
    [ "$(pixels_differing "$(cropped "page_${NAMES[$i]}" tabs)" "$(cropped "page_${NAMES[$j]}" tabs)")" -gt 100 ] ||
      fail "the ${NAMES[$i]} and ${NAMES[$j]} entries show the same page"
  done
done
pass "each device entry selects itself and shows a page of its own"

# ---- lighting previews: the emulated mouse starts on a changing colour, the emulated keyboard on
# the colour spectrum. Once its lights keep changing, the keyboard's key panel puts its frames on
# screen without painting the window: a second look checks that they still arrive.
# changed_since FROM TO: looks again (screenshot TO) every second, at most 4 times, until the page
# differs from screenshot FROM. The preview changes many times a second, but on a machine busy
# with other work the virtual X server has been seen to show no new frame for over a second
# (whichever way the window paints).
changed_since() {
  crop "$1" page "${PAGE[@]}"
  for _ in 1 2 3 4; do
    sleep 1
    shot "$2"
    crop "$2" page "${PAGE[@]}"
    [ "$(pixels_differing "$(cropped "$1" page)" "$(cropped "$2" page)")" -gt 0 ] && return 0
  done
  return 1
}
preview_moves() {
  select_entry "$2" "$1_preview_1"
  changed_since "$1_preview_1" "$1_preview_2"
}
preview_moves mouse 1 || fail "the mouse page's lighting preview did not change within 4 seconds"
pass "the mouse page's lighting preview moves"
preview_moves keyboard 0 || fail "the keyboard page's lighting preview did not change within 4 seconds"
changed_since keyboard_preview_2 keyboard_preview_3 || fail "the keyboard page's lighting preview stopped changing on screen"
pass "the keyboard page's lighting preview moves"

# A click on a key in the middle of the picture ("G" on the full-size layouts) reaches the
# program as a click of one of its key controls (its diagnostics name each notification).
clicked_keys() { grep -c '^notify click key_' "$LOG"; }
before=$(clicked_keys)
click 327 389
park
for _ in $(seq 10); do
  sleep 0.5
  [ "$(clicked_keys)" -gt "$before" ] && break
done
shot keyboard_key_clicked
[ "$(clicked_keys)" -gt "$before" ] || fail "clicking a key on the keyboard page did not reach a key control"
pass "a key on the keyboard page took the click ($(grep '^notify click key_' "$LOG" | tail -n 1 | cut -d' ' -f3))"

# ---- hot-plug: the mouse pad's entry hides when it is unplugged and comes back when plugged in
OUT=$(ctl sim unplug mousepad) || fail "kestrunectl sim unplug mousepad failed: $OUT"
current_entries hotplug_1_unplugged 3 "the mouse pad's entry did not hide after unplugging it"
pass "the mouse pad's entry hid when it was unplugged"
OUT=$(ctl sim plug mousepad) || fail "kestrunectl sim plug mousepad failed: $OUT"
current_entries hotplug_2_plugged_again 4 "the mouse pad's entry did not come back after plugging it in again"
pass "the mouse pad's entry came back when it was plugged in again"

# ---- messages from companion programs. The lighting-control message switches the title bar's
# lighting button between its "on" and "off" texts.
LIGHT_BUTTON=(880 16 120 32)
shot lighting_control_before
crop lighting_control_before button "${LIGHT_BUTTON[@]}"
# light_button_after MESSAGE NAME: sends lighting-control MESSAGE and sets D to how many pixels of
# the button differ from before, once they settle (at most 5 s) on the expected side of 20.
light_button_after() {
  ctl send lighting-control "$1" || fail "send lighting-control $1 failed"
  for _ in $(seq 10); do
    sleep 0.5
    shot "$2"
    crop "$2" button "${LIGHT_BUTTON[@]}"
    D=$(pixels_differing "$(cropped lighting_control_before button)" "$(cropped "$2" button)")
    if [ "$1" = 0 ] && [ "$D" -gt 20 ]; then return; fi
    if [ "$1" = 1 ] && [ "$D" -lt 20 ]; then return; fi
  done
}
light_button_after 0 lighting_control_off
[ "$D" -gt 20 ] || fail "send lighting-control 0 did not change the lighting button"
light_button_after 1 lighting_control_on
[ "$D" -lt 20 ] || fail "send lighting-control 1 did not bring the lighting button back"
pass "lighting-control 0 and 1 switch the lighting button off and on"
ctl send game kill 1 3 || fail "send game kill failed"
timeout 5 xdotool windowminimize "$WID" >/dev/null 2>&1
ctl send activate || fail "send activate failed"
sleep 0.8
shot activated
pass "game and activate messages were delivered and the program still runs"

# ---- a second start hands over to the first one and ends with status 0
timeout -k 2 20 "$BUILD/kestrune" >"$WORK/second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "a second start ended with status $status: $(cat "$WORK/second.log")"
alive "after a second start"
pass "a second start ended with status 0 and the first one still runs"

echo "e2e: passed ($CHECKS checks); screenshots in $SHOTS"
