#!/usr/bin/env bash
# whisper.cpp built into the program against whisper-cli built from the same source, on a
# model with the base model's dimensions (random weights, about 148 MB) and a 10 s
# recording, with the same threads, in one run:
#   - cold and warm dictation, paired rounds (build/bench/whisper_bench);
#     goals: warm <= 0.5x whisper-cli's wall time, cold <= 1.0x;
#   - peak memory of the program transcribing (`quorvane transcribe`) against whisper-cli's,
#     paired; goal <= 1.1x.
# Usage: bash bench/whisper_bench.sh [build folder] [rounds]
# QUORVANE_BENCH_SMOKE=1 (bench/smoke.sh): a model of the tiny model's dimensions, one
# round and one memory pair.
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-5}
size=base pairs=3
if [[ ${QUORVANE_BENCH_SMOKE:-} == 1 ]]; then size=tiny rounds=1 pairs=1; fi
here=$(cd "$(dirname "$0")/.." && pwd)
cli=$(grep -oP '^QUORVANE_WHISPER_BUILD_DIR:PATH=\K.*' "$build/CMakeCache.txt")/bin/whisper-cli
[[ -x "$cli" ]] || { echo "no whisper-cli at $cli (build the tests first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{data/Quorvane/Models,cfg,run,home,res}
chmod 700 "$work/run"
model=$work/data/Quorvane/Models/ggml-base.en-q5_1.bin # the catalog's Whisper Base file
"$build/tests/support/quorvane_write_whisper_model" "$model" "$size" 1
# Ten seconds of speech: the recognizer's test phrase three times and silence, 16 kHz mono.
raw=/usr/share/pocketsphinx/test/data/goforward.raw
sox -q -t raw -r 16000 -b 16 -e signed-integer -c 1 "$raw" "$work/phrase.wav"
sox -q "$work/phrase.wav" "$work/phrase.wav" "$work/phrase.wav" "$work/speech.wav" pad 0 3 trim 0 10
echo "model $(du -h "$model" | cut -f1), recording $(soxi -D "$work/speech.wav") s"

"$build/bench/whisper_bench" "$model" "$work/speech.wav" "$cli" "$rounds"

# Peak memory, paired: the program's whole process against whisper-cli's.
threads=$(( $(nproc) < 4 ? $(nproc) : 4 ))
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
ours=() theirs=()
for ((i = 0; i < pairs; i++)); do
  ours+=("$(HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/cfg" \
    XDG_RUNTIME_DIR="$work/run" QUORVANE_RESOURCE_DIR="$work/res" \
    peak "$build/src/app/quorvane" transcribe "$work/speech.wav" --model whisper-base-en-q5)")
  theirs+=("$(peak "$cli" -m "$model" -f "$work/speech.wav" -nt -np -l en -t "$threads")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
o=$(median "${ours[@]}") t=$(median "${theirs[@]}")
awk -v o="$o" -v t="$t" 'BEGIN { printf "peak   ours %d KiB   whisper-cli %d KiB   ratio %.3f\n", o, t, o / t }'
