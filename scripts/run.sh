#!/usr/bin/env bash
# Builds the program and starts it. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build-run -j "$(nproc)"
exec build-run/app/Talvik_Time "$@"
