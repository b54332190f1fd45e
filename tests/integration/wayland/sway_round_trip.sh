#!/usr/bin/env bash
# Dictation under a headless sway: the real program, its own PulseAudio with the virtual
# microphone, and a Qt text field that has the keyboard focus. Super+Space (a sway key binding
# running `quorvane toggle`, pressed through the virtual keyboard with wtype) starts and stops a
# recording of goforward; the field must then hold the words, keep the focus while the pill was
# up, and the clipboard must hold what it held before. Then the same through `quorvane toggle`,
# and into foot (a terminal) when it is installed.
# sway refuses to run as root: as root, everything of the session runs as nobody in a fresh
# private folder. Usage: sway_round_trip.sh QUORVANE TARGET_WINDOW
# Exits 77 (skipped) when sway, wtype, wl-clipboard or PulseAudio are not installed.
set -uo pipefail

quorvane=$1
target=$2
speech=/usr/share/pocketsphinx/test/data/goforward.raw
for program in sway wtype wl-copy wl-paste grim pulseaudio pacat parec; do
  command -v "$program" >/dev/null || { echo "skipped: $program is not installed"; exit 77; }
done
[[ -r $speech ]] || { echo "skipped: $speech is missing"; exit 77; }

# shellcheck source=tests/integration/wayland/sway_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/sway_session.sh"
sway_session sway "$quorvane" "$target"
fail() {
  echo "FAILED: $*" >&2
  if [[ ${environment[*]} == *WAYLAND_DISPLAY* ]]; then
    echo "--- sway's windows (focused: true marks the focus)"
    ps -o pid,user,stat,args -u nobody | cut -c1-120
    run swaymsg -t get_tree 2>&1 | grep -E '"(name|app_id|focused)"' | paste - - - | head -n 20
  fi
  [[ -n ${QUORVANE_SWAY_HOLD:-} ]] && sleep "$QUORVANE_SWAY_HOLD" # to look at the session
  exit 1
}
mkdir -p "$session/config/Quorvane"
# A returning user: the pill comes up at once, no first-run window.
printf '[General]\nonboardingComplete=true\n' >"$session/config/Quorvane/Quorvane.conf"

cat >"$session/sway.conf" <<CONF
xwayland disable
output HEADLESS-1 resolution 1280x720
bindsym Mod4+space exec $quorvane toggle
CONF

cat >"$session/pulse.pa" <<PA
load-module module-native-protocol-unix socket=$session/pulse.sock auth-anonymous=1
load-module module-null-sink sink_name=quorvane_feed rate=48000 channels=1
load-module module-remap-source source_name=quorvane_mic master=quorvane_feed.monitor
set-default-sink quorvane_feed
set-default-source quorvane_mic
PA
mkfifo "$session/target.in"
((EUID == 0)) && chown -R nobody:nogroup "$session"

environment+=(XDG_DATA_HOME="$session/data" PULSE_SERVER="unix:$session/pulse.sock"
  QUORVANE_TRACE=1)

start pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit=yes --use-pid-file=no \
  --system=no -F "$session/pulse.pa" >"$session/pulse.log" 2>&1
wait_for 10 run pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
# Keeps the null sink prompt (see scripts/test-env).
start parec --raw --latency-msec=20 -d quorvane_feed.monitor >/dev/null 2>&1

start_sway

# The program first: its main window comes up with the pill and takes the focus, as any new
# window does; the text field after it takes the focus back.
start "$quorvane" >"$session/quorvane.log" 2>&1
wait_for 15 grep -q 'quorvane-trace .* pill-shown' "$session/quorvane.log" ||
  fail "the program did not start"
grep -q 'session wlroots' "$session/quorvane.log" || fail "sway was not taken for a wlroots session"

# The text field, told what to do through a pipe (opened both ways first: opening one end
# alone waits for the other).
exec 3<>"$session/target.in"
# (Redirected on the command itself: bash gives a background command /dev/null otherwise.)
"${as_user[@]}" "${environment[@]}" QT_QPA_PLATFORM=wayland "$target" <"$session/target.in" \
  >"$session/target.out" 2>"$session/target.log" &
