#!/usr/bin/env bash
# Prints the chronyc that goes with scripts/chronyd-path.sh's chronyd: the
# one named by TALVIK_CHRONYC, else the system's, else the one
# scripts/deps.sh unpacked beside the project. Fails when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
for candidate in ${TALVIK_CHRONYC:+"$TALVIK_CHRONYC"} /usr/bin/chronyc \
  "$PWD/.cache/chrony/usr/bin/chronyc"; do
  if [[ -x $candidate ]]; then
    echo "$candidate"
    exit 0
  fi
done
echo "chronyc not found: scripts/deps.sh test unpacks it" >&2
exit 1
