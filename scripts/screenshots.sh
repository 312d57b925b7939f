#!/usr/bin/env bash
# Pictures of the window's three pages (offscreen, as a user sees them) into
# docs/: page-sntp.png, page-gps.png, page-automatique.png; the same under a
# dark desktop's palette, page-*-dark.png; each page with the keyboard's
# focus on its command, page-*-focus.png; the GPS page with a receiver that
# has no fix yet, page-gps-no-fix.png; and the notice at start for a user
# outside the group, notice-outside-group.png, and with a time service
# keeping the clock, notice-time-service.png; the Internet page with its
# status's tool tip: a refused answer's cause, sntp-failure-tooltip.png, and
# a setting without the right, sntp-no-right-tooltip.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/talvik-runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target talvik_screenshots
fc-list : family | grep -qx "Liberation Sans" || echo "warning: Liberation Sans missing (fonts-liberation2): captions will not fit" >&2
mkdir -p docs
build/tests/app/talvik_screenshots docs
ls -l docs/page-*.png docs/notice-*.png docs/sntp-*.png
