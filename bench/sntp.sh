#!/usr/bin/env bash
# SNTP against chrony: chronyd (-x: it never touches this machine's clock)
# serves this machine's time on ADDRESS port 123 (loopback); the window's
# Internet command and single exchanges of our client are timed against it
# (talvik_bench_window sntp), then `ntpdig` (query only: never -s or -S)
# asks the same server RUNS times. Needs root (port 123), chronyd
# (scripts/chronyd-path.sh) and ntpsec-ntpdig. Prints the lines of talvik_bench_window, then
#   ntpdig runs=<n> p50_ms=<offset> min_ms=<offset> max_ms=<offset>
#
#   bench/sntp.sh [ADDRESS [RUNS]]      (default 127.0.0.88, 20)
set -euo pipefail
cd "$(dirname "$0")/.."

address=${1:-127.0.0.88}
runs=${2:-20}
window=${WINDOW:-build-bench/bench/talvik_bench_window}
[[ $address == 127.* ]] || { echo "loopback addresses only" >&2; exit 2; }

dir=$(mktemp -d /tmp/talvik-bench-chrony.XXXXXX)
cat >"$dir/chrony.conf" <<CONF
port 123
bindaddress $address
allow 127.0.0.0/8
local stratum 10
cmdport 0
pidfile $dir/chronyd.pid
driftfile $dir/drift
CONF
"$(scripts/chronyd-path.sh)" -x -d -u root -f "$dir/chrony.conf" >"$dir/chronyd.log" 2>&1 &
chronyd=$!
trap 'kill "$chronyd" 2>/dev/null; wait "$chronyd" 2>/dev/null; rm -rf "$dir"' EXIT

# Serving within about 0.1 s of its start.
for _ in $(seq 50); do
  ntpdig -t 1 "$address" >/dev/null 2>&1 && break
  sleep 0.1
done

"$window" sntp "$address" "$runs"

offsets=()
for _ in $(seq "$runs"); do
  # "2026-12-15 07:40:00.123456 (+0000) +0.000012 +/- 0.000123 127.0.0.88 s10 no-leap"
  offset=$(ntpdig -t 2 "$address" | awk '{print $4}')
  offsets+=("$(awk -v o="$offset" 'BEGIN {printf "%.3f", o * 1000}')")
  sleep 0.05
done
printf '%s\n' "${offsets[@]}" | sort -g | awk -v n="${#offsets[@]}" '
  {a[NR] = $1} END {printf "ntpdig runs=%d p50_ms=%.3f min_ms=%.3f max_ms=%.3f\n",
                    n, a[int((NR + 1) / 2)], a[1], a[NR]}'
