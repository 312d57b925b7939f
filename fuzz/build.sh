#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UBSan (no recovery). Every file fuzz/<Name>Fuzz.cpp is one target, built as
# build/fuzz/<name>_fuzz (NmeaFuzz.cpp -> nmea_fuzz, NumberTextFuzz.cpp ->
# number_text_fuzz).
#
#   fuzz/build.sh               builds every target
#   fuzz/build.sh nmea ...      builds the named targets only
#
# The core's layers are built once with clang and the same sanitizers by the
# project's own CMake files (build/fuzz/core, the Qt window and the tests
# left out), so a source that a folder adds to its layer is in every target
# without a change here. A target that needs more than the core names the
# extra files in a comment line of its own:
#   // fuzz-sources: tests/support/FakeClock.cpp tests/support/FakeTimeZone.cpp
# (paths from the project root; tests/ is on the include path, so
# "support/FakeClock.h" resolves).
#
# Running them, seeded from the receiver captures: fuzz/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/fuzz
mkdir -p "$out"

# "NumberText" -> "number_text"
target_name() { sed -E 's/([a-z0-9])([A-Z])/\1_\2/g' <<<"$1" | tr '[:upper:]' '[:lower:]'; }

flags=(-std=c++20 -O1 -gline-tables-only -fno-omit-frame-pointer -fsanitize=address,undefined
       -fno-sanitize-recover=undefined)

# Quiet unless it fails.
quiet() {
  local log
  log=$(mktemp)
  "$@" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; return 1; }
  rm -f "$log"
}
quiet cmake -S . -B "$out/core" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="${flags[*]} -fsanitize=fuzzer-no-link" \
  -DTALVIK_BUILD_APP=OFF -DTALVIK_BUILD_TESTS=OFF
# The core's layers, each needing only those after it (the order a static
# link wants).
layers=(timekeepers gps sntp nts clock clockhelper netstate serial udp timezone privilege common)
quiet cmake --build "$out/core" --target "${layers[@]/#/talvik_}"
core=()
for layer in "${layers[@]}"; do core+=("$out/core/$layer/libtalvik_$layer.a"); done

wanted=("$@")
built=0
for src in fuzz/*Fuzz.cpp; do
  [[ -f $src ]] || continue
  base=$(basename "$src" Fuzz.cpp)
  name=$(target_name "$base")
  if [[ ${#wanted[@]} -gt 0 && ! " ${wanted[*]} " == *" $name "* ]]; then
    continue
  fi
  read -r -a extra < <(sed -n 's#^// fuzz-sources:##p' "$src" | tr '\n' ' ') || true
  bin=$out/${name}_fuzz
  clang++ "${flags[@]}" -fsanitize=fuzzer -I. -Itests "$src" "${extra[@]}" "${core[@]}" \
    -lcap $(pkg-config --libs gnutls) -pthread -o "$bin"
  echo "built $bin"
  built=$((built + 1))
done

if [[ $built -eq 0 ]]; then
  echo "no fuzz target matches: ${wanted[*]}" >&2
  exit 2
fi
