#!/usr/bin/env bash
# Runs one ctest entry of a build whose programs this machine may not run (the x86 build on a
# kernel without IA32 emulation and without an emulator registered for it): where the probe
# runs, the command runs; where it does not, the entry is skipped (exit 77, the entries'
# SKIP_RETURN_CODE) and says why.
# Usage: run_target.sh <probe program> <command...>
source "$(dirname "$0")/../../scripts/x86_programs.sh"
probe=$1
shift
if ! x86_probe_runs "$probe"; then
  echo "velgate-tests: skipped, this machine does not run 32-bit x86 programs: $(x86_why_not)"
  exit 77
fi
# An emulated 32-bit program (qemu-user) cannot list a folder on ext4: the kernel, asked by
# a 64-bit process, hands out 64-bit positions that a 32-bit readdir() cannot hold (it
# fails with EOVERFLOW, and lilv then finds no bundle in LV2_PATH). The entries' temporary
# folders go to a tmpfs there, whose positions are small.
if [ "$("$probe")" != "velgate-probe: runs on $(uname -m)" ]; then
  for dir in /dev/shm /run/user/"$(id -u)"; do
    if [ -w "$dir" ] && [ "$(stat -f -c %T "$dir")" = tmpfs ]; then
      export TMPDIR="$dir"
      break
    fi
  done
fi
exec "$@"
