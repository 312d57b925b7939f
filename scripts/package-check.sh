#!/usr/bin/env bash
# The Debian package as a user meets it: built from the tree (without its
# tests, which the suite has run already, and without debugging symbols, to
# keep within its time), checked by lintian, then installed into this machine
# and purged three times (with apt-get, then with dpkg), each purge leaving
# nothing behind:
# - as on a new machine: its files and rights checked, its program started
#   from the desktop entry's Exec line under Xvfb by an account outside the
#   group talvik-time (its X11 class the entry's StartupWMClass), and
#   upgraded from an earlier package's settings over a hard link to its
#   helper, which must keep no right; the GPS time for chrony put in place
#   with talvik-time-chrony, a chronyd of the check's own (-x) started twice
#   on it, its socket writable by the group talvik-time alone (a sender
#   outside the group refused), and taken away again, then by the purge;
# - over an ordinary group talvik-time, which it uses and its purge leaves;
# - under an administrator's override 0755 for the helper, which it keeps
#   with no right given, with a member in the group at purge: the purge
#   leaves both.
#
# It installs into the system: it runs only as root, and only in CI (CI set)
# or when asked (TALVIK_PACKAGE_CHECK=1); anywhere else it says so and ends.
# It never touches a talvik-time package, group or override that it did not
# make, and removes those it made.
#   TALVIK_SCREENSHOTS=DIR  also copies the pictures of the warning and of
#                           the window into DIR (docs/ for the README)
set -euo pipefail
cd "$(dirname "$0")/.."

helper=/usr/libexec/talvik-time/set-clock
desktop=/usr/share/applications/fr.talvik.talvik_time.desktop
metainfo=/usr/share/metainfo/fr.talvik.talvik_time.metainfo.xml
state=/var/lib/talvik-time
nobody=65534
# The account the check puts in the group, and removes.
member=talvik-check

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

  # The window, " Talvik Time", and the warning over it, titled "Talvik Time";
  # the window's picture once the warning is answered.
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
  [ -n "$window" ] || { echo "no window beside the warning" >&2; cat "$out/program.log" >&2; exit 1; }
  picture "$window" "$out/window.png"
  # The desktop matches the window to its menu entry by its class.
  class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
  startup=$(sed -n 's/^StartupWMClass=//p' "$desktop")
  if [ -z "$class" ] || [ "$class" != "$startup" ]; then
    echo "the window's X11 class '$class' is not the entry's StartupWMClass '$startup'" >&2
    exit 1
  fi
  echo "window shown with the warning over it, no right held, X11 class '$class'"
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
if getent passwd $member >/dev/null; then
  echo "an account $member exists already: the check leaves it alone" >&2
  exit 1
fi
if dpkg-statoverride --list "$helper" >/dev/null; then
  echo "an override for $helper exists already: the check leaves it alone" >&2
  exit 1
fi
if [ -e "$state" ]; then
  echo "$state exists already: the check leaves it alone" >&2
  exit 1
fi

started=$SECONDS
work=$PWD/build/package
rm -rf "$work"
mkdir -p "$work/src"
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }
step() { echo "== $1 ($((SECONDS - started)) s)"; }

# --- Build --------------------------------------------------------------------------
# The tree as it stands (committed or not), without build output.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$work/src"
step "Package build"
if ! (cd "$work/src" && DEB_BUILD_OPTIONS="nocheck noautodbgsym" DEB_CXXFLAGS_STRIP=-g \
  dpkg-buildpackage -us -uc -b -Pnocheck) >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  echo "package build FAILED ($((SECONDS - started)) s)" >&2
  exit 1
fi
deb=$(ls "$work"/talvik-time_*_*.deb)
echo "built $(basename "$deb") ($((SECONDS - started)) s)"

step "lintian --pedantic"
lintian --pedantic -I --fail-on error,warning "$work"/talvik-time_*.changes >"$work/lintian.txt" 2>&1 ||
  fail "lintian reports errors or warnings"
