#!/usr/bin/env bash
# Times Debian gpsd's gpsdecode (package gpsd-clients) over a file of NMEA
# lines: it frames, checks and decodes every line and writes its JSON
# reports (thrown away here). The file is read REPEAT times in a row so that
# the process's start is a small part of the time; the figure is the median
# of RUNS runs, in CPU seconds (user + system), and sentences per CPU second.
#
#   bench/gpsdecode.sh FILE [REPEAT [RUNS]]
# prints:
#   gpsdecode_sentences=<n> gpsdecode_cpu_s=<median s> gpsdecode_sentences_per_s=<rate>
set -euo pipefail

file=${1:?usage: $0 FILE [REPEAT [RUNS]]}
repeat=${2:-20}
runs=${3:-5}
command -v gpsdecode >/dev/null || { echo "gpsdecode missing: apt-get install gpsd-clients" >&2; exit 1; }

input=$(mktemp /tmp/talvik-gpsdecode.XXXXXX)
trap 'rm -f "$input"' EXIT
for _ in $(seq "$repeat"); do cat "$file"; done >"$input"
sentences=$(grep -c '^\$' "$input")

times=()
for _ in $(seq "$runs"); do
  t=$( { /usr/bin/time -f '%U %S' gpsdecode <"$input" >/dev/null; } 2>&1 | tail -n 1)
  times+=("$(awk '{printf "%.3f", $1 + $2}' <<<"$t")")
done
median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
rate=$(awk -v n="$sentences" -v t="$median" 'BEGIN {printf "%.0f", (t > 0 ? n / t : 0)}')
echo "gpsdecode_sentences=$sentences gpsdecode_cpu_s=$median gpsdecode_sentences_per_s=$rate"
