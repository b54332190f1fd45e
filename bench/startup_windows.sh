#!/usr/bin/env bash
# Start-up as the X server sees it: from the start of the program to its pill and its main
# window being viewable (polled every 10 ms), and the idle resident memory, over several
# rounds. A second build (for example the main branch's) can be measured the same way.
# Run inside the test session:
#   bash scripts/test-env bash bench/startup_windows.sh [build] [rounds] [other-program]
# QUORVANE_BENCH_SMOKE=1 (bench/smoke.sh) measures the idle memory after 1 s instead of 3 s.
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
other=${3:-}
export QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS
probe="$build/bench/window_mapped_probe"
idle=3
[[ ${QUORVANE_BENCH_SMOKE:-} != 1 ]] || idle=1
# A returning user: a first run shows the first-run window instead of the pill.
config="${XDG_CONFIG_HOME:-$HOME/.config}/Quorvane"
mkdir -p "$config"
grep -qs '^onboardingComplete=' "$config/Quorvane.conf" ||
  printf '[General]\nonboardingComplete=true\n' >>"$config/Quorvane.conf"
for program in "$build/src/app/quorvane" $other; do
  echo "== $program"
  for i in $(seq 1 "$rounds"); do
    "$probe" "$program" "$idle"
  done
done
