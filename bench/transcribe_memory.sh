#!/usr/bin/env bash
# Peak memory and time of `quorvane transcribe` on a 30-minute 48 kHz mono float
# recording, with a fake Parakeet runtime (an outside program) that prints the WAV's length
# in seconds.
# Usage: bash bench/transcribe_memory.sh [build folder]   (goal: peak below 50 MB)
# QUORVANE_BENCH_SMOKE=1 (bench/smoke.sh): a 10-second recording instead.
set -euo pipefail
build=${1:-build}
quorvane=$(realpath "$build/src/app/quorvane")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{res,data/Quorvane/Models,cfg,run,home}
chmod 700 "$work/run"
# shellcheck source=bench/parakeet_standin.sh
source "$(dirname "$0")/parakeet_standin.sh"
# shellcheck disable=SC2016 # the stand-in's own $2, the recording
parakeet_standin "$work" 'soxi -D "$2"'
seconds=1800
[[ ${QUORVANE_BENCH_SMOKE:-} != 1 ]] || seconds=10
sox -n -r 48000 -c 1 -e floating-point -b 32 "$work/recording.caf" synth "$seconds" sine 440
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/cfg" \
  XDG_RUNTIME_DIR="$work/run" QUORVANE_RESOURCE_DIR="$work/res" \
  /usr/bin/time -f 'peak RSS %M KiB, %e s wall' \
  "$quorvane" transcribe "$work/recording.caf" --model parakeet-tdt-0.6b-v3-int8
