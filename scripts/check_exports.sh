#!/usr/bin/env bash
# Checks that a built plug-in is the ELF kind of its architecture and exports exactly the
# two entry points. Usage: check_exports.sh <plugin.so> <x86|x86_64>
set -euo pipefail
plugin=$1
arch=$2
kind=$(file -L "$plugin")
case "$arch" in
  x86) expected="ELF 32-bit LSB shared object, Intel 80386" ;;
  x86_64) expected="ELF 64-bit LSB shared object, x86-64" ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
if [[ "$kind" != *"$expected"* ]]; then
  echo "expected '$expected', file says: $kind" >&2
  exit 1
fi
exports=$(nm -D --defined-only "$plugin" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "VSTPluginMain main " ]; then
  echo "expected exports 'VSTPluginMain main', found: $exports" >&2
  exit 1
fi
echo "$plugin: $expected, exports: $exports"