grep -v 'running with root privileges' "$work/lintian.txt" || true

# --- Install, upgrade, purge -------------------------------------------------------
# What the check made on the machine is undone after each install and
# however it ends, and nothing else: the package it installed (ours), the
# group, account and override it made, and a group that its package made and
# a purge left.
ours=0
group_before=0
made_group=0
made_user=0
made_override=0
link=
quiet_purge() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq talvik-time >/dev/null 2>&1 || true
}
undo() {
  [ -z "$link" ] || rm -f "$link"
  link=
  if [ $ours = 1 ] && known; then quiet_purge; fi
  if [ $made_user = 1 ]; then userdel $member || true; fi
  made_user=0
  if [ $made_group = 1 ] || { [ $ours = 1 ] && [ $group_before = 0 ]; }; then
    if getent group talvik-time >/dev/null; then groupdel talvik-time || true; fi
  fi
  made_group=0
  if [ $made_override = 1 ]; then dpkg-statoverride --remove "$helper" 2>/dev/null || true; fi
  made_override=0
  # A purge that failed over what the check made may pass without it.
  if [ $ours = 1 ] && known; then quiet_purge; fi
  if [ $ours = 1 ] && known; then
    echo "FAILED: talvik-time could not be purged" >&2
    return 1
  fi
  ours=0
}
trap 'undo_chrony; undo' EXIT

# install_package <log> [dpkg]: the package installed with apt-get (with
# dpkg, quicker, once apt-get has shown that its dependencies are in place),
# its files listed.
install_package() {
  # Again right before installing: no talvik-time is here, so that what
  # follows installs, and the clean-up purges, the check's own package only.
  if known; then
    echo "a talvik-time package appeared meanwhile: the check leaves it alone" >&2
    exit 1
  fi
  ours=1
  group_before=0
  if getent group talvik-time >/dev/null; then group_before=1; fi
  local command=(apt-get install -y -qq --no-install-recommends "$deb")
  [ "${2:-}" != dpkg ] || command=(dpkg -i "$deb")
  if ! DEBIAN_FRONTEND=noninteractive "${command[@]}" >"$1" 2>&1; then
    cat "$1" >&2
    fail "apt-get install"
    return 1
  fi
  dpkg -L talvik-time >"$work/files"
}

# purge_package <log> [dpkg]: the package purged with apt-get (or dpkg),
# nothing of its own left.
purge_package() {
  local command=(apt-get purge -y -qq talvik-time)
  [ "${2:-}" != dpkg ] || command=(dpkg --purge talvik-time)
  DEBIAN_FRONTEND=noninteractive "${command[@]}" >"$1" 2>&1 ||
    { cat "$1" >&2; fail "${command[*]}"; }
  if known; then
    fail "dpkg still holds talvik-time"
    return 1
  fi
  while read -r f; do
    # Folders the package shares with others stay; its own go.
    if [ -e "$f" ] && { [ ! -d "$f" ] || [[ $f == */talvik-time ]]; }; then fail "left after purge: $f"; fi
  done <"$work/files"
  [ ! -e "$state" ] || fail "left after purge: $state"
}

# helper_is <owner:group mode> <capability, or nothing>
helper_is() {
  local mode cap
  mode=$(stat -c '%U:%G %a' "$helper" 2>&1) || true
  [ "$mode" = "$1" ] || fail "helper owner and mode: $mode, not $1"
  cap=$(getcap "$helper" 2>&1) || true
  [ "$cap" = "${2:+$helper $2}" ] || fail "helper capability: '$cap', not '${2:+$helper $2}'"
}

# says <log> <text>: the maintainer scripts told the administrator <text>.
says() {
  grep -qF -- "$2" "$1" || fail "$(basename "$1") does not say: $2"
}

