#!/usr/bin/env bash
# Builds the benchmarks (build-bench/, Release), runs every one of them at
# the lowest priority, one after the other, and writes docs/PERFORMANCE.md
# from that one run, with the machine it ran on.
#
#   bench/run.sh          (at normal priority: it puts each step at nice 19 itself)
#
# Raw results stay in build-bench/results/. Needs libbenchmark-dev,
# gpsd-clients (gpsdecode), gpsd, chronyd (scripts/chronyd-path.sh), ntpsec-ntpdig, xvfb, libx11-dev,
# Qt 6 Widgets and python3, and root (chronyd on port 123, and the program
# starts without its clock warning only with the right to set the clock); a
# figure whose tool is missing is reported as not measured.
# Start-up: the program is timed beside the minimal window once the window
# exists (app/FormMain.cpp); until then only the minimal window is.
# The GPS setting latency also runs at the program's own priority: a waiting
# time at nice 19 on a busy machine says more about the machine than about us.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh bench

out=build-bench
results=$out/results
rm -rf "$results"
mkdir -p "$results"

app=OFF
[[ -f app/FormMain.cpp ]] && app=ON
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVIK_BUILD_TESTS=OFF \
  -DTALVIK_BUILD_BENCH=ON -DTALVIK_BUILD_APP=$app >/dev/null
nice -n 19 cmake --build "$out"

bench=$out/bench/talvik_bench
echo "== decoding"
nice -n 19 "$bench" --benchmark_filter='Captures' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out_format=json \
  --benchmark_out="$results/decode.json"
echo "== port listing"
nice -n 19 "$bench" --benchmark_filter='ListerComPort|DeviceHolders' --benchmark_min_time=2 \
  --benchmark_out_format=json --benchmark_out="$results/ports.json"

echo "== gpsdecode"
"$out/bench/talvik_bench_sentences" >"$results/sentences.nmea"
if command -v gpsdecode >/dev/null; then
  nice -n 19 bench/gpsdecode.sh "$results/sentences.nmea" 20 5 | tee "$results/gpsdecode.txt"
else
  echo "gpsdecode missing (package gpsd-clients): not measured"
fi

nmea=${TALVIK_NMEA_DIR:-../shared/data/nmea}
echo "== reader cost against gpsd (60 s)"
capture=$nmea/gpsd-haicom-305N.log
if [[ -x /usr/sbin/gpsd && -f $capture ]]; then
  nice -n 19 "$out/bench/talvik_bench_reader_cost" "$capture" 60 "$out/bench/talvik_bench_link" \
    2>"$results/reader_cost.err" | tee "$results/reader_cost.txt"
  # What the alternation corrects: each reader always woken first, 20 s each.
  for order in ours-first gpsd-first; do
    nice -n 19 "$out/bench/talvik_bench_reader_cost" "$capture" 20 "$out/bench/talvik_bench_link" \
      /usr/sbin/gpsd "$order" 2>>"$results/reader_cost.err" | tee "$results/reader_cost_$order.txt"
  done
else
  echo "gpsd (package gpsd) or $capture missing: not measured"
fi

echo "== reader throughput (5 s)"
if [[ -f $capture ]]; then
  nice -n 19 "$out/bench/talvik_bench_reader_throughput" "$capture" 5 | tee "$results/reader_throughput.txt"
else
  echo "$capture missing: not measured"
fi

echo "== reader wake-ups (3 x 10 s)"
nice -n 19 "$out/bench/talvik_bench_wakeups" 10 | tee "$results/wakeups.txt"

window=$out/bench/talvik_bench_window
echo "== GPS setting latency"
if [[ -x $window ]]; then
  "$window" gps 1000 | sed "s/^/own_/" | tee "$results/gps_latency.txt"
  nice -n 19 "$window" gps 1000 | sed 's/^/nice19_/' | tee -a "$results/gps_latency.txt"
else
  echo "the window is not built: not measured"
fi

echo "== the GPS time for chronyd"
nice -n 19 "$out/bench/talvik_bench_chrony_feed" 30 | tee "$results/chrony_feed.txt"

echo "== SNTP against chrony"
if [[ -x $window && $(id -u) == 0 ]] && scripts/chronyd-path.sh >/dev/null &&
  command -v ntpdig >/dev/null; then
  nice -n 19 bench/sntp.sh 127.0.0.88 20 | tee "$results/sntp.txt"
else
  echo "needs root, the window, chrony and ntpdig: not measured"
fi

echo "== NTS against chrony"
if [[ -x $out/bench/talvik_bench_nts ]] && command -v unshare >/dev/null &&
  command -v openssl >/dev/null && scripts/chronyd-path.sh >/dev/null; then
  NTS_BENCH=$out/bench/talvik_bench_nts nice -n 19 bench/nts.sh 50 | tee "$results/nts.txt"
else
  echo "needs unshare, openssl and chrony: not measured"
fi

echo "== the window during an Internet exchange"
if [[ -x $window ]] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  bench/stall.sh 5 | tee "$results/stall.txt"
else
  echo "needs the window, unshare and ip: not measured"
fi

echo "== start-up"
if [[ -x $out/bench/talvik_minimal_window && -x $out/bench/talvik_window_watch ]] &&
  command -v xvfb-run >/dev/null; then
  programs=(minimal "$out/bench/talvik_minimal_window" " Minimal window"
            minimal_text "$out/bench/talvik_minimal_text_window" " Minimal window")
  [[ $app == ON ]] && programs+=(talvik "$out/app/Talvik_Time" " Talvik Time")
  # The program with its icons drawn at run time: what the build-time icons save.
  [[ -x $out/bench/talvik_time_svg_icons ]] &&
    programs+=(talvik_svg_icons "$out/bench/talvik_time_svg_icons" " Talvik Time")
  nice -n 19 bench/startup.sh 20 "${programs[@]}" | tee "$results/startup.txt"
  if command -v valgrind >/dev/null; then
    pairs=()
    for ((i = 0; i < ${#programs[@]}; i += 3)); do pairs+=("${programs[i]}" "${programs[i + 1]}"); done
    nice -n 19 bench/startup_instructions.sh "${pairs[@]}" | tee "$results/startup_instructions.txt"
  else
    echo "valgrind missing: start-up instructions not counted"
  fi
else
  echo "Qt 6 Widgets, libx11-dev or xvfb missing: not measured"
fi

mkdir -p docs
python3 bench/report.py "$results" >docs/PERFORMANCE.md
echo "wrote docs/PERFORMANCE.md"
