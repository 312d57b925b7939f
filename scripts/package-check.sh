#!/usr/bin/env bash
# The Debian package as a user meets it: built from the tree (without its
# tests, which the suite has run already, and without debugging symbols, to
# keep within its time), checked by lintian, installed into this machine with
# apt-get, its files and rights checked, its program started from the desktop
# entry's Exec line under Xvfb by an account outside the group talvik-time,
# then purged, leaving nothing behind.
#
# It installs into the system: it runs only as root, and only in CI (CI set)
# or when asked (TALVIK_PACKAGE_CHECK=1); anywhere else it says so and ends.
# It never touches a talvik-time package or group that it did not install.
#   TALVIK_SCREENSHOTS=DIR  also copies the pictures of the warning and of
#                           the window into DIR (docs/ for the README)
set -euo pipefail
cd "$(dirname "$0")/.."

helper=/usr/libexec/talvik-time/set-clock
desktop=/usr/share/applications/fr.talvik.talvik_time.desktop
metainfo=/usr/share/metainfo/fr.talvik.talvik_time.metainfo.xml
nobody=65534

# --- Inside Xvfb: the program as a user outside the group ---------------------
if [ "${1:-}" = --in-x ]; then
  out=$2
  home=$(mktemp -d)
  chown "$nobody:$nobody" "$home"
  chmod 700 "$home"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  lang=C.UTF-8
  locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$' && lang=fr_FR.UTF-8
  setpriv --reuid=$nobody --regid=$nobody --clear-groups \
    env -i DISPLAY="$DISPLAY" HOME="$home" XDG_RUNTIME_DIR="$home" PATH=/usr/bin:/bin \
    LANG=$lang sh -c "exec $exec_line" >"$out/program.log" 2>&1 &
  program=$!
  trap 'kill $program 2>/dev/null || true; wait $program 2>/dev/null || true; rm -rf "$home"' EXIT

  # Saves a picture of window $1 into $2 once something is painted in it.
  picture() {
    for _ in $(seq 300); do
      import -window "$1" "$2" 2>/dev/null &&
        [ "$(/usr/bin/convert "$2" -format %k info:)" -gt 8 ] && return 0
      sleep 0.1
    done
    echo "nothing painted in window $1" >&2
    return 1
  }

  # The warning first, titled "Talvik Time"; the window, " Talvik Time", once
  # it is answered.
  dialog=$(timeout 60 xdotool search --sync --onlyvisible --name '^Talvik Time$' | head -n 1)
  [ -n "$dialog" ] || { echo "no warning at start" >&2; cat "$out/program.log" >&2; exit 1; }
  caps=$(grep -E '^Cap(Prm|Eff|Amb):' /proc/$program/status)
  if grep -qv '0000000000000000$' <<<"$caps"; then
    echo "the window holds rights:" >&2
    echo "$caps" >&2
    exit 1
  fi
  picture "$dialog" "$out/warning.png"
  timeout 20 xdotool windowfocus --sync "$dialog" key Return
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^ Talvik Time$' | head -n 1)
  [ -n "$window" ] || { echo "no window after the warning" >&2; cat "$out/program.log" >&2; exit 1; }
  picture "$window" "$out/window.png"
  echo "window shown after the warning, no right held"
  exit 0
fi

# --- Guards ---------------------------------------------------------------------
asked=0
case "${CI:-}" in "" | 0 | false) ;; *) asked=1 ;; esac
[ "${TALVIK_PACKAGE_CHECK:-0}" = 1 ] && asked=1
if [ $asked = 0 ]; then
  echo "package check not run: it installs into the system (CI=true or TALVIK_PACKAGE_CHECK=1 runs it, as root)"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "package check needs root: it installs the package" >&2
  exit 1
fi
# Whether dpkg holds talvik-time in any state but purged.
known() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' talvik-time 2>/dev/null || true)
  [ -n "$status" ] && [ "$status" != not-installed ]
}
if known; then
  echo "talvik-time is already installed here: the check leaves it alone" >&2
  exit 1
