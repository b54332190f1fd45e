#!/usr/bin/env bash
# The live recognizer binding against pocketsphinx_continuous (the anchor) on Debian's five
# LibriVox test recordings, in one run:
#   1. word error rate of both against the reference transcription;
#   2. decoding time of all five recordings with hyperfine, one process per recording for
#      both (each loads the model once, as the anchor does);
#   3. how long the final text takes after the last buffer when the audio arrives at
#      real-time pace, as from a microphone (median over the five).
# Usage: bench/recognizer_bench.sh [BUILD_DIR] [RUNS]
# QUORVANE_BENCH_SMOKE=1 (bench/smoke.sh): the shortest recording only, one run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-10}
bench=$(realpath "$build/bench/recognizer_bench")
data=/usr/share/pocketsphinx/test/data/librivox
files=("$data"/*.wav)
warmup=1
if [[ ${QUORVANE_BENCH_SMOKE:-} == 1 ]]; then
  files=("$data/$(cd "$data" && for f in *.wav; do echo "$(soxi -s "$f") $f"; done |
    sort -n | head -1 | cut -d' ' -f2)")
  runs=1 warmup=0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "== word error rate (${#files[@]} recordings)"
for f in "${files[@]}"; do
  # the anchor prints one line per utterance
  printf '%s %s\n' "$(basename "$f" .wav)" \
    "$(pocketsphinx_continuous -infile "$f" -logfn /dev/null | tr '\n' ' ')"
done >"$out/anchor.txt"
for f in "${files[@]}"; do "$bench" decode "$f"; done >"$out/ours.txt"
anchor_wer=$("$bench" wer "$data/transcription" "$out/anchor.txt")
ours_wer=$("$bench" wer "$data/transcription" "$out/ours.txt")
echo "anchor: $anchor_wer"
echo "ours:   $ours_wer"

echo "== decoding time of all ${#files[@]} recordings"
anchor_cmd="for f in ${files[*]}; do pocketsphinx_continuous -infile \$f -logfn /dev/null >/dev/null; done"
ours_cmd="for f in ${files[*]}; do $bench decode \$f >/dev/null; done"
hyperfine --warmup "$warmup" --runs "$runs" --export-csv "$out/times.csv" \
  -n anchor "$anchor_cmd" -n ours "$ours_cmd"
# command,mean,stddev,median,user,system,min,max
awk -F, 'NR > 1 { mean[$1] = $2; median[$1] = $4; cpu[$1] = $5 + $6 }
  END {
    printf "ratio ours/anchor: mean %.3f, median %.3f, CPU time %.3f\n",
      mean["ours"] / mean["anchor"], median["ours"] / median["anchor"], cpu["ours"] / cpu["anchor"]
  }' "$out/times.csv"

echo "== final text after the last buffer (real-time pace)"
"$bench" latency "${files[@]}"
