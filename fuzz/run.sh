#!/usr/bin/env bash
# Builds and runs fuzz targets for a given time, at the lowest priority
# unless told otherwise (TALVIK_FUZZ_NICE), each seeded from the receiver
# captures, and prints one line per target:
#   <target>: <runs> runs in <s> s, coverage <n>, corpus <n>, <n> crash file(s)
#
#   fuzz/run.sh TARGET SECONDS     one target (nmea, number_text, ...)
#   fuzz/run.sh all SECONDS        every target of fuzz/, one after the other
#                                  (TALVIK_FUZZ_JOBS=N: N at a time)
#
# Nothing is written into the tree but the binaries under build/fuzz. Per
# target, under TALVIK_FUZZ_DIR (default /tmp/talvik-fuzz):
#   <target>/seeds/       rewritten at each run, from the captures or from
#                         fuzz/seeds/<target>/ in the tree
#   <target>/corpus/      what the fuzzer found; kept from run to run
#   <target>/artifacts/   crash-*, leak-*, timeout-*, oom-* inputs
#   <target>/log          the fuzzer's whole output
# Captures: TALVIK_NMEA_DIR, by default ../shared/data/nmea from the
# project root; without them the targets start from their built-in seeds.
#
# Reproducing a crash file: build/fuzz/<target>_fuzz <crash file>
# The exit status is 1 when any target left a crash file or failed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET|all SECONDS" >&2
  exit 2
fi
what=$1
seconds=$2
root=$PWD
captures=$(realpath -m "${TALVIK_NMEA_DIR:-../shared/data/nmea}")
work=${TALVIK_FUZZ_DIR:-/tmp/talvik-fuzz}

