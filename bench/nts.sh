#!/usr/bin/env bash
# NTS against chrony (talvik_bench_nts), in a network and mount namespace of
# its own: a loopback of its own, and a hosts file that names the test's
# chronyd ptbtime1.ptb.de. Nothing leaves the machine; chronyd runs with -x.
# Needs unshare (root, or user namespaces), openssl and chronyd
# (scripts/chronyd-path.sh).
#
#   bench/nts.sh [RUNS]      (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-20}
bench=${NTS_BENCH:-build-bench/bench/talvik_bench_nts}
chronyd=$(scripts/chronyd-path.sh)
dir=$(mktemp -d /tmp/talvik-bench-nts.XXXXXX)
trap 'rm -rf "$dir"' EXIT
printf '127.0.0.1 localhost\n127.0.0.1 ptbtime1.ptb.de\n' >"$dir/hosts"
echo 'hosts: files' >"$dir/nsswitch.conf"
echo 'nameserver 127.0.0.1' >"$dir/resolv.conf"
map=()
[[ $(id -u) == 0 ]] || map=(--map-root-user)
unshare --net --mount --propagation private "${map[@]}" /bin/sh -c '
  for f in hosts nsswitch.conf resolv.conf; do mount --bind "$1/$f" "/etc/$f"; done
  exec "$2" "$3" "$4"' sh "$dir" "$bench" "$chronyd" "$runs"
