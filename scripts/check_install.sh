#!/usr/bin/env bash
# Installs one build folder for one user (HOME in a temporary folder) and system-wide (staged
# under a temporary root) with scripts/install.sh, scans the installed plug-in with the
# installed host, installs again over it, uninstalls, and checks that nothing is left behind.
# Usage: scripts/check_install.sh <build folder> <x86_64|x86>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
suffix=; [ "$2" = x86 ] && suffix=-i386
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

check_installed() {  # check_installed <plug-in> <host>
  [ -f "$1" ] || fail "no $1"
  [ -x "$2" ] || fail "no program $2"
  cmp -s "$1" "$build/velgate-router.so" || fail "$1 is not the built plug-in"
  local out
  out=$(DISPLAY=:none "$2" scan "$1" 2>&1) || fail "the installed host could not scan the installed plug-in: $out"
  grep -q 'Name: *"Velgate-Router"' <<<"$out" || fail "the scan shows no Velgate-Router: $out"
}

# The JACK program: installed beside the host, the built one, and it runs.
check_jack_installed() {  # check_jack_installed <bin folder>
  local program=$1/velgate-router-jack$suffix out
  [ -x "$program" ] || fail "no program $program"
  cmp -s "$program" "$build/jack/velgate-router-jack" || fail "$program is not the built program"
  out=$("$program" --help 2>&1) || fail "$program --help failed: $out"
  grep -q -- '--connect-in' <<<"$out" || fail "$program --help lists no --connect-in: $out"
}

# The LV2 bundle: the built files, listed by lilv where it lies, scanned by the installed host.
triplet=x86_64-linux-gnu; [ "$2" = x86 ] && triplet=i386-linux-gnu
check_bundle() {  # check_bundle <bundle folder> <host>
  local file out
  for file in manifest.ttl velgate-router.ttl presets.ttl velgate-router.so; do
    cmp -s "$1/$file" "$build/lv2/velgate-router.lv2/$file" || fail "$1/$file is not the built one"
  done
  out=$(LV2_PATH=$(dirname "$1") lv2ls 2>&1) || fail "lv2ls failed: $out"
  [ "$out" = https://velgate-router.org/plugins/router ] || fail "lv2ls lists: $out"
  out=$(DISPLAY=:none "$2" scan "$1" 2>&1) || fail "the installed host could not scan the installed bundle: $out"
  grep -q 'LV2 URI: *https://velgate-router.org/plugins/router' <<<"$out" || fail "the bundle's scan: $out"
}

user=$tmp/home
mkdir -p "$user"
HOME=$user bash "$here/install.sh" --build-dir "$build" >/dev/null
check_installed "$user/.vst/velgate-router$suffix.so" "$user/.local/bin/velgate-host$suffix"
check_jack_installed "$user/.local/bin"
check_bundle "$user/.lv2/velgate-router.lv2" "$user/.local/bin/velgate-host$suffix"
cmp -s "$user/.local/share/velgate-router/presets/mod-wheel-to-expression.fxb" \
  "$build/factory-presets/mod-wheel-to-expression.fxb" || fail "the factory presets are not in ~/.local/share"
listing=$(cd "$user" && find . | sort)
HOME=$user bash "$here/install.sh" --build-dir "$build" >/dev/null
[ "$(cd "$user" && find . | sort)" = "$listing" ] || fail "installing again changed the files: $(cd "$user" && find . | sort)"
HOME=$user bash "$here/install.sh" --uninstall >/dev/null
left=$(find "$user" -mindepth 1)
[ -z "$left" ] || fail "the user uninstall left: $left"

root=$tmp/root
bash "$here/install.sh" --destdir "$root" --build-dir "$build" >/dev/null
check_installed "$root/usr/lib/vst/velgate-router$suffix.so" "$root/usr/bin/velgate-host$suffix"
check_jack_installed "$root/usr/bin"
for file in "doc/velgate-router$suffix/copyright" "doc/velgate-router$suffix/changelog.Debian.gz" \
  "man/man1/velgate-host$suffix.1.gz" "man/man1/velgate-router-jack$suffix.1.gz"; do
  [ -f "$root/usr/share/$file" ] || fail "no /usr/share/$file"
done
check_bundle "$root/usr/lib/$triplet/lv2/velgate-router.lv2" "$root/usr/bin/velgate-host$suffix"
cmp -s "$root/usr/share/velgate-router$suffix/presets/blank-bank.fxp" "$build/factory-presets/blank-bank.fxp" ||
  fail "the factory presets are not in /usr/share/velgate-router$suffix/presets"
bash "$here/install.sh" --destdir "$root" --uninstall >/dev/null
left=$(find "$root" -mindepth 1)
[ -z "$left" ] || fail "the system uninstall left: $left"
echo "install and uninstall: OK"
