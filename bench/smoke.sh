#!/usr/bin/env bash
# A smoke run of one benchmark: it starts, measures one round on its smallest size and
# prints its figures. Nothing is timed against a goal; a benchmark that cannot start or
# stops with an error fails. The build runs each as the test bench_smoke.NAME (label
# bench-smoke), inside the test session of scripts/test-env.
#   bash bench/smoke.sh BUILD NAME
# NAME is a script of bench/ without .sh (app_latency, download_bench, ...) or one of the
# benchmark programs run on their own: convert_bench, screenshot_scan_bench,
# text_shaping_bench. Each run gets folders of its own for HOME and the XDG folders, so
# it never meets another test's program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config,data,runtime}
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/runtime QUORVANE_BENCH_SMOKE=1
cd "$work"
case "$name" in
  app_latency | startup_windows) exec bash "$here/$name.sh" "$build" 1 ;;
  speed_table) exec bash "$here/speed_table.sh" "smoke=$build" -- 1 ;;
  recognizer_bench | whisper_bench) exec bash "$here/$name.sh" "$build" 1 ;;
  download_bench | transcribe_memory) exec bash "$here/$name.sh" "$build" ;;
  convert_bench) exec "$build/bench/convert_bench" ;;
  screenshot_scan_bench) exec "$build/bench/screenshot_scan_bench" 1 ;;
  text_shaping_bench) exec "$build/bench/text_shaping_bench" --benchmark_min_time=0.01 ;;
  *)
    echo "smoke.sh: no benchmark named '$name'" >&2
    exit 2
    ;;
esac
