#!/usr/bin/env bash
# The GPS page with live values, docs/page-gps-live.png: a recorded receiver
# (an NMEA capture from ../shared/data/nmea/, or the one given) replayed at
# the pace of 4800 baud through a pseudo-terminal into the real window under
# Xvfb; the link is opened with the "  GPS" button and a clock setting is
# asked for once the fix is seen (on a fake clock: the machine's clock is
# never touched).
#   scripts/gps-live-screenshot.sh [CAPTURE]
set -euo pipefail
cd "$(dirname "$0")/.."

capture=${1:-../shared/data/nmea/gpsd-ublox-neo-m9n-nmea.log}
if [ ! -r "$capture" ]; then
  echo "capture not found: $capture (the receiver captures live in ../shared/data/nmea/)" >&2
  exit 1
fi

command -v xvfb-run >/dev/null || { echo "xvfb-run missing: scripts/deps.sh test installs it" >&2; exit 1; }
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/talvik-runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target talvik_gps_live_demo
mkdir -p docs
# Dates and times in a French user's formats.
LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" \
  build/tests/app/talvik_gps_live_demo "$capture" docs/page-gps-live.png
ls -l docs/page-gps-live.png
