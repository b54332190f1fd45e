# shellcheck shell=bash
# Sourced by the benchmarks that time `quorvane transcribe` through an outside runtime.
# parakeet_standin WORK BODY: a Parakeet model folder of placeholder files under WORK's
# data folder, and WORK/res/parakeet, a stand-in runtime whose shell body is BODY.
parakeet_standin() {
  local model="$1/data/Quorvane/Models/parakeet-tdt-0.6b-v3-int8" f
  mkdir -p "$model" "$1/res"
  for f in vocab.txt config.json encoder-model.int8.onnx decoder_joint-model.int8.onnx; do
    : >"$model/$f"
  done
  printf '#!/bin/sh\n%s\n' "$2" >"$1/res/parakeet"
  chmod 755 "$1/res/parakeet"
}