# --- The GPS time for chrony --------------------------------------------------------
chrony_socket=/run/talvik-time/chrony-gps.sock
chrony_conf_link=/etc/chrony/conf.d/talvik-time-gps.conf
chrony_dropin_link=/etc/systemd/system/chrony.service.d/talvik-time-gps.conf
made_chrony_etc=0
chronyd_pid=
stop_chronyd() {
  [ -z "$chronyd_pid" ] || { kill "$chronyd_pid" 2>/dev/null || true; wait "$chronyd_pid" 2>/dev/null || true; }
  chronyd_pid=
}
undo_chrony() {
  stop_chronyd
  if [ $made_chrony_etc = 1 ]; then
    rm -f "$chrony_conf_link"
    rmdir /etc/chrony/conf.d /etc/chrony 2>/dev/null || true
  fi
  made_chrony_etc=0
}

# A chronyd of the check's own (-x: the clock is never touched) on chrony's
# conf.d, without network or command port, then what the drop-in runs after
# each start of chronyd.
start_chronyd() {
  local chronyd post
  chronyd=$(scripts/chronyd-path.sh)
  # The command's link alone, not the whole conf.d: another file there may
  # name servers, which this check must not ask.
  printf 'include %s\nport 0\ncmdport 0\nbindcmdaddress /\npidfile %s\n' \
    "$chrony_conf_link" "$work/chronyd.pid" >"$work/chronyd.conf"
  "$chronyd" -x -d -u root -f "$work/chronyd.conf" >>"$work/chronyd.log" 2>&1 &
  chronyd_pid=$!
  post=$(sed -n 's/^ExecStartPost=-+//p' "$chrony_dropin_link")
  [ -n "$post" ] || { fail "no ExecStartPost in $chrony_dropin_link"; return 1; }
  $post || fail "$post"
}

# send_sample <extra setpriv options...>: 40 bytes to chronyd's socket from
# the account nobody, with the groups the options give.
send_sample() {
  head -c 40 /dev/zero | setpriv --reuid=$nobody --regid=$nobody "$@" \
    socat -u - UNIX-SENDTO:"$chrony_socket" 2>&1
}

