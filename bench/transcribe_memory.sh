#!/usr/bin/env bash
# Peak memory and time of `quorvane transcribe` on a 30-minute 48 kHz mono float
# recording, with a fake whisper runtime that prints the WAV's length in seconds.
# Usage: bash bench/transcribe_memory.sh [build folder]   (goal: peak below 50 MB)
set -euo pipefail
build=${1:-build}
quorvane=$(realpath "$build/src/app/quorvane")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{res,data/Quorvane/Models,cfg,run,home}
chmod 700 "$work/run"
: > "$work/data/Quorvane/Models/ggml-base.en-q5_1.bin"
printf '#!/bin/sh\nsoxi -D "$4"\n' > "$work/res/whisper-cli"
chmod 755 "$work/res/whisper-cli"
sox -n -r 48000 -c 1 -e floating-point -b 32 "$work/recording.caf" synth 1800 sine 440
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/cfg" \
  XDG_RUNTIME_DIR="$work/run" QUORVANE_RESOURCE_DIR="$work/res" \
  /usr/bin/time -f 'peak RSS %M KiB, %e s wall' \
  "$quorvane" transcribe "$work/recording.caf" --model whisper-base-en-q5
