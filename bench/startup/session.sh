# Sourced by the start-up scripts: runs the calling script again inside a
# desktop-like session when it is not in one yet, then sets up Qt for it.
#
#   source bench/startup/session.sh
#   enter_session "$0" "$@"
#
# A private D-Bus session bus (SESSION_BUS=none: none), as in any desktop
# session: Qt's accessibility bridge connects to it on the first question a
# control asks; without a bus, libdbus would start one through the X server
# inside every measured start, which a desktop session never pays. Then a
# virtual X server, waited for, since a busy machine may still be starting it.

enter_session() {
  local script=$1
  shift
  if [[ ${SESSION_BUS:-private} != none && -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    if command -v dbus-run-session >/dev/null; then
      # The bus ends with the script.
      exec dbus-run-session -- "$script" "$@"
    fi
    echo "dbus-run-session missing (package dbus-daemon): measured without a session bus" >&2
  fi
  if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$script" "$@"
  fi
  for _ in $(seq 50); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
  done
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/talvik-runtime-$(id -u)}
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}
