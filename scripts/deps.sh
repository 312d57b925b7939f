#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those missing.
#   scripts/deps.sh run    what building and running the program needs
#   scripts/deps.sh test   what building and running every test needs
#   scripts/deps.sh bench  what the benchmarks and fuzzers need besides
#
# Harmless on a developer's machine: it starts, stops, kills and reconfigures
# no service. The time server the tests talk to (chronyd, always run with -x:
# it never touches the clock) is not installed as a service: its program is
# unpacked from Debian's package into .cache/chrony, beside the project.
set -euo pipefail
cd "$(dirname "$0")/.."

run_pkgs=(cmake ninja-build g++ pkg-config libcap-dev libcap2-bin libgnutls28-dev
          qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
          fonts-dejavu-core fonts-liberation2 qt6-translations-l10n)
# chronyd's libraries: its program comes unpacked, see below.
chronyd_libs=(libcap2 libedit2 libgnutls30 libnettle8 libseccomp2)
test_pkgs=("${run_pkgs[@]}" googletest libgtest-dev libgmock-dev
           libbenchmark-dev clang libclang-rt-dev "${chronyd_libs[@]}"
           ntpsec-ntpdig iproute2 util-linux socat locales openssl ca-certificates
           xvfb xauth x11-utils imagemagick xdotool weston qt6-wayland
           dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0
           qt6ct qt6-gtk-platformtheme
           build-essential dpkg-dev debhelper lintian desktop-file-utils appstream adduser)

# gpsd and its clients are only measured against: installing them starts
# no daemon (services are kept from starting below), and the benchmarks run
# gpsd by hand in the foreground.
bench_pkgs=("${test_pkgs[@]}" gpsd gpsd-clients libx11-dev python3 time valgrind)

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

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
# sudo resets the environment: the frontend goes through env, as root.
APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)

# Keeps every service from starting while packages are installed (a daemon
# among them would start with its package), and removes the guard however
# this script ends, if it put it there.
policy=/usr/sbin/policy-rc.d
guard_services() {
  [ ! -e "$policy" ] || return 0
  trap '"${SUDO[@]}" rm -f "$policy"' EXIT
  printf '#!/bin/sh\nexit 101\n' | "${SUDO[@]}" tee "$policy" >/dev/null
  "${SUDO[@]}" chmod 755 "$policy"
}

lists_updated=0
update_lists() {
  [ "$lists_updated" -eq 0 ] || return 0
  "${APT[@]}" update -qq
  lists_updated=1
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  guard_services
  update_lists
  "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$1" != run ]; then
  # The time server's program, without its service: unpacked from the
  # package where a system chrony is not installed already.
  chrony_dir=.cache/chrony
  if [ ! -x /usr/sbin/chronyd ] && [ ! -x "$chrony_dir/usr/sbin/chronyd" ]; then
    echo "Unpacking chronyd into $chrony_dir"
    download=$(mktemp -d)
    chmod 777 "$download"  # apt's own download user writes there
    (cd "$download" && apt-get download chrony >/dev/null 2>&1) ||
      { update_lists && (cd "$download" && apt-get download chrony); }
    rm -rf "$chrony_dir"
    mkdir -p "$chrony_dir"
    dpkg-deb -x "$download"/chrony_*.deb "$chrony_dir"
    rm -rf "$download"
  fi
  # A locale whose decimal separator is a comma, for the number tests.
  if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
    "${SUDO[@]}" localedef -i fr_FR -f UTF-8 fr_FR.UTF-8 || true
  fi
fi