capture_files() {
  local f
  for f in "$captures"/*.log "$captures"/*.txt; do
    [[ -f $f ]] && echo "$f"
  done
  return 0
}

# Every distinct GGA, GSA, GSV and RMC sentence of every talker, cut before
# the checksum as the reader hands them over; at most 200 from each capture.
seed_sentences() {
  local dir=$1 n=0 f s
  while IFS= read -r f; do
    while IFS= read -r s; do
      printf '%s' "$s" >"$dir/sentence-$n"
      n=$((n + 1))
    done < <(grep -aoE '\$[A-Z]{2}(GGA|GSA|GSV|RMC)[^*]*' "$f" | tr -d '\r' | awk '!seen[$0]++' |
      head -n 200)
  done < <(capture_files)
}

# The captures' distinct fields (the numbers the decoders convert), and the
# texts at the edges of the integer and real rules.
seed_number_texts() {
  local dir=$1 n=0 s
  while IFS= read -r s; do
    printf '%s' "$s" >"$dir/field-$n"
    n=$((n + 1))
  done < <(capture_files | xargs -r cat 2>/dev/null | tr -d '\r' | grep -aE '^\$[A-Z]{2}(GGA|GSA|GSV|RMC),' |
    cut -d'*' -f1 | tr ',' '\n' | grep -aE '^[-+0-9.]+$' | awk '!seen[$0]++' | head -n 2000)
  for s in 0 -0 2147483647 2147483648 -2147483648 -2147483649 '$7FFFFFFF' '-$80000000' \
    '0x7fffffff' 'X80000000' '  +12' '00000000000000000000042' ' 1.5 ' '-.5e-3' '1e308' \
    '1e309' '4.9e-324' '2.2250738585072014e-308' '5.' '+1E+1' '1,5'; do
    printf '%s' "$s" >"$dir/edge-$n"
    n=$((n + 1))
  done
}

# The reader's slot: byte streams as a port delivers them, that is the
# captures themselves (binary frames and bad checksums included), cut in
# pieces of at most 4 KiB.
seed_byte_streams() {
  local dir=$1 f
  while IFS= read -r f; do
    split -b 4096 -a 4 "$f" "$dir/$(basename "$f")-"
  done < <(capture_files)
}

# The SNTP reply's slot: a server's 48-byte reply in mode 4, stratum 2, and
# the sizes around it.
seed_datagrams() {
  local dir=$1
  local reply='\x24\x02\x06\xe9\x00\x00\x00\x10\x00\x00\x00\x20\x7f\x00\x00\x01'
  reply+='\xeb\x0c\x5a\x00\x00\x00\x00\x00\xeb\x0c\x5a\x10\x00\x00\x00\x00'
  reply+='\xeb\x0c\x5a\x11\x10\x00\x00\x00\xeb\x0c\x5a\x11\x20\x00\x00\x00'
  printf "$reply" >"$dir/reply-48"
  head -c 47 "$dir/reply-48" >"$dir/reply-47"
  { cat "$dir/reply-48"; printf '\0\0\0\1'; } >"$dir/reply-52"
  : >"$dir/empty"
}

# Seeds kept in the tree, fuzz/seeds/<target>/: the inputs that found a
# fault, and the edges of the rules, written once.
seed_committed() {  # seed_committed <target> <dir>
  cp "fuzz/seeds/$1"/* "$2"/
}

# Seeds and libFuzzer options of each target. A new fuzz/<Name>Fuzz.cpp
# needs a line here only when the defaults (sentence seeds) do not fit.
configure() {  # configure <target> <seed dir>; sets options
  options=()
  case $1 in
    number_text) seed_number_texts "$2"; options=(-max_len=64) ;;
    framing) seed_byte_streams "$2"; options=(-max_len=8192) ;;
    sntp_reply) seed_datagrams "$2"; options=(-max_len=101) ;;  # mode byte + 0..100
    clock_request) seed_committed clock_request "$2"; options=(-max_len=128) ;;
    nts) seed_committed nts "$2"; options=(-max_len=2048) ;;
    bus_answer) seed_committed bus_answer "$2"; options=(-max_len=4096) ;;
    *) seed_sentences "$2" ;;
  esac
}

targets=()
if [[ $what == all ]]; then
  for src in fuzz/*Fuzz.cpp; do
    targets+=("$(sed -E 's/([a-z0-9])([A-Z])/\1_\2/g' <<<"$(basename "$src" Fuzz.cpp)" |
      tr '[:upper:]' '[:lower:]')")
  done
else
  targets=("$what")
fi

fuzz/build.sh "${targets[@]}"

# Runs one target; prints its line (and the start of a crash report), and
# fails when it crashed or left a crash file.
fuzz_target() {  # fuzz_target <target>
  local t=$1 dir=$work/$1 before start rc=0 elapsed runs cov corpus crashes
  rm -rf "$dir/seeds"
  mkdir -p "$dir/seeds" "$dir/corpus" "$dir/artifacts"
  configure "$t" "$dir/seeds"
  before=$(find "$dir/artifacts" -type f | wc -l)
  start=$(date +%s)
  # New inputs go to the first directory: the corpus, never the seeds.
  (cd "$dir" && nice -n "$niceness" "$root/build/fuzz/${t}_fuzz" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${options[@]}" \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$dir/seeds") >"$dir/log" 2>&1 || rc=$?
  elapsed=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  cov=$({ grep -oE 'cov: [0-9]+' "$dir/log" || true; } | tail -n 1 | cut -d' ' -f2)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  crashes=$(($(find "$dir/artifacts" -type f | wc -l) - before))
  echo "$t: ${runs:-?} runs in $elapsed s, coverage ${cov:-?}, corpus $corpus," \
    "$crashes crash file(s) (exit $rc; log $dir/log)"
  if [[ $rc -ne 0 || $crashes -ne 0 ]]; then
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.* mismatch on )' "$dir/log" | head -n 5 || true
    return 1
  fi
}

# TALVIK_FUZZ_JOBS targets at a time (default 1), at TALVIK_FUZZ_NICE
# (default 19: long runs leave the machine to its users); their lines come
# in the targets' order.
jobs=${TALVIK_FUZZ_JOBS:-1}
niceness=${TALVIK_FUZZ_NICE:-19}
lines=$(mktemp -d)
trap 'rm -rf "$lines"' EXIT
pids=()
for i in "${!targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  fuzz_target "${targets[$i]}" >"$lines/$i" 2>&1 &
  pids[i]=$!
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$lines/$i"
done
exit $status
