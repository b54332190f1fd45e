#!/usr/bin/env bash
# Measures the running program with every component real: time from start to the
# pill on screen, from the hotkey to the first captured audio buffer, from the second
# hotkey press to the text in the focused window, idle resident memory, and the stages of
# both paths from the program's trace (QUORVANE_TRACE): the hotkey seen, the audio engine
# started, its stream ready, the first buffer; the second hotkey seen, the recognizer's
# final text, the paste scheduled, the clipboard written, the paste key posted. A build
# without a stage's trace point shows "-" for it.
# Run inside the test session:  bash scripts/test-env bash bench/app_latency.sh [build] [rounds]
# With LATENCY_OUT=FILE, every round's figures also go to FILE as "NAME VALUE" lines.
# QUORVANE_BENCH_SMOKE=1 (bench/smoke.sh) skips the waits for the model's unload at the end.
set -euo pipefail
build=${1:-build}
rounds=${2:-10}
work=$(mktemp -d)
out=$work/figures
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
now() { date +%s%3N; }
export QT_QPA_PLATFORM=xcb QUORVANE_TRACE=1
unset DBUS_SESSION_BUS_ADDRESS
# A returning user: a first run shows the first-run window instead of the pill.
config="${XDG_CONFIG_HOME:-$HOME/.config}/Quorvane"
mkdir -p "$config"
grep -qs '^onboardingComplete=' "$config/Quorvane.conf" ||
  printf '[General]\nonboardingComplete=true\n' >>"$config/Quorvane.conf"

mkfifo "$work/target.in"
# The hotkey goes out from one open display connection, and the moment it went out is the
# zero of each figure: an xdotool started for every press would add its own start-up.
probe=${PRESS_PROBE:-$build/bench/hotkey_press_probe}
[[ -x $probe ]] || probe=$(cd "$(dirname "$0")/.." && pwd)/build/bench/hotkey_press_probe
mkfifo "$work/press.in"
"$probe" <"$work/press.in" >"$work/press.out" &
exec 4>"$work/press.in"
presses=0
press() {
  echo >&4
  presses=$((presses + 1))
  until [ "$(wc -l <"$work/press.out")" -ge "$presses" ]; do sleep 0.002; done
  pressed_at=$(sed -n "${presses}p" "$work/press.out")
}
# The window to paste into (tests/support; in builds before it moved, tests/integration/input).
target=${TARGET_WINDOW:-$build/tests/support/quorvane_input_target_window}
[[ -x $target ]] || target=$build/tests/integration/input/quorvane_input_target_window
"$target" <"$work/target.in" >"$work/target.out" &
exec 3>"$work/target.in"
until grep -q '^ready' "$work/target.out"; do sleep 0.02; done
window=$(awk '/^ready/ {print $2; exit}' "$work/target.out")

t0=$(now)
"$build/src/app/quorvane" 2>"$work/trace" &
app=$!
xdotool search --sync --onlyvisible --classname '^quorvane$' >/dev/null
t_visible=$(now)
until grep -q pill-shown "$work/trace"; do sleep 0.01; done
t_shown=$(awk '/pill-shown/ {print $2; exit}' "$work/trace")
echo "start to pill shown: $((t_shown - t0)) ms (mapped and visible to xdotool: $((t_visible - t0)) ms)"

sleep 2
rss() { awk '/VmRSS/ {print $2}' "/proc/$app/status"; }
idle=$(rss)
echo "idle resident memory after start: $idle kB"
echo "idle-rss-kb $idle" >>"$out"

# The time of the first trace event named $2 after line $1, minus $3; "-" when none.
since() {
  local t
  t=$(tail -n +"$(($1 + 1))" "$work/trace" | awk -v e="$2" '$1 == "quorvane-trace" && $3 == e {print $2; exit}')
  [[ -n $t ]] && echo $((t - $3)) || echo -
}
for i in $(seq 1 "$rounds"); do
  xdotool windowactivate --sync "$window"
  before=$(grep -c first-audio-buffer "$work/trace" || true)
  mark=$(wc -l <"$work/trace")
  lines=$(wc -l <"$work/target.out")
  press
  t_press=$pressed_at
  until [ "$(grep -c first-audio-buffer "$work/trace" || true)" -gt "$before" ]; do sleep 0.005; done
  key=$(since "$mark" hotkey-key-event "$t_press")
  start=$(since "$mark" audio-engine-start "$t_press")
  ready=$(since "$mark" capture-stream-ready "$t_press")
  buffer=$(since "$mark" first-audio-buffer "$t_press")
  pacat --raw --format=s16le --rate=16000 --channels=1 -d quorvane_feed \
    /usr/share/pocketsphinx/test/data/goforward.raw
  mark=$(wc -l <"$work/trace")
  press
  t_stop=$pressed_at
  until tail -n +"$((lines + 1))" "$work/target.out" | grep -qi "^text .*go forward \(ten\|10\) meters"; do
    sleep 0.005
    [ $(($(now) - t_stop)) -lt 10000 ] || {
      echo "round $i: no text" >&2
      break
    }
  done
  t_text=$(now)
  key2=$(since "$mark" hotkey-key-event "$t_stop")
  final=$(since "$mark" recognizer-final-text "$t_stop")
  scheduled=$(since "$mark" paste-scheduled "$t_stop")
  written=$(since "$mark" clipboard-written "$t_stop")
  posted=$(since "$mark" paste-key-posted "$t_stop")
  echo "round $i: hotkey to first buffer $buffer ms (key seen $key, engine start $start," \
    "stream ready $ready), second press to text $((t_text - t_stop)) ms (key seen $key2," \
    "final text $final, paste scheduled $scheduled, clipboard written $written," \
    "key posted $posted)"
  {
    echo "hotkey-buffer $buffer"
    echo "a-key-seen $key"
    echo "a-engine-start $start"
    echo "a-stream-ready $ready"
    echo "a-first-buffer $buffer"
    echo "stop-text $((t_text - t_stop))"
    echo "b-key-seen $key2"
    echo "b-final-text $final"
    echo "b-paste-scheduled $scheduled"
    echo "b-clipboard-written $written"
    echo "b-key-posted $posted"
    echo "b-text-seen $((t_text - t_stop))"
  } >>"$out"
  echo clear >&3
  sleep 1.5
done

# The median of every stage over the rounds.
echo "stage medians over $rounds rounds (ms after the press):"
python3 -c '
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    name, value = line.split()
    if name[:2] in ("a-", "b-") and value != "-":
        values.setdefault(name, []).append(float(value))
for name in sorted(values):
    print(f"  {name:22} {statistics.median(values[name]):.0f}")
' "$out"

if [[ ${QUORVANE_BENCH_SMOKE:-} == 1 ]]; then
  # A smoke run (bench/smoke.sh) does not wait the 35 s for the model to be unloaded.
  unloaded=$(rss)
  echo "resident memory after the last dictation (smoke run, no wait for the unload): $unloaded kB"
else
  sleep 5
  echo "resident memory 5 s after the last dictation: $(rss) kB"
  sleep 30
  unloaded=$(rss)
  echo "idle resident memory (model unloaded): $unloaded kB"
fi
echo "unloaded-rss-kb $unloaded" >>"$out"
kill -TERM "$app"
wait "$app" || true
[[ -z ${LATENCY_OUT:-} ]] || cp "$out" "$LATENCY_OUT"
