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
# The tests wait on their X servers, JACK periods and child processes more than they compute
# (on 2 cores the x86_64 entries took 195 s of processor time in 241 s): twice as many entries
# as cores at a time. The load run still has the machine to itself (RUN_SERIAL), and the
# ThreadSanitizer entries, which do compute, run one per core.
test_jobs=$((jobs * 2))
sanitizers=1
[ "${1:-}" = "--no-sanitizers" ] && sanitizers=0

# The processor time of this script's finished children, in seconds.
cpu_seconds() { awk -v tick="$(getconf CLK_TCK)" '{ printf "%d", ($16 + $17) / tick }' "/proc/$$/stat"; }
stage_started=$SECONDS
stage_cpu=0
stage() {  # stage <name>: the time the stage before took, then the name of the next one
  local cpu
  cpu=$(cpu_seconds)
  [ -z "${stage_name:-}" ] || echo "=== $stage_name took $((SECONDS - stage_started)) s, $((cpu - stage_cpu)) s of processor time"
  stage_name=$1
  stage_started=$SECONDS
  stage_cpu=$cpu
  [ -z "$1" ] || echo "=== $1"
}

# A new build folder is made for Ninja, which starts every object as soon as what it needs is
# there (a folder made by an earlier run keeps its generator). The optimised builds carry line
# tables only (-g1): the code is the same as with full debug information (-g), which takes a
# fifth of their compile time, and the packages they make are stripped anyway.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

build() {  # build <folder> [--target <target>] <cmake arguments...>
  local dir=$1 targets=() made_with=()
  shift
  if [ "${1:-}" = --target ]; then targets=(--target "$2"); shift 2; fi
  stage "build $dir"
  [ -f "$root/build/$dir/CMakeCache.txt" ] || made_with=("${generator[@]}")
  cmake -S "$root" -B "$root/build/$dir" "${made_with[@]}" -DVELGATE_WERROR=ON "${line_tables[@]}" "$@" >/dev/null
  cmake --build "$root/build/$dir" -j"$jobs" "${targets[@]}"
}

run_tests() {  # run_tests <folder> [ctest arguments...]
  local dir=$1
  shift
  stage "test $dir"
  (cd "$root/build/$dir" && ctest --output-on-failure -j"$test_jobs" "$@")
}

build x64
run_tests x64
build x86 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386.cmake" -DVELGATE_BENCH=OFF
# The x86 build's programs run natively, emulated (qemu-user through binfmt_misc, which
# scripts/setup.sh registers where the kernel cannot run them), or not at all: then its
# entries are skipped, and the closing lines say why.
source "$root/scripts/x86_programs.sh"
x86_note=
x86_probe="$root/build/x86/tests/velgate_probe"
if ! x86_probe_runs "$x86_probe"; then
  x86_note="the x86 build was built but not run: 32-bit x86 programs do not run on this machine; $(x86_why_not)"
  echo "=== the x86 tests are skipped: $(x86_why_not)"
elif [ "$("$x86_probe")" != "velgate-probe: runs on $(uname -m)" ]; then
  x86_note="the x86 tests ran emulated ($(x86_interpreter || echo an emulator) through binfmt_misc): this kernel does not run 32-bit x86 programs itself"
fi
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
  # Only the programs of the entries it runs (labelled tsan).
  build tsan --target velgate_tsan_tests -DCMAKE_BUILD_TYPE=Debug -DVELGATE_SANITIZE=thread -DVELGATE_BENCH=OFF
  # ThreadSanitizer needs the fixed memory layout that address randomisation breaks on
  # newer kernels; setarch -R turns it off for the test processes.
  stage "test tsan"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp log_path=$reports/tsan" \
    setarch "$(uname -m)" -R bash -c "cd '$root/build/tsan' && ctest --output-on-failure -j$jobs -L tsan" ||
    { cat "$reports"/* 2>/dev/null; exit 1; }
fi
stage ""
echo "=== all tests passed in $((SECONDS / 60)) min $((SECONDS % 60)) s"
[ -z "$x86_note" ] || echo "=== $x86_note"
