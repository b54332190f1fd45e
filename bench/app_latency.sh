#!/usr/bin/env bash
# Measures the running program with every component real: time from start to the
# pill on screen, from the hotkey to the first captured audio buffer, from the second
# hotkey press to the text in the focused window, and idle resident memory.
# Run inside the test session:  bash scripts/test-env bash bench/app_latency.sh [build] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
now() { date +%s%3N; }
export QT_QPA_PLATFORM=xcb QUORVANE_TRACE=1
unset DBUS_SESSION_BUS_ADDRESS

mkfifo "$work/target.in"
"$build/tests/integration/input/quorvane_input_target_window" <"$work/target.in" >"$work/target.out" &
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
echo "idle resident memory after start: $(awk '/VmRSS/ {print $2, $3}' /proc/$app/status)"
for i in $(seq 1 "$rounds"); do
  xdotool windowactivate --sync "$window"
  before=$(grep -c first-audio-buffer "$work/trace" || true)
  lines=$(wc -l <"$work/target.out")
  t_press=$(now)
  xdotool key ctrl+shift+space
  until [ "$(grep -c first-audio-buffer "$work/trace" || true)" -gt "$before" ]; do sleep 0.005; done
  t_buffer=$(grep first-audio-buffer "$work/trace" | tail -1 | awk '{print $2}')
  pacat --raw --format=s16le --rate=16000 --channels=1 -d quorvane_feed \
    /usr/share/pocketsphinx/test/data/goforward.raw
  t_stop=$(now)
  xdotool key ctrl+shift+space
  until tail -n +"$((lines + 1))" "$work/target.out" | grep -q '^text .*go forward ten meters'; do
    sleep 0.005
    [ $(( $(now) - t_stop )) -lt 10000 ] || { echo "round $i: no text" >&2; break; }
  done
  t_text=$(now)
  echo "round $i: hotkey to first buffer $((t_buffer - t_press)) ms, second press to text $((t_text - t_stop)) ms"
  echo clear >&3
  sleep 1.5
done

sleep 5
echo "resident memory 5 s after the last dictation: $(awk '/VmRSS/ {print $2, $3}' /proc/$app/status)"
sleep 30
echo "idle resident memory (model unloaded): $(awk '/VmRSS/ {print $2, $3}' /proc/$app/status)"
kill -TERM "$app"
wait "$app" || true
