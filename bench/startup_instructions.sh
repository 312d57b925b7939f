#!/usr/bin/env bash
# Start-up in instructions: each program runs once under callgrind on a
# virtual X server, and the instructions it executed (user space, all
# threads) from exec until the X platform plug-in's QXcbWindow::show() returned, when the
# window's mapping had been asked of the X server, are read from the dump
# callgrind writes at that moment. Unlike the times of bench/startup.sh, the
# count does not move with the machine's other work: it compares programs,
# and versions of one program, on a shared machine. It leaves out what the
# kernel and the X server do. Prints per program:
#   <label> instructions_to_show=<n>
#
#   bench/startup_instructions.sh LABEL PROGRAM [LABEL PROGRAM ...]
# Needs valgrind and xvfb; the programs run on a private D-Bus session bus,
# as in bench/startup.sh (SESSION_BUS=none: without one).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/startup/session.sh
enter_session "$0" "$@"

work=$(mktemp -d /tmp/talvik-instructions.XXXXXX)
trap 'rm -rf "$work"' EXIT

while [[ $# -ge 2 ]]; do
  label=$1 program=$2
  shift 2
  out=$work/$label
  valgrind --tool=callgrind --dump-after='QXcbWindow::show()' --callgrind-out-file="$out" \
    "$program" >/dev/null 2>&1 &
  pid=$!
  # The first dump is written when the window's show returns; 2 minutes at most.
  for _ in $(seq 1200); do
    [[ -s $out.1 ]] && break
    sleep 0.1
  done
  sleep 0.5  # the dump is complete once its summary line is written
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  count=$(awk '/^summary:/ {print $2; exit}' "$out.1" 2>/dev/null || true)
  echo "$label instructions_to_show=${count:-none}"
done
