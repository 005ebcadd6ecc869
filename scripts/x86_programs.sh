# Whether this machine runs 32-bit x86 programs, and if not, why. Sourced by scripts/setup.sh,
# scripts/test.sh and tests/support/run_target.sh.

binfmt=/proc/sys/fs/binfmt_misc

# x86_probe_runs <probe>: the probe program (tests/support/TargetProbe.c) ran.
x86_probe_runs() {
  local out
  out=$("$1" 2>/dev/null) && [[ $out == "velgate-probe: runs on "* ]]
}

# x86_interpreter: the interpreters that enabled binfmt_misc entries for i386 programs name.
x86_interpreter() {
  local entry found=()
  [ -e "$binfmt/status" ] || return 1
  for entry in "$binfmt"/*; do
    case "${entry##*/}" in register|status) continue ;; esac
    grep -qx enabled "$entry" 2>/dev/null || continue
    grep -qE '^magic 7f454c4601[0-9a-f]{26}0300' "$entry" || continue
    found+=("$(sed -n 's/^interpreter //p' "$entry")")
  done
  [ ${#found[@]} -gt 0 ] || return 1
  local IFS=,
  echo "${found[*]}"
}

# x86_why_not: one line saying why 32-bit x86 programs do not run here.
x86_why_not() {
  local interpreter
  if interpreter=$(x86_interpreter); then
    echo "the emulator registered for them with binfmt_misc ($interpreter) does not run them"
  elif [ -e "$binfmt/status" ]; then
    echo "the kernel does not run them (built without IA32 emulation) and no emulator is registered for them with binfmt_misc; scripts/setup.sh run as root or through sudo registers qemu-user-static"
  else
    echo "the kernel does not run them (built without IA32 emulation) and binfmt_misc, through which an emulator could run them, is not mounted; scripts/setup.sh run as root or through sudo mounts it and registers qemu-user-static"
  fi
}