pids+=($!)
says() { grep -qxF -- "$1" "$session/target.out"; }
ask() { : >"$session/target.out"; echo "$1" >&3; }
wait_for 15 grep -q '^ready ' "$session/target.out" || fail "the text field did not get the focus"

# The app id of the window sway gives the keyboard.
focused_app() {
  run swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("focused"):
        print(node.get("app_id") or node.get("name"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
recorded_more_than() { (($(grep -c first-audio-buffer "$session/quorvane.log") > $1)); }
clipboard_holds() { [[ $(run wl-paste --no-newline 2>/dev/null) == "$1" ]]; }

# Dictates goforward, started and stopped by `$@`; the field must hold the words, the focus
# must stay with it while the pill is up, and the clipboard must come back.
dictate() {
  local how=$1; shift
  ask clear; wait_for 5 says cleared || fail "$how: the field did not clear"
  run sh -c 'printf %s "held before" | wl-copy' >/dev/null 2>&1 || fail "$how: wl-copy failed"
  : >"$session/target.out"
  local recordings; recordings=$(grep -c first-audio-buffer "$session/quorvane.log")
  "$@" || fail "$how: could not start dictation"
  wait_for 10 recorded_more_than "$recordings" ||
    fail "$how: no recording started"
  run pacat --raw --format=s16le --rate=16000 --channels=1 -d quorvane_feed "$speech" ||
    fail "$how: could not play goforward"
  if [[ $how == hotkey ]]; then
    run grim "$session/pill.png" || fail "grim could not take a screenshot"
    [[ -n ${QUORVANE_SWAY_SCREENSHOT:-} ]] && cp "$session/pill.png" "$QUORVANE_SWAY_SCREENSHOT"
  fi
  [[ $(focused_app) == quorvane_input_target_window ]] ||
    fail "$how: the keyboard focus went to '$(focused_app)' while the pill was up"
  "$@" || fail "$how: could not stop dictation"
  wait_for 20 says "text Go forward ten meters" ||
    fail "$how: the field holds $(grep '^text' "$session/target.out" | tail -n 1)"
  wait_for 5 clipboard_holds "held before" ||
    fail "$how: the clipboard holds '$(run wl-paste --no-newline 2>&1)', not what it held before"
  echo "$how: the field holds \"Go forward ten meters\""
}

dictate hotkey run wtype -s 150 -M logo -k space -m logo
dictate "quorvane toggle" run "$quorvane" toggle
[[ -s $session/pill.png ]] || fail "no screenshot"

# Into a terminal: foot, known by its app id in sway's window list, pastes with Ctrl+Shift+V
# (Ctrl+V would put a ^V there). Its shell keeps the 21 characters it reads in a file.
if command -v foot >/dev/null; then
  start foot sh -c "stty raw -echo; head -c 21 >'$session/terminal.txt'" \
    >"$session/foot.log" 2>&1
  wait_for 10 eval '[[ $(focused_app) == foot ]]' || fail "foot did not get the focus"
  recordings=$(grep -c first-audio-buffer "$session/quorvane.log")
  run "$quorvane" toggle || fail "terminal: could not start dictation"
  wait_for 10 recorded_more_than "$recordings" || fail "terminal: no recording started"
  run pacat --raw --format=s16le --rate=16000 --channels=1 -d quorvane_feed "$speech" ||
    fail "terminal: could not play goforward"
  run "$quorvane" toggle || fail "terminal: could not stop dictation"
  terminal_holds() { [[ $(cat "$session/terminal.txt" 2>/dev/null) == "Go forward ten meters" ]]; }
  wait_for 20 terminal_holds ||
    fail "terminal: foot got '$(od -c "$session/terminal.txt" 2>&1 | head -n 3)'"
  echo "terminal: foot holds \"Go forward ten meters\""
fi
