#!/usr/bin/env bash
# The longest stall of the window's user-interface thread during an Internet
# command (talvik_bench_window stall), in a network namespace of its own whose
# only interface is the loopback, with a private /etc/hosts, /etc/nsswitch.conf
# (hosts: files dns) and /etc/resolv.conf (nameserver 127.0.0.1), so that the
# name lookup goes to the benchmark's own name server, which never answers,
# and nothing leaves the machine. As root, or as a user allowed user
# namespaces. Prints the lines of talvik_bench_window stall.
#
#   bench/stall.sh [RUNS]      (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
window=$(realpath "${WINDOW:-build-bench/bench/talvik_bench_window}")

dir=$(mktemp -d /tmp/talvik-bench-stall.XXXXXX)
trap 'rm -rf "$dir"' EXIT
printf '127.0.0.1 localhost\n' >"$dir/hosts"
printf 'hosts: files dns\n' >"$dir/nsswitch.conf"
printf 'nameserver 127.0.0.1\n' >"$dir/resolv.conf"

user=()
[[ $(id -u) == 0 ]] || user=(--map-root-user)
inside="ip link set lo up"
for file in hosts nsswitch.conf resolv.conf; do
  inside+=" && mount --bind '$dir/$file' /etc/$file"
done
inside+=" && exec '$window' stall $runs"
unshare "${user[@]}" --net --mount --propagation private /bin/sh -c "$inside"
