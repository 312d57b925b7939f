#!/usr/bin/env bash
# Builds every test and runs it: once as shipped, once under AddressSanitizer
# + UndefinedBehaviorSanitizer (the whole suite), once under
# ThreadSanitizer (the core only: Qt's own uninstrumented threads give false
# reports). Installs what is missing first.
#   TALVIK_SANITIZERS=0 scripts/test.sh   skips the two sanitizer builds
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/talvik-runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

jobs=$(nproc)
status=0

build() {  # build <dir> <cmake options...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run() {  # run <title> <dir> [ctest options...]
  local title=$1 dir=$2; shift 2
  echo "== $title"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || status=1
}

build build
run "Tests" build

if [ "${TALVIK_SANITIZERS:-1}" != 0 ]; then
  export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  build build-asan -DTALVIK_SANITIZE=address
  run "Tests under AddressSanitizer + UndefinedBehaviorSanitizer" build-asan

  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  build build-tsan -DTALVIK_SANITIZE=thread -DTALVIK_BUILD_APP=OFF
  run "Core tests under ThreadSanitizer" build-tsan -L core
fi

exit $status
