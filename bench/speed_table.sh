#!/usr/bin/env bash
# The figures a user feels, for several builds side by side in one run, as one table:
# second hotkey press to text and hotkey to first buffer (bench/app_latency.sh, with the
# stage medians of both paths), `--version`, `--help` and `toggle` as whole processes
# (time, peak memory, libraries loaded), `transcribe` of a 60 s 48 kHz stereo float CAF
# with a runtime that prints one word against sox converting it, and idle memory.
# QUORVANE_BENCH_SMOKE=1 runs every command once, on a 5 s recording (bench/smoke.sh).
# Medians with [min–max]. The whole-process timings of all builds run in one hyperfine
# run each, so their ratios hold on a busy machine.
# Run inside the test session:
#   bash scripts/test-env bash bench/speed_table.sh LABEL=BUILD... [-- ROUNDS]
# e.g. bench/speed_table.sh a27dfee=../i28-base-a27dfee/build before=../base/build after=build
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
labels=() builds=()
rounds=10
while (($#)); do
  if [[ $1 == -- ]]; then
    rounds=$2
    break
  fi
  labels+=("${1%%=*}")
  builds+=("$(cd "${1#*=}" && pwd)")
  shift
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=${#builds[@]}
# QUORVANE_BENCH_SMOKE=1 (bench/smoke.sh): one run of every command and a 5 s recording.
if [[ ${QUORVANE_BENCH_SMOKE:-} == 1 ]]; then
  cli_runs=(-w 0 -r 1) transcribe_runs=(-w 0 -r 1) samples=1 seconds=5
else
  cli_runs=(-w 5 -r 40) transcribe_runs=(-w 3 -r 20) samples=5 seconds=60
fi

# Dictation latency and idle memory, one build after the other.
for ((i = 0; i < n; i++)); do
  echo "== ${labels[i]}: bench/app_latency.sh ${builds[i]} $rounds" >&2
  LATENCY_OUT="$work/latency.$i" bash "$here/app_latency.sh" "${builds[i]}" "$rounds" >&2
done

# Whole processes: the command line with no program running.
commands=()
for ((i = 0; i < n; i++)); do
  q=${builds[i]}/src/app/quorvane
  for args in --version --help toggle; do
    commands+=("$q $args")
  done
done
hyperfine -N -i "${cli_runs[@]}" --export-json "$work/cli.json" "${commands[@]}" >&2
for ((i = 0; i < n; i++)); do
  q=${builds[i]}/src/app/quorvane
  for args in --version --help toggle; do
    for _ in $(seq "$samples"); do
      { /usr/bin/time -f %M "$q" "$args" 2>&1 >/dev/null || true; } | tail -1
    done | sort -n | sed -n "$(((samples + 1) / 2))p" >"$work/rss.$i.$args"
    { LD_DEBUG=files "$q" "$args" 2>&1 >/dev/null || true; } | grep -o 'file=[^ ]*' | sort -u |
      wc -l >"$work/libs.$i.$args"
  done
done

# transcribe against sox, on the same file, in one run. The runtime is an outside program
# (Parakeet's) that prints one word: whisper models run inside the program.
mkdir -p "$work"/{res,data/Quorvane/Models,cfg,run,home}
chmod 700 "$work/run"
# shellcheck source=bench/parakeet_standin.sh
source "$here/parakeet_standin.sh"
parakeet_standin "$work" 'echo hello'
sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/rec.caf" synth "$seconds" sine 440
transcribes=("sox $work/rec.caf -r 16000 -c 1 -b 16 $work/out.wav")
for ((i = 0; i < n; i++)); do
  transcribes+=("${builds[i]}/src/app/quorvane transcribe $work/rec.caf --model parakeet-tdt-0.6b-v3-int8")
done
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/cfg" \
  XDG_RUNTIME_DIR="$work/run" QUORVANE_RESOURCE_DIR="$work/res" \
  hyperfine -N "${transcribe_runs[@]}" --export-json "$work/transcribe.json" "${transcribes[@]}" >&2

python3 - "$work" "$rounds" "$seconds" "${labels[@]}" <<'EOF'
import json, statistics, sys
work, rounds, seconds, labels = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
n = len(labels)

def figures(i):
    values = {}
    for line in open(f"{work}/latency.{i}"):
        name, value = line.split()
        if value != "-":
            values.setdefault(name, []).append(float(value))
    return values

def spread(values, unit="ms"):
    if not values:
        return "-"
    return f"{statistics.median(values):.0f} {unit} [{min(values):.0f}–{max(values):.0f}]"

lat = [figures(i) for i in range(n)]
cli = json.load(open(f"{work}/cli.json"))["results"]
tx = json.load(open(f"{work}/transcribe.json"))["results"]
sox = tx[0]

def whole(i, args):
    r = cli[i * 3 + ["--version", "--help", "toggle"].index(args)]
    ms = [t * 1000 for t in r["times"]]
    rss = open(f"{work}/rss.{i}.{args}").read().strip()
    libs = open(f"{work}/libs.{i}.{args}").read().strip()
    return f"{spread(ms)}, {int(rss) / 1024:.1f} MB, {libs} objects"

head = "| what | " + " | ".join(labels) + " | goal |"
print(head)
print("|---" * (n + 2) + "|")
rows = [
    ("second hotkey press → text in the focused window (X11, built-in recognizer)",
     [spread(l.get("stop-text", [])) for l in lat], "≤ 0.30 s + final-text time + 30 ms"),
    ("hotkey press → first captured audio buffer",
     [spread(l.get("hotkey-buffer", [])) for l in lat], "≤ one buffer + 15 ms, every round"),
]
for args in ["--version", "--help", "toggle"]:
    rows.append((f"`quorvane {args}`, whole process (time, peak RSS, objects loaded)",
                 [whole(i, args) for i in range(n)], "≤ 10 ms, ≤ 8 MB"))
# On a shared machine a process that hands work between threads and a child waits for the
# processor at each hand-over; the processor time (user + system, means) shows the work.
cpu = lambda r: (r["user"] + r["system"]) * 1000
rows.append((f"`quorvane transcribe` {seconds} s 48 kHz stereo CAF ÷ sox to 16 kHz WAV: median wall "
             "time; processor time",
             [f"{tx[i + 1]['median'] / sox['median']:.2f}× sox ({tx[i + 1]['median'] * 1000:.0f} ms "
              f"[{tx[i + 1]['min'] * 1000:.0f}–{tx[i + 1]['max'] * 1000:.0f}], sox "
              f"{sox['median'] * 1000:.0f} ms); {cpu(tx[i + 1]) / cpu(sox):.2f}× sox "
              f"({cpu(tx[i + 1]):.0f} ms, sox {cpu(sox):.0f} ms)" for i in range(n)],
             "≤ 0.5× sox"))
rows.append(("idle resident memory after start (model unloaded 35 s later)",
             [f"{l['idle-rss-kb'][0] / 1024:.1f} MB ({l['unloaded-rss-kb'][0] / 1024:.1f} MB)"
              for l in lat], "< 40 MB"))
for what, cells, goal in rows:
    print(f"| {what} | " + " | ".join(cells) + f" | {goal} |")

stages = [("a-key-seen", "hotkey seen"), ("a-engine-start", "audio engine started"),
          ("a-stream-ready", "capture stream ready"), ("a-first-buffer", "first buffer"),
          ("b-key-seen", "second hotkey seen"), ("b-final-text", "recognizer's final text"),
          ("b-paste-scheduled", "paste scheduled"), ("b-clipboard-written", "clipboard written"),
          ("b-key-posted", "paste key posted"), ("b-text-seen", "text in the window")]
print()
print(f"Stage medians over {rounds} rounds, ms after the key press (first path) or the second "
      "press (second path); '-' where a build has no such trace point:")
print()
print("| stage | " + " | ".join(labels) + " |")
print("|---" * (n + 1) + "|")
for key, name in stages:
    cells = [f"{statistics.median(l[key]):.0f}" if l.get(key) else "-" for l in lat]
    print(f"| {name} | " + " | ".join(cells) + " |")
EOF
