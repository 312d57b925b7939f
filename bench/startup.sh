#!/usr/bin/env bash
# Start-up time and peak memory of Qt programs, side by side: each program is
# started RUNS times (the programs in turn) on one virtual X server; a run
# measures from exec to the mapping of the program's window of the given
# title, lets the program settle for 1 s, ends it and reads its maximum RSS
# (talvik_window_watch). Prints per program the median and 90th percentile
# of the start-up, the same of the CPU time it had used when its window
# appeared, and the median peak memory:
#   <label> runs=<n> shown_ms_p50=<ms> shown_ms_p90=<ms> cpu_ms_p50=<ms> cpu_ms_p90=<ms>
#           max_rss_kb_p50=<kB>
#
#   bench/startup.sh RUNS LABEL PROGRAM TITLE [LABEL PROGRAM TITLE ...]
# e.g.
#   bench/startup.sh 20 minimal build-bench/bench/talvik_minimal_window " Minimal window" \
#                       talvik build-bench/app/Talvik_Time " Talvik Time"
# Needs xvfb (xvfb-run) and the watcher built in build-bench (bench/run.sh
# builds it), or WATCH pointing at it.
#
# The programs run on a D-Bus session bus of their own, as in any desktop
# session (bench/startup/session.sh); SESSION_BUS=none measures without one.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/startup/session.sh
enter_session "$0" "$@"

runs=${1:?usage: $0 RUNS LABEL PROGRAM TITLE [...]}
shift
watch=${WATCH:-build-bench/bench/talvik_window_watch}

labels=() programs=() titles=()
while [[ $# -ge 3 ]]; do
  labels+=("$1") programs+=("$2") titles+=("$3")
  shift 3
done

results=$(mktemp -d /tmp/talvik-startup.XXXXXX)
trap 'rm -rf "$results"' EXIT

# One run of each first, not counted: the first start reads the libraries
# and fonts from disk.
for i in "${!labels[@]}"; do
  "$watch" "${titles[$i]}" 0 "${programs[$i]}" >/dev/null
done
for _ in $(seq "$runs"); do
  for i in "${!labels[@]}"; do
    "$watch" "${titles[$i]}" 1000 "${programs[$i]}" >>"$results/${labels[$i]}"
  done
done

percentile() {  # percentile <p> : the p-th percentile of the numbers on stdin
  sort -g | awk -v p="$1" '{a[NR] = $1} END {i = int(p / 100 * (NR - 1) + 0.5) + 1; print a[i]}'
}
for label in "${labels[@]}"; do
  f=$results/$label
  shown=$(sed -E 's/.*shown_ms=([0-9.]+).*/\1/' "$f")
  cpu=$(sed -E 's/.*cpu_ms=([0-9.]+).*/\1/' "$f")
  rss=$(sed -E 's/.*max_rss_kb=([0-9]+).*/\1/' "$f")
  echo "$label runs=$(wc -l <"$f") shown_ms_p50=$(percentile 50 <<<"$shown")" \
    "shown_ms_p90=$(percentile 90 <<<"$shown") cpu_ms_p50=$(percentile 50 <<<"$cpu")" \
    "cpu_ms_p90=$(percentile 90 <<<"$cpu") max_rss_kb_p50=$(percentile 50 <<<"$rss")"
done
