#!/usr/bin/env bash
# Two comparisons, each in one run of this script:
#  1. the download digest (sha256_file_bench) against `openssl dgst -sha256` on the same
#     1 GiB file, warm in the page cache (goal: at least 0.95 of openssl's throughput);
#  2. `quorvane download` of a 500 MB file from a loopback server against `curl -o` of the
#     same URL (goal: at most 1.1 x curl's time), with quorvane's peak memory (goal: < 50 MB).
#     A third command does what the download does besides fetching (digest, flush to disk):
#     `curl -o` + `openssl dgst -sha256` + `sync FILE`, for a like-for-like comparison.
# Usage: bash bench/download_bench.sh [build folder]. Needs hyperfine, openssl, curl.
# The big files live in a temporary folder that is removed at the end.
# QUORVANE_BENCH_SMOKE=1 (bench/smoke.sh): 1 MiB and 1 MB files, one run of each command.
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [[ ${QUORVANE_BENCH_SMOKE:-} == 1 ]]; then
  sha_size=1048576 size=1000000 sha_runs=(--warmup 0 --runs 1) download_runs=(--runs 1)
else
  sha_size=1073741824 size=500000000 sha_runs=(--warmup 1 --runs 5) download_runs=(--runs 3)
fi

echo "== SHA-256 of $((sha_size / 1048576)) MiB"
head -c "$sha_size" /dev/urandom > "$work/one-gib"
cat "$work/one-gib" > /dev/null
hyperfine "${sha_runs[@]}" --export-json "$work/sha.json" \
  -n openssl "openssl dgst -sha256 $work/one-gib" \
  -n quorvane "$build/bench/sha256_file_bench $work/one-gib"
[ "$(openssl dgst -sha256 -r "$work/one-gib" | cut -d' ' -f1)" = \
  "$("$build/bench/sha256_file_bench" "$work/one-gib" | cut -d' ' -f1)" ] || {
  echo "digests differ" >&2; exit 1; }
rm -f "$work/one-gib"

echo "== download of $((size / 1000000)) MB over loopback"
"$build/tests/support/quorvane_test_http_server" "$size" > "$work/url" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/url" ] && break; sleep 0.1; done
url=$(cat "$work/url")
file=test-download-bench.bin
curl -s -o "$work/reference" "$url/x"
digest=$(openssl dgst -sha256 -r "$work/reference" | cut -d' ' -f1)
rm -f "$work/reference"
mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/cfg" \
  XDG_RUNTIME_DIR="$work/run" QUORVANE_MODEL_HUB="$url" \
  QUORVANE_TEST_DOWNLOAD_MODEL="$file:$size:$digest"
models="$work/data/Quorvane/Models"
hyperfine "${download_runs[@]}" --export-json "$work/download.json" \
  -n curl --prepare "rm -f $work/curl-out" "curl -s -o $work/curl-out $url/x" \
  -n curl+verify+sync --prepare "rm -f $work/curl-out" \
  "curl -s -o $work/curl-out $url/x && openssl dgst -sha256 $work/curl-out && sync $work/curl-out" \
  -n quorvane --prepare "rm -f $models/$file" "$build/src/app/quorvane download test-download"
rm -f "$work/curl-out" "$models/$file"
/usr/bin/time -v "$build/src/app/quorvane" download test-download 2> "$work/time.txt" > /dev/null
grep -E "Maximum resident|Elapsed" "$work/time.txt"

ratio() { # mean of command $2 / mean of command $3 in hyperfine json $1
  awk -v a="$2" -v b="$3" '
    /"command"/ { gsub(/[",]/, "", $2); name = $2 }
    /"mean"/ { gsub(/,/, "", $2); mean[name] = $2 }
    END { printf "%.3f\n", mean[a] / mean[b] }' "$1"
}
echo "throughput quorvane/openssl (openssl time / ours): $(ratio "$work/sha.json" openssl quorvane)"
echo "time quorvane download / curl: $(ratio "$work/download.json" quorvane curl)"
echo "time quorvane download / curl+verify+sync: $(ratio "$work/download.json" quorvane curl+verify+sync)"