fi
if getent group talvik-time >/dev/null; then
  echo "a group talvik-time exists already: the check leaves it alone" >&2
  exit 1
fi

started=$SECONDS
work=$PWD/build/package
rm -rf "$work"
mkdir -p "$work/src"
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# --- Build --------------------------------------------------------------------------
# The tree as it stands (committed or not), without build output.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$work/src"
echo "== Package build"
if ! (cd "$work/src" && DEB_BUILD_OPTIONS="nocheck noautodbgsym" DEB_CXXFLAGS_STRIP=-g \
  dpkg-buildpackage -us -uc -b -Pnocheck) >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  echo "package build FAILED ($((SECONDS - started)) s)" >&2
  exit 1
fi
deb=$(ls "$work"/talvik-time_*_*.deb)
echo "built $(basename "$deb") ($((SECONDS - started)) s)"

echo "== lintian --pedantic"
lintian --pedantic -I --fail-on error,warning "$work"/talvik-time_*.changes >"$work/lintian.txt" 2>&1 ||
  fail "lintian reports errors or warnings"
grep -v 'running with root privileges' "$work/lintian.txt" || true

# --- Install --------------------------------------------------------------------
echo "== Install"
installed=0
cleanup() {
  if [ $installed = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq talvik-time >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
  >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
installed=1
dpkg -L talvik-time >"$work/files"

[ -z "$(getcap /usr/bin/Talvik_Time)" ] || fail "the window carries a capability: $(getcap /usr/bin/Talvik_Time)"
[ "$(getcap "$helper")" = "$helper cap_sys_time=ep" ] || fail "helper capability: '$(getcap "$helper")'"
[ "$(stat -c '%U:%G %a' "$helper")" = "root:talvik-time 750" ] ||
  fail "helper owner and mode: $(stat -c '%U:%G %a' "$helper")"
while read -r f; do
  if [ -f "$f" ] && [ "$f" != "$helper" ] && [ -n "$(getcap "$f")" ]; then fail "capability on $f"; fi
done <"$work/files"
# The packaged program names the installed helper, and no path of the build.
grep -q "$helper" /usr/bin/Talvik_Time || fail "the program does not name $helper"
! grep -q "$work" /usr/bin/Talvik_Time || fail "the program names a path of the build"
for f in "$desktop" "$metainfo" /usr/share/icons/hicolor/scalable/apps/talvik-time.svg \
  /usr/share/icons/hicolor/{16x16,48x48,64x64,128x128,256x256}/apps/talvik-time.png \
  /usr/share/man/man1/Talvik_Time.1.gz /usr/share/man/fr/man1/Talvik_Time.1.gz; do
  [ -f "$f" ] || fail "missing: $f"
done
echo "== desktop-file-validate"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
echo "== appstreamcli validate --pedantic --no-net"
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate"

echo "== The program from its desktop entry, as an account outside the group"
xvfb-run -a -s "-ac -screen 0 1024x768x24" "$0" --in-x "$work" || fail "the installed program"
if [ -n "${TALVIK_SCREENSHOTS:-}" ] && [ -f "$work/window.png" ]; then
  cp "$work/warning.png" "$TALVIK_SCREENSHOTS/package-warning.png"
  cp "$work/window.png" "$TALVIK_SCREENSHOTS/package-window.png"
fi

# --- Purge ------------------------------------------------------------------------
echo "== Purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq talvik-time >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; fail "apt-get purge"; }
installed=0
while read -r f; do
  # Folders the package shares with others stay; its own go.
  if [ -e "$f" ] && { [ ! -d "$f" ] || [[ $f == */talvik-time ]]; }; then fail "left after purge: $f"; fi
done <"$work/files"
! getent group talvik-time >/dev/null || fail "group talvik-time left after purge"
[ -z "$(dpkg-statoverride --list "$helper")" ] || fail "override left after purge"
! known || fail "dpkg still holds talvik-time"

echo "package check: $([ $failed = 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s"
exit $failed
