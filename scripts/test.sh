#!/usr/bin/env bash
# Builds every test and runs it: once as shipped (g++), once under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang, the whole suite),
# once under ThreadSanitizer (clang, the core only: Qt's own uninstrumented
# threads give false reports); then runs each fuzz target for a short while
# from its seeds; in CI, builds the Debian package, installs it, checks it and
# purges it. Installs what is missing first. Works from any directory.
#   TALVIK_SANITIZERS=0 scripts/test.sh   skips the two sanitizer builds
#   TALVIK_FUZZ_SECONDS=0 scripts/test.sh  skips the fuzz pass (default 15 s a target)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/talvik-runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

jobs=$(nproc)
status=0
started=$SECONDS

step() { echo "== $1 ($((SECONDS - started)) s)"; }

# The build type's flags name the optimisation and the debug information:
# line tables are all a failure report needs, and much quicker to produce
# than full debug information.
build() {  # build <dir> <flags> <cmake options...>
  local dir=$1 flags=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags -DNDEBUG" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run() {  # run <dir> [ctest options...]
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || status=1
}

step "Build"
build build "-O2 -g1"
step "Tests"
run build

if [ "${TALVIK_SANITIZERS:-1}" != 0 ]; then
  export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  step "Build under AddressSanitizer + UndefinedBehaviorSanitizer"
  build build-asan "-O1 -gline-tables-only" -DCMAKE_CXX_COMPILER=clang++ -DTALVIK_SANITIZE=address
  step "Tests under AddressSanitizer + UndefinedBehaviorSanitizer"
  run build-asan

  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  step "Build of the core under ThreadSanitizer"
  build build-tsan "-O1 -gline-tables-only" -DCMAKE_CXX_COMPILER=clang++ -DTALVIK_SANITIZE=thread \
    -DTALVIK_BUILD_APP=OFF
  step "Core tests under ThreadSanitizer"
  run build-tsan -L core
fi

fuzz_seconds=${TALVIK_FUZZ_SECONDS:-15}
if [ "$fuzz_seconds" != 0 ]; then
  step "Fuzz targets, $fuzz_seconds s each"
  # At the suite's own priority: on a busy machine the lowest one would leave
  # the targets little more than their seeds.
  TALVIK_FUZZ_DIR=$PWD/build/fuzz-work TALVIK_FUZZ_JOBS=$jobs TALVIK_FUZZ_NICE=0 \
    fuzz/run.sh all "$fuzz_seconds" || status=1
fi

# The Debian package, built, installed into this machine, its program started
# and the package purged: in CI (or with TALVIK_PACKAGE_CHECK=1) and as root
# only, since it installs into the system.
step "Debian package"
scripts/package-check.sh || status=1

step "Done: $([ $status = 0 ] && echo passed || echo FAILED)"
exit $status
