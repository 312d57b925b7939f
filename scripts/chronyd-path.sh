#!/usr/bin/env bash
# Prints the chronyd the tests and benchmarks run (always with -x): the one
# named by TALVIK_CHRONYD, else the system's, else the one scripts/deps.sh
# unpacked beside the project. Fails when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
for candidate in ${TALVIK_CHRONYD:+"$TALVIK_CHRONYD"} /usr/sbin/chronyd \
  "$PWD/.cache/chrony/usr/sbin/chronyd"; do
  if [[ -x $candidate ]]; then
    echo "$candidate"
    exit 0
  fi
done
echo "chronyd not found: scripts/deps.sh test unpacks it" >&2
exit 1
