#!/usr/bin/env bash
# Installs what building, installing and testing both architectures needs on a fresh Debian
# machine, and makes 32-bit x86 programs run where the kernel does not run them itself.
# Safe to run again: it installs only what is missing.
#
#   scripts/setup.sh                the build and the whole test stack
#   scripts/setup.sh --build-only   only what building and installing both builds needs
#                                   (what scripts/install.sh uses)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

build_only=0
case "${1:-}" in
  --build-only) build_only=1 ;;
  "") ;;
  -h|--help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "setup.sh: unknown argument $1" >&2; exit 1 ;;
esac

# Building and installing: the compilers with 32-bit support and the -dev packages the
# plug-in, the host and the JACK program link, for x86_64 and i386.
build_packages=(
  cmake make g++ g++-multilib pkg-config binutils libcli11-dev
  libpng-dev libpng-dev:i386 libstdc++6:i386
  libx11-dev libxext-dev libxinerama-dev libxmu-dev libxpm-dev libxtst-dev libxfixes-dev
  libx11-dev:i386 libxext-dev:i386 libxinerama-dev:i386 libxmu-dev:i386 libxpm-dev:i386 libxtst-dev:i386 libxfixes-dev:i386
  libjack-jackd2-dev libjack-jackd2-dev:i386
  lv2-dev lv2-dev:i386 liblilv-dev liblilv-dev:i386
  # zlib packs the LV2 state's bank (both builds) and the factory presets (written on the
  # build machine).
  zlib1g-dev zlib1g-dev:i386
  # velgate-router-jack speaks to NSM session managers over OSC: liblo for both builds.
  liblo-dev liblo7:i386  # (liblo-dev:i386 conflicts with liblo-dev; its headers serve both)
  # The manual pages are written by help2man at build time.
  help2man
)
# Testing: the test frameworks, the X server and fonts the graphical tests start, and every
# host and server the tests run the builds in.
test_packages=(
  clang file googletest libbenchmark-dev dpkg-dev
  # Google Test built by Debian for both architectures: the test builds link it rather than
  # compile it again each (the source package above stays the fallback).
  libgtest-dev libgtest-dev:i386
  # The test command builds with Ninja, which keeps every core busy across targets.
  ninja-build
  libxres-dev libxres-dev:i386
  xvfb xauth x11-utils xfonts-base xfonts-75dpi xfonts-100dpi
  dpf-plugins-vst python3
  locales
  # JACK: the server that the JACK and real-host tests start
  jackd2
  # ... and PipeWire's JACK, which desktops run instead: the daemon, its libjack, its
  # session manager and the D-Bus that the session manager needs
  pipewire pipewire-jack wireplumber dbus-daemon
  # The real-host test: Qtractor with a JACK server on its dummy backend
  qtractor fonts-dejavu-core zlib1g-dev
  # ... and Ardour, whose session the Ardour test runs from a Lua script on its dummy backend
  ardour
  # The LV2 tools the tests run on the bundle
  lilv-utils sordi
  # ... and a real LV2 host for them: jalv under a JACK server of their own.
  jalv
  # ... and the peer the LV2 benchmark measures against.
  x42-plugins
  # The package test runs Debian's own checker on the packages.
  lintian
)
packages=("${build_packages[@]}")
[ "$build_only" = 1 ] || packages+=("${test_packages[@]}")

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

[ "$build_only" = 1 ] && exit 0

# The x86 tests run 32-bit programs. Kernels built without IA32 emulation (some CI machines)
# cannot: there Debian's qemu-user-static runs them, registered for i386 programs with
# binfmt_misc. Debian's own registration leaves i386 out on amd64 (whose kernels usually run
# it), so the entry is written here: at once, and in /etc/binfmt.d for the next boot.
source "$here/x86_programs.sh"
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
gcc -m32 -o "$probe_dir/probe" "$here/../tests/support/TargetProbe.c"
if ! x86_probe_runs "$probe_dir/probe"; then
  i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  # F: the kernel opens the interpreter now, so it also runs programs in containers and
  # private mount namespaces.
  entry=":qemu-i386:M::$i386_magic:$i386_mask:/usr/bin/qemu-i386-static:F"
  if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
    if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
      echo "Installing: qemu-user-static (this kernel does not run 32-bit x86 programs)"
      "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends qemu-user-static
    fi
    if [ ! -e "$binfmt/register" ]; then
      "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" || true
    fi
    if [ -e "$binfmt/register" ] && [ ! -e "$binfmt/qemu-i386" ]; then
      echo "$entry" | "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null || true
    fi
    if [ -d /etc/binfmt.d ] || "${sudo_cmd[@]}" mkdir -p /etc/binfmt.d 2>/dev/null; then
      echo "$entry" | "${sudo_cmd[@]}" tee /etc/binfmt.d/qemu-i386-velgate.conf >/dev/null || true
    fi
  fi
fi
if ! x86_probe_runs "$probe_dir/probe"; then
  echo "setup: 32-bit x86 programs do not run here: $(x86_why_not). The x86 build is built and its tests are skipped."
elif [ "$("$probe_dir/probe")" != "velgate-probe: runs on $(uname -m)" ]; then
  echo "setup: this kernel does not run 32-bit x86 programs itself; they run emulated here ($(x86_interpreter || echo an emulator) through binfmt_misc), and the x86 tests take longer"
fi
