#!/bin/sh
# Starts a program on a display of its own and prints what the desktop
# knows its first window by, then ends the program:
#   window-identity.sh x11 PROGRAM      its WM_CLASS, as xprop prints it, under Xvfb
#   window-identity.sh wayland PROGRAM  the app id it asks for, under a headless weston
# PROGRAM is a shell command (its words quoted), so that the program may run
# inside a shell that drops the right to set the clock. Exits 77, the reason
# on standard error, when a tool it needs is missing; 1 when no window came.
set -eu

mode=$1
program=$2
limit=120  # seconds for a window to come: far beyond what it takes

missing() {
  echo "$*" >&2
  exit 77
}

# Waits until the command "$@" succeeds, while process $pid lives.
wait_for() {
  deadline=$(($(date +%s) + limit))
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || return 1
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Each program starts in a process group of its own (setsid), ended whole:
# the program may be a child of the shell that drops the right.
stop() {
  kill -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

case $mode in
x11)
  for tool in xvfb-run xdotool xprop; do
    command -v $tool >/dev/null || missing "$tool not found (packages xvfb, xdotool, x11-utils)"
  done
  unset WAYLAND_DISPLAY
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" x11-inside "$program"
  ;;
x11-inside)
  log=$(mktemp)
  # libxkbcommon-x11 copies counted, unterminated names with strndup, which
  # AddressSanitizer's strict string checks take for an overflow.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0 QT_QPA_PLATFORM=xcb \
    setsid sh -c "exec $program" >"$log" 2>&1 &
  pid=$!
  # The display is this program's alone: its first window shown.
  shown() {
    window=$(xdotool search --onlyvisible --name . 2>/dev/null | head -n 1)
    [ -n "$window" ]
  }
  if ! wait_for shown; then
    echo "no window shown" >&2
    cat "$log" >&2
    stop $pid
    rm -f "$log"
    exit 1
  fi
  xprop -id "$window" WM_CLASS
  stop $pid
  rm -f "$log"
  ;;
wayland)
  command -v weston >/dev/null || missing "weston not found (package weston)"
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  socket=talvik-identity
  XDG_RUNTIME_DIR=$runtime setsid weston --backend=headless-backend.so --socket=$socket --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
  compositor=$!
  pid=$compositor
  trap 'stop $compositor; rm -rf "$runtime"' EXIT
  if ! wait_for test -S "$runtime/$socket"; then
    echo "weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
  fi
  # libwayland prints each request the program sends: the app id is one.
  unset DISPLAY
  XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    setsid sh -c "exec $program" >"$runtime/program.log" 2>&1 &
  pid=$!
  asked() { grep -q 'set_app_id(' "$runtime/program.log"; }
  if ! wait_for asked; then
    stop $pid
    if grep -q 'platform plugin "wayland"' "$runtime/program.log"; then
      missing "Qt's Wayland platform plugin not found (package qt6-wayland)"
    fi
    echo "no app id asked for:" >&2
    grep -v '^\[' "$runtime/program.log" >&2 || true
    exit 1
  fi
  stop $pid
  sed -n 's/.*set_app_id("\(.*\)").*/\1/p' "$runtime/program.log" | head -n 1
  ;;
*)
  echo "usage: $0 x11|wayland PROGRAM" >&2
  exit 2
  ;;
esac
