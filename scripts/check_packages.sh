#!/usr/bin/env bash
# Builds the Debian package of one build folder with CPack and checks it: its name, its
# control fields (Depends computed for the right architecture), its file list, and that the
# unpacked host scans the unpacked plug-in.
# Usage: scripts/check_packages.sh <build folder> <amd64|i386> <version>
set -euo pipefail
build=$1
arch=$2
version=$3
suffix=; [ "$arch" = i386 ] && suffix=-i386
deb="$build/packages/velgate-router_${version}_$arch.deb"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
[ -f "$deb" ] || fail "no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velgate-router ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for lib in libc6 libstdc++6 libx11-6 libxext6 libxinerama1 libxmu6 libxpm4 libpng16-16; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
# Multilib packages (lib32*, lib64*) belong to the other architecture's system.
if grep -Eq '^lib(32|64)' <<<"$names"; then fail "Depends names a multilib package: $depends"; fi

triplet=x86_64-linux-gnu; [ "$arch" = i386 ] && triplet=i386-linux-gnu
lv2=./usr/lib/$triplet/lv2/velgate-router.lv2
expected=$(printf '%s\n' "./usr/bin/velgate-host$suffix" "$lv2/manifest.ttl" "$lv2/velgate-router.so" \
  "$lv2/velgate-router.ttl" "./usr/lib/vst/velgate-router$suffix.so" ./usr/share/doc/velgate-router/copyright \
  "./usr/bin/velgate-router-jack$suffix" "$lv2/presets.ttl" \
  $(cd "$build/factory-presets" && printf './usr/share/velgate-router/presets/%s\n' *.fxb *.fxp) | sort)
# The JACK program: its libjack is among the Depends.
grep -Eq '^libjack' <<<"$names" || fail "Depends lacks libjack: $depends"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg -x "$deb" "$tmp"
out=$(DISPLAY=:none "$tmp/usr/bin/velgate-host$suffix" scan "$tmp/usr/lib/vst/velgate-router$suffix.so" 2>&1) ||
  fail "the unpacked host could not scan the unpacked plug-in: $out"
grep -q 'Name: *"Velgate-Router"' <<<"$out" || fail "the scan shows no Velgate-Router: $out"
out=$("$tmp/usr/bin/velgate-router-jack$suffix" --help 2>&1) || fail "the unpacked velgate-router-jack did not run: $out"
# The LV2 bundle as a host finds it in the unpacked tree, and loaded by the unpacked host.
out=$(LV2_PATH="$tmp/usr/lib/$triplet/lv2" lv2ls 2>&1) || fail "lv2ls failed: $out"
[ "$out" = https://velgate-router.org/plugins/router ] || fail "lv2ls lists in the package: $out"
out=$(DISPLAY=:none LV2_PATH="$tmp/usr/lib/$triplet/lv2" "$tmp/usr/bin/velgate-host$suffix" scan \
  https://velgate-router.org/plugins/router 2>&1) || fail "the unpacked host could not load the unpacked bundle: $out"
grep -q 'LV2 port 7: *highlight' <<<"$out" || fail "the bundle's scan: $out"
echo "$deb: OK"