chrony_check() {
  local out gid
  if [ ! -d /etc/chrony ]; then
    mkdir -p /etc/chrony/conf.d
    made_chrony_etc=1
  fi
  # An administrator's own file where the drop-in goes: nothing is done,
  # not even chronyd's configuration, and the file stays as it is.
  local dropin_dir made_dropin_dir=0
  dropin_dir=$(dirname "$chrony_dropin_link")
  if [ ! -e "$chrony_dropin_link" ] && [ ! -L "$chrony_dropin_link" ]; then
    [ -d "$dropin_dir" ] || { mkdir -p "$dropin_dir"; made_dropin_dir=1; }
    echo "# the administrator's" >"$chrony_dropin_link"
    talvik-time-chrony enable >"$work/chrony-foreign.log" 2>&1 &&
      fail "talvik-time-chrony enable went on over an administrator's $chrony_dropin_link"
    says "$work/chrony-foreign.log" "$chrony_dropin_link exists and is not the package's: left as it is, nothing done."
    [ ! -e "$chrony_conf_link" ] || fail "talvik-time-chrony enable made $chrony_conf_link before refusing"
    [ "$(cat "$chrony_dropin_link")" = "# the administrator's" ] || fail "the administrator's $chrony_dropin_link was changed"
    rm -f "$chrony_dropin_link"
    [ $made_dropin_dir = 0 ] || rmdir "$dropin_dir"
  fi
  talvik-time-chrony enable >"$work/chrony-enable.log" 2>&1 || { cat "$work/chrony-enable.log" >&2; fail "talvik-time-chrony enable"; return 1; }
  says "$work/chrony-enable.log" "chronyd configuration put in place: $chrony_conf_link -> /etc/talvik-time/chrony-gps.conf"
  says "$work/chrony-enable.log" "chrony is neither stopped nor restarted"
  [ "$(readlink "$chrony_dropin_link")" = /usr/share/talvik-time/chrony.service.d/talvik-time-gps.conf ] ||
    fail "no drop-in for chrony.service at $chrony_dropin_link"
  talvik-time-chrony enable >"$work/chrony-enable-again.log" 2>&1 || fail "talvik-time-chrony enable, again"
  says "$work/chrony-enable-again.log" "chronyd configuration in place already: $chrony_conf_link"
  [ "$(stat -c '%U:%G %a' /run/talvik-time 2>&1)" = "root:talvik-time 750" ] ||
    fail "/run/talvik-time: $(stat -c '%U:%G %a' /run/talvik-time 2>&1)"
  gid=$(getent group talvik-time | cut -d: -f3)
  for start in first again; do
    stop_chronyd
    start_chronyd || return 1
    [ "$(stat -c '%U:%G %a' "$chrony_socket" 2>&1)" = "root:talvik-time 620" ] ||
      fail "chronyd's socket ($start): $(stat -c '%U:%G %a' "$chrony_socket" 2>&1), not root:talvik-time 620"
    out=$(send_sample --clear-groups) && fail "a sender outside the group talvik-time was let through ($start)"
    grep -q "Permission denied" <<<"$out" || fail "a sender outside the group: '$out', not EACCES ($start)"
    out=$(send_sample --groups="$gid") || fail "a member of the group talvik-time was refused ($start): $out"
  done
  stop_chronyd
  talvik-time-chrony disable >"$work/chrony-disable.log" 2>&1 || fail "talvik-time-chrony disable"
  says "$work/chrony-disable.log" "chronyd configuration taken away: $chrony_conf_link"
  [ ! -e "$chrony_conf_link" ] && [ ! -L "$chrony_dropin_link" ] ||
    fail "talvik-time-chrony disable left $chrony_conf_link or $chrony_dropin_link"
  talvik-time-chrony disable >"$work/chrony-disable-again.log" 2>&1 || fail "talvik-time-chrony disable, again"
  says "$work/chrony-disable-again.log" "chronyd configuration absent: nothing to take away"
  # Put in place again: the purge takes it away.
  talvik-time-chrony enable >/dev/null 2>&1 || fail "talvik-time-chrony enable before the purge"
}

