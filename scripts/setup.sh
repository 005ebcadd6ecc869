#!/usr/bin/env bash
# Installs what building and testing both architectures needs on a fresh Debian machine.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  cmake make g++ g++-multilib clang pkg-config file binutils
  googletest libbenchmark-dev libcli11-dev dpkg-dev
  libpng-dev libpng-dev:i386 libstdc++6:i386
  libx11-dev libxext-dev libxinerama-dev libxmu-dev libxpm-dev libxtst-dev libxres-dev libxfixes-dev
  libx11-dev:i386 libxext-dev:i386 libxinerama-dev:i386 libxmu-dev:i386 libxpm-dev:i386 libxtst-dev:i386 libxres-dev:i386 libxfixes-dev:i386
  xvfb xauth x11-utils xfonts-base xfonts-75dpi xfonts-100dpi
  dpf-plugins-vst python3
  locales
  # JACK: the program's library, and the server that the JACK and real-host tests start
  jackd2 libjack-jackd2-dev libjack-jackd2-dev:i386
  # ... and PipeWire's JACK, which desktops run instead: the daemon, its libjack, its
  # session manager and the D-Bus that the session manager needs
  pipewire pipewire-jack wireplumber dbus-daemon
  # The real-host test: Qtractor with a JACK server on its dummy backend
  qtractor fonts-dejavu-core zlib1g-dev
  # ... and Ardour, whose session the Ardour test runs from a Lua script on its dummy backend
  ardour
  # The LV2 plug-in: its headers, lilv for velgate-host, and the tools the tests run.
  lv2-dev lv2-dev:i386 liblilv-dev liblilv-dev:i386 lilv-utils sordi
  # ... and zlib, which packs the LV2 state's bank (both builds) and the factory presets
  # (written on the build machine).
  zlib1g-dev zlib1g-dev:i386
  # ... and a real LV2 host for them: jalv under a JACK server of their own.
  jalv
  # ... and the peer the LV2 benchmark measures against.
  x42-plugins
  # The packages: their manual pages are written by help2man at build time, and the package
  # test runs Debian's own checker on them.
  help2man lintian
  # velgate-router-jack speaks to NSM session managers over OSC: liblo for both builds.
  liblo-dev liblo7:i386  # (liblo-dev:i386 conflicts with liblo-dev; its headers serve both)
)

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
