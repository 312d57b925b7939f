#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those missing.
#   scripts/deps.sh run    what building and running the program needs
#   scripts/deps.sh test   what building and running every test needs
#   scripts/deps.sh bench  what the benchmarks and fuzzers need besides
set -euo pipefail

run_pkgs=(cmake ninja-build g++ pkg-config libcap-dev libcap2-bin
          qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
          fonts-dejavu-core fonts-liberation2)
test_pkgs=("${run_pkgs[@]}" googletest libgtest-dev libgmock-dev
           libbenchmark-dev clang libclang-rt-dev
           chrony ntpsec-ntpdig iproute2 util-linux socat locales
           xvfb xauth x11-utils imagemagick)

# gpsd and its clients are only measured against: installing them starts
# no daemon (services are kept from starting below), and the benchmarks run
# gpsd by hand in the foreground.
bench_pkgs=("${test_pkgs[@]}" gpsd gpsd-clients libx11-dev python3 time)

case "${1:-}" in
  run) wanted=("${run_pkgs[@]}") ;;
  test) wanted=("${test_pkgs[@]}") ;;
  bench) wanted=("${bench_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # chrony's package would start its daemon, which sets the clock: keep every
  # service from starting while we install.
  policy=/usr/sbin/policy-rc.d
  restore_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    restore_policy=1
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  [ "$restore_policy" -eq 0 ] || $SUDO rm -f "$policy"
fi

if [ "$1" != run ]; then
  # Should a chronyd that steers the clock have started anyway (one without
  # -x), stop it. The tests start their own, with -x, and those stay.
  { pgrep -a -x chronyd 2>/dev/null || true; } | while read -r pid cmd; do
    case " $cmd " in
      *" -x "*) ;;
      *) $SUDO kill "$pid" || true ;;
    esac
  done
  # A locale whose decimal separator is a comma, for the number tests.
  if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
    $SUDO localedef -i fr_FR -f UTF-8 fr_FR.UTF-8 || true
  fi
fi
