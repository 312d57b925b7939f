#!/usr/bin/env bash
# Builds the libFuzzer target for the sentence splitter, the four decoders
# and the rating helpers, with clang, AddressSanitizer and UBSan. Kept out of
# the CMake build.
#
#   fuzz/build.sh              builds build/fuzz/nmea_fuzz
#   fuzz/build.sh seed DIR     also writes a seed corpus into DIR from the
#                              receiver captures (TALVIK_NMEA_DIR, by default
#                              ../shared/data/nmea from the project root)
#
# Run it with crash files kept out of the tree, for example:
#   nice -n 19 build/fuzz/nmea_fuzz -max_total_time=300 -jobs=1 \
#     -artifact_prefix=/tmp/talvik-fuzz/artifacts/ /tmp/talvik-fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/fuzz
mkdir -p "$out"

# Every core source: the link's file needs the rest of the core.
mapfile -t sources < <(find common clock timezone udp sntp serial gps netstate uibridge \
  -name '*.cpp' 2>/dev/null | sort)

clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. fuzz/NmeaFuzz.cpp "${sources[@]}" -lcap -pthread -o "$out/nmea_fuzz"
echo "built $out/nmea_fuzz"

if [[ ${1:-} == seed ]]; then
  corpus=${2:?seed needs a corpus directory}
  captures=${TALVIK_NMEA_DIR:-../shared/data/nmea}
  mkdir -p "$corpus"
  # Distinct GGA, GSA, GSV and RMC sentences of every talker, cut before the
  # checksum as the reader hands them over; at most 200 from each capture.
  n=0
  for f in "$captures"/*.log "$captures"/*.txt; do
    [[ -f $f ]] || continue
    while IFS= read -r s; do
      printf '%s' "$s" >"$corpus/seed-$n"
      n=$((n + 1))
    done < <(grep -aoE '\$[A-Z]{2}(GGA|GSA|GSV|RMC)[^*]*' "$f" | tr -d '\r' | awk '!seen[$0]++' |
      head -n 200)
  done
  echo "seeded $n inputs into $corpus"
fi
