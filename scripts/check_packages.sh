#!/usr/bin/env bash
# Builds the Debian package of one build folder with CPack and checks it: its name, its
# control fields (Depends computed for the right architecture), its file list, its manual
# pages, lintian's verdict, and that the unpacked host scans the unpacked plug-in.
# Usage: scripts/check_packages.sh <build folder> <amd64|i386> <version>
#        scripts/check_packages.sh --coinstall <velgate-router .deb> <velgate-router-i386 .deb>
#          installs both into a throwaway dpkg root and checks that they sit side by side
#          (exit 77, a skip, when the 64-bit package is not there)
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

# Both packages into a dpkg database of their own under a temporary root. Their libraries are
# not there (--force-depends), and the test need not run as root (--force-not-root); nothing
# else is forced, so a file that both hold still stops the install.
coinstall() {
  local amd64=$1 i386=$2 out
  [ -f "$i386" ] || fail "no $i386"
  if [ ! -f "$amd64" ]; then
    echo "SKIP: no $amd64 to install beside the 32-bit package (build and test build/x64 first)"
    exit 77
  fi
  root=$(mktemp -d)  # global: the trap runs after the function has returned
  trap 'rm -rf "$root"' EXIT
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  local dpkg=(dpkg --root="$root" --force-depends --force-not-root --log=/dev/null)
  "${dpkg[@]}" --add-architecture i386
  out=$("${dpkg[@]}" -i "$amd64" "$i386" 2>&1) ||
    fail "the two packages do not install side by side: $(grep -E 'error|overwrite' <<<"$out" || echo "$out")"
  for p in velgate-router:amd64 velgate-router-i386:i386; do
    [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' "$p")" = "ii " ] ||
      fail "$p is not installed: $(dpkg-query --admindir="$root/var/lib/dpkg" -l)"
  done
  # No file (folders aside) is in both, and each package's files are there.
  local both
  both=$(comm -12 <(dpkg-deb -c "$amd64" | awk '$1 !~ /^d/ { print $6 }' | sort) \
                  <(dpkg-deb -c "$i386" | awk '$1 !~ /^d/ { print $6 }' | sort))
  [ -z "$both" ] || fail "files in both packages: $both"
  # Removing one leaves every file of the other.
  "${dpkg[@]}" -r velgate-router-i386 >/dev/null 2>&1 || fail "velgate-router-i386 could not be removed"
  while read -r path; do
    [ -e "$root/$path" ] || fail "removing velgate-router-i386 took $path of velgate-router"
  done < <(dpkg-deb -c "$amd64" | awk '$1 !~ /^d/ { print $6 }')
  echo "velgate-router and velgate-router-i386 install side by side: OK"
}
if [ "${1:-}" = --coinstall ]; then
  coinstall "$2" "$3"
  exit 0
fi

build=$1
arch=$2
version=$3
suffix=; [ "$arch" = i386 ] && suffix=-i386
name=velgate-router$suffix
deb="$build/packages/${name}_${version}_$arch.deb"

# Packed beside the package folder and moved in whole, so another build's package test that
# reads this package (the co-install check) never sees half a file.
staging=$(mktemp -d "$build/packages-staging.XXXXXX")
trap 'rm -rf "$staging"' EXIT
out=$(cd "$build" && cpack -G DEB -B "$staging" 2>&1) || fail "cpack failed: $out"
[ -f "$staging/${deb##*/}" ] || fail "cpack made no ${deb##*/}: $(ls "$staging")"
mkdir -p "$build/packages"
mv -f "$staging/${deb##*/}" "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package: $(field Package)"
[ "$(field Source)" = velgate-router ] || fail "Source: $(field Source)"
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
# The JACK program: its libjack is among the Depends.
grep -Eq '^libjack' <<<"$names" || fail "Depends lacks libjack: $depends"
# Nothing runs at install or removal: no file of ours is a library of the linker's path.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Ev '^\./(control|md5sums)?$' || true)
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

triplet=x86_64-linux-gnu; [ "$arch" = i386 ] && triplet=i386-linux-gnu
lv2=./usr/lib/$triplet/lv2/velgate-router.lv2
doc=./usr/share/doc/$name
man=./usr/share/man/man1
expected=$(printf '%s\n' "./usr/bin/velgate-host$suffix" "$lv2/manifest.ttl" "$lv2/velgate-router.so" \
  "$lv2/velgate-router.ttl" "./usr/lib/vst/velgate-router$suffix.so" "$doc/copyright" "$doc/changelog.Debian.gz" \
  "./usr/bin/velgate-router-jack$suffix" "$man/velgate-host$suffix.1.gz" "$man/velgate-router-jack$suffix.1.gz" \
  "./usr/share/lintian/overrides/$name" "$lv2/presets.ttl" \
  $(cd "$build/factory-presets" && printf "./usr/share/$name/presets/%s\n" *.fxb *.fxp) | sort)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files"

tmp=$(mktemp -d)
trap 'rm -rf "$staging" "$tmp"' EXIT
dpkg -x "$deb" "$tmp"
zcat "$tmp/$doc/changelog.Debian.gz" | head -1 | grep -qF "velgate-router ($version) " ||
  fail "the changelog's newest entry is not $version"
# The manual pages are their programs' --help: each names options the program takes.
for page in "velgate-host$suffix --save-bank" "velgate-router-jack$suffix --connect-in"; do
  read -r program option <<<"$page"
  text=$(MANWIDTH=100 man -l "$tmp/$man/$program.1.gz" 2>&1) || fail "man could not show $program.1.gz: $text"
  grep -q "^NAME" <<<"$text" && grep -Eq "^ *$program +- " <<<"$text" || fail "$program.1.gz names no $program: $text"
  grep -qF -- "$option" <<<"$text" || fail "$program.1.gz does not list $option: $text"
done

# lintian: no error and no warning. Its info and pedantic notes, and what the package's
# overrides silence (each with its reason there), are printed or counted, not failed.
status=0
out=$(lintian --display-info --pedantic --fail-on error,warning "$deb" 2>&1) || status=$?
out=$(grep -v 'running with root privileges' <<<"$out" || true)
[ "$status" = 0 ] || fail "lintian: $out"
[ -z "$out" ] || echo "lintian's notes on ${deb##*/}:"$'\n'"$out"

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
