#!/usr/bin/env bash
# Hold-to-talk under a headless sway with the lines `quorvane setup-shortcuts` prints for it:
# sway must accept them (its config check passes and it loads them without an error), and a
# hold of Ctrl+Shift+Space through the virtual keyboard (wtype) while goforward plays must land
# the words in a Qt text field: the press runs `quorvane start`, the release `quorvane stop`.
# Usage: sway_hold_round_trip.sh QUORVANE TARGET_WINDOW
# Exits 77 (skipped) when sway, wtype, wl-clipboard or PulseAudio are not installed.
set -uo pipefail

quorvane=$1
target=$2
speech=/usr/share/pocketsphinx/test/data/goforward.raw
for program in sway swaymsg wtype wl-copy wl-paste pulseaudio pacat parec; do
  command -v "$program" >/dev/null || { echo "skipped: $program is not installed"; exit 77; }
done
[[ -r $speech ]] || { echo "skipped: $speech is missing"; exit 77; }

# shellcheck source=tests/integration/wayland/sway_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/sway_session.sh"
sway_session sway-hold "$quorvane" "$target"
mkdir -p "$session/config/Quorvane"
printf '[General]\nonboardingComplete=true\n' >"$session/config/Quorvane/Quorvane.conf"

# The hold lines, as printed for the user.
XDG_CURRENT_DESKTOP=sway "$quorvane" setup-shortcuts >"$session/shortcuts.out" 2>&1 ||
  fail "setup-shortcuts failed"
hold_lines=$(grep -E '^bindsym --(no-repeat|release) ' "$session/shortcuts.out")
[[ $(grep -c . <<<"$hold_lines") == 2 ]] || fail "no press and release lines: $(cat "$session/shortcuts.out")"
grep -q -- "--no-repeat Ctrl+Shift+space exec .* start$" <<<"$hold_lines" || fail "press line: $hold_lines"
grep -q -- "--release Ctrl+Shift+space exec .* stop$" <<<"$hold_lines" || fail "release line: $hold_lines"

cat >"$session/sway.conf" <<CONF
xwayland disable
output HEADLESS-1 resolution 1280x720
$hold_lines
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

# sway's own check of the configuration.
run env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --validate -c "$session/sway.conf" >"$session/validate.log" 2>&1 ||
  fail "sway refused the lines: $(cat "$session/validate.log")"

environment+=(XDG_DATA_HOME="$session/data" PULSE_SERVER="unix:$session/pulse.sock"
  QUORVANE_TRACE=1)
start pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit=yes --use-pid-file=no \
  --system=no -F "$session/pulse.pa" >"$session/pulse.log" 2>&1
wait_for 10 run pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
start parec --raw --latency-msec=20 -d quorvane_feed.monitor >/dev/null 2>&1

start_sway
config_errors() { grep -iE 'error on line|unknown (command|option)|invalid|could not|failed to parse' "$1"; }
! config_errors "$session/validate.log" >/dev/null || fail "sway: $(config_errors "$session/validate.log")"
! config_errors "$session/sway.log" >/dev/null || fail "sway: $(config_errors "$session/sway.log")"

start "$quorvane" >"$session/quorvane.log" 2>&1
wait_for 15 grep -q 'quorvane-trace .* pill-shown' "$session/quorvane.log" ||
  fail "the program did not start"

exec 3<>"$session/target.in"
"${as_user[@]}" "${environment[@]}" QT_QPA_PLATFORM=wayland "$target" <"$session/target.in" \
  >"$session/target.out" 2>"$session/target.log" &
pids+=($!)
wait_for 15 grep -q '^ready ' "$session/target.out" || fail "the text field did not get the focus"
recordings() { grep -c first-audio-buffer "$session/quorvane.log"; }
says() { grep -qxF -- "$1" "$session/target.out"; }

# Held for the speech and a moment more, in one wtype run: the press, then the release.
before=$(recordings)
start wtype -M ctrl -M shift -P space -s 5000 -p space -m shift -m ctrl
wait_for 5 eval '(($(recordings) > before))' || fail "the press started no recording"
run pacat --raw --format=s16le --rate=16000 --channels=1 -d quorvane_feed "$speech" ||
  fail "could not play goforward"
wait_for 20 eval 'says "text Go forward ten meters" || says "text go forward ten meters"' ||
  fail "the field holds $(grep '^text' "$session/target.out" | tail -n 1)"
echo "hold: the field holds \"go forward ten meters\""
