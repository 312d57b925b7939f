#!/usr/bin/env bash
# Prints the chronyd the tests and benchmarks run (always with -x): the one
# named by TALVIK_CHRONYD, else the system's, else the one scripts/deps.sh
# unpacked beside the project. Fails when there is none.
#   scripts/chronyd-path.sh chronyc   prints the chronyc that goes with it
#                                     (TALVIK_CHRONYC, the system's, the
#                                     unpacked one)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == chronyc ]]; then
  candidates=(${TALVIK_CHRONYC:+"$TALVIK_CHRONYC"} /usr/bin/chronyc "$PWD/.cache/chrony/usr/bin/chronyc")
else
  candidates=(${TALVIK_CHRONYD:+"$TALVIK_CHRONYD"} /usr/sbin/chronyd "$PWD/.cache/chrony/usr/sbin/chronyd")
fi
for candidate in "${candidates[@]}"; do
  if [[ -x $candidate ]]; then
    echo "$candidate"
    exit 0
  fi
done
echo "${1:-chronyd} not found: scripts/deps.sh test unpacks it" >&2
exit 1
