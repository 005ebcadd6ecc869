#!/usr/bin/env bash
# Builds everything for x86_64 and x86 and runs every test of both, then the sanitizer
# runs (AddressSanitizer with UndefinedBehaviorSanitizer, and ThreadSanitizer) on x86_64.
# Installs what is missing first. Usage: scripts/test.sh [--no-sanitizers]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

# JACK's registry of servers has eight places and keeps those of servers that were killed
# (a test run cut short) until a server of the same name starts. With no JACK server of
# ours running, none of its places is in use.
if ! pgrep -u "$(id -u)" -x 'jackd|jackdbus' >/dev/null; then rm -f /dev/shm/jack-shm-registry; fi

jobs=$(nproc)
sanitizers=1
[ "${1:-}" = "--no-sanitizers" ] && sanitizers=0

build() {  # build <folder> <cmake arguments...>
  local dir=$1
  shift
  echo "=== configure $dir"
  cmake -S "$root" -B "$root/build/$dir" -DVELGATE_WERROR=ON "$@" >/dev/null
  echo "=== build $dir"
  cmake --build "$root/build/$dir" -j"$jobs"
}

run_tests() {  # run_tests <folder> [ctest arguments...]
  local dir=$1
  shift
  echo "=== test $dir"
  (cd "$root/build/$dir" && ctest --output-on-failure -j"$jobs" "$@")
}

build x64
run_tests x64
build x86 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386.cmake" -DVELGATE_BENCH=OFF
run_tests x86

if [ "$sanitizers" = 1 ]; then
  build asan -DCMAKE_BUILD_TYPE=Debug -DVELGATE_SANITIZE=address,undefined -DVELGATE_BENCH=OFF
  # Sanitizer reports go to files, so one written while a test had standard error captured
  # is not lost; a failed run prints them.
  reports="$root/build/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$reports/asan" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
    run_tests asan || { cat "$reports"/* 2>/dev/null; exit 1; }
  build tsan -DCMAKE_BUILD_TYPE=Debug -DVELGATE_SANITIZE=thread -DVELGATE_BENCH=OFF
  # ThreadSanitizer needs the fixed memory layout that address randomisation breaks on
  # newer kernels; setarch -R turns it off for the test processes.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp log_path=$reports/tsan" \
    setarch "$(uname -m)" -R bash -c "cd '$root/build/tsan' && ctest --output-on-failure -j$jobs -L tsan" ||
    { cat "$reports"/* 2>/dev/null; exit 1; }
fi
echo "=== all tests passed"