step "Install"
if install_package "$work/install.log"; then
  helper_is "root:talvik-time 750" cap_sys_time=ep
  [ -z "$(getcap /usr/bin/Talvik_Time)" ] || fail "the window carries a capability: $(getcap /usr/bin/Talvik_Time)"
  while read -r f; do
    if [ -f "$f" ] && [ "$f" != "$helper" ] && [ -n "$(getcap "$f")" ]; then fail "capability on $f"; fi
  done <"$work/files"
  # The packaged program names the installed helper, and no path of the build.
  grep -q "$helper" /usr/bin/Talvik_Time || fail "the program does not name $helper"
  ! grep -q "$work" /usr/bin/Talvik_Time || fail "the program names a path of the build"
  for f in "$desktop" "$metainfo" /usr/share/icons/hicolor/scalable/apps/talvik-time.svg \
    /usr/share/icons/hicolor/{16x16,48x48,64x64,128x128,256x256}/apps/talvik-time.png \
    /usr/share/man/man1/Talvik_Time.1.gz /usr/share/man/fr/man1/Talvik_Time.1.gz \
    /usr/share/man/man8/talvik-time-chrony.8.gz /usr/sbin/talvik-time-chrony \
    /usr/lib/tmpfiles.d/talvik-time.conf /etc/talvik-time/chrony-gps.conf \
    /usr/share/doc/talvik-time/README.Debian.gz; do
    [ -f "$f" ] || fail "missing: $f"
  done
  step "desktop-file-validate"
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  step "appstreamcli validate --pedantic --no-net"
  appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate"

  step "The GPS time for chrony: talvik-time-chrony, a chronyd of the check's own"
  chrony_check

  step "The program from its desktop entry, as an account outside the group"
  xvfb-run -a -s "-ac -screen 0 1024x768x24" "$0" --in-x "$work" || fail "the installed program"
  if [ -n "${TALVIK_SCREENSHOTS:-}" ] && [ -f "$work/window.png" ]; then
    cp "$work/warning.png" "$TALVIK_SCREENSHOTS/package-warning.png"
    cp "$work/window.png" "$TALVIK_SCREENSHOTS/package-window.png"
  fi

  [ "$(cat "$state/created-group" 2>&1)" = "$(getent group talvik-time | cut -d: -f3)" ] ||
    fail "the group the package created is not noted in $state/created-group"

  step "Upgrade from an earlier package, over a hard link to the helper"
  # As earlier packages left the machine: the group not noted, the helper's
  # owner and mode given by an override of the package's own.
  rm -r "$state"
  dpkg-statoverride --add root talvik-time 0750 "$helper"
  made_override=1
  # dpkg unlinks the old helper: a link that someone made to it keeps the
  # file, and must not keep its right.
  link=$work/set-clock-link
  if ln "$helper" "$link"; then
    if DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/upgrade.log" 2>&1; then
      [ -z "$(getcap "$link")" ] || fail "the replaced helper kept its right: $(getcap "$link")"
      helper_is "root:talvik-time 750" cap_sys_time=ep
      ! dpkg-statoverride --list "$helper" >/dev/null ||
        fail "the earlier package's override is left: $(dpkg-statoverride --list "$helper")"
      says "$work/upgrade.log" "that the package had put on $helper is replaced by its own settings"
    else
      cat "$work/upgrade.log" >&2
      fail "dpkg -i over the installed package"
    fi
    rm -f "$link"
  else
    fail "no hard link to $helper in $work (another filesystem?)"
  fi
  link=

  step "Purge"
  purge_package "$work/purge.log"
  ! getent group talvik-time >/dev/null || fail "group talvik-time left after purge"
  [ ! -L "$chrony_conf_link" ] && [ ! -L "$chrony_dropin_link" ] ||
    fail "chrony's setup left after purge: $(ls -l "$chrony_conf_link" "$chrony_dropin_link" 2>&1)"
  undo_chrony
fi
undo || exit 1

step "Install over an ordinary group talvik-time"
groupadd talvik-time
made_group=1
gid=$(getent group talvik-time | cut -d: -f3)
if install_package "$work/install-group.log" dpkg; then
  says "$work/install-group.log" "the group talvik-time (gid $gid) existed before the package"
  helper_is "root:talvik-time 750" cap_sys_time=ep
  step "Purge"
  purge_package "$work/purge-group.log" dpkg
  [ "$(getent group talvik-time | cut -d: -f3)" = "$gid" ] || fail "the purge removed the group it found"
  says "$work/purge-group.log" "the group talvik-time is left in place: it existed before the package"
fi
undo || exit 1

step "Install under an administrator's override 0755, with a member in the group at purge"
dpkg-statoverride --add root root 0755 "$helper"
made_override=1
if install_package "$work/install-override.log" dpkg; then
  says "$work/install-override.log" "keeping the owner and mode of $helper set by the administrator"
  helper_is "root:root 755" ""
  useradd --system --no-create-home --no-user-group --shell /usr/sbin/nologin \
    --groups talvik-time $member
  made_user=1
  step "Purge"
  purge_package "$work/purge-override.log" dpkg
  [ "$(dpkg-statoverride --list "$helper")" = "root root 755 $helper" ] ||
    fail "the purge changed the administrator's override: '$(dpkg-statoverride --list "$helper")'"
  if getent group talvik-time >/dev/null; then
    says "$work/purge-override.log" "the group talvik-time is left in place: it still has members ($member)"
  else
    fail "the purge removed a group with a member"
  fi
fi
undo || exit 1
! getent group talvik-time >/dev/null || fail "group talvik-time left by the check"
! dpkg-statoverride --list "$helper" >/dev/null || fail "override left by the check"

echo "package check: $([ $failed = 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s"
exit $failed
