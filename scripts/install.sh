#!/usr/bin/env bash
# Builds and installs Velgate-Router where Linux VST 2 and LV2 hosts look for plug-ins.
#
#   scripts/install.sh                 for you alone: ~/.vst/velgate-router.so, ~/.local/bin/velgate-host,
#                                      ~/.local/bin/velgate-router-jack (the router as a JACK client),
#                                      the LV2 bundle ~/.lv2/velgate-router.lv2
#   scripts/install.sh --arch all      ... and the 32-bit build beside it: ~/.vst/velgate-router-i386.so,
#                                      ~/.local/bin/velgate-host-i386, velgate-router-jack-i386
#                                      (for 32-bit hosts; ~/.lv2 keeps one bundle)
#   scripts/install.sh --system        for every user: /usr/lib/vst/, /usr/bin/, /usr/lib/<triplet>/lv2/ (sudo)
#   scripts/install.sh --uninstall     removes exactly what an earlier install put there
#
# Options: --arch x86_64|i386|all (default x86_64), --build-dir DIR (install from this built
# folder of one architecture instead of building), --destdir DIR (stage a --system install
# under DIR). Installing again replaces the files of the earlier install.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=user
arch=x86_64
arch_given=0
build_dir=
destdir=
uninstall=0
usage() { sed -n '2,16s/^# \{0,1\}//p' "$0"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --system) mode=system ;;
    --arch) arch=${2:?--arch needs x86_64, i386 or all}; arch_given=1; shift ;;
    --build-dir) build_dir=$(cd "${2:?--build-dir needs a folder}" && pwd); shift ;;
    --destdir) destdir=${2:?--destdir needs a folder}; mode=system; shift ;;
    --uninstall) uninstall=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "install.sh: unknown argument $1" >&2; usage >&2; exit 1 ;;
  esac
  shift
done
case "$arch" in x86_64|i386|all) ;; *) echo "install.sh: --arch must be x86_64, i386 or all" >&2; exit 1 ;; esac

if [ "$mode" = user ]; then
  prefix=$HOME
  base=$HOME
  records="${XDG_DATA_HOME:-$HOME/.local/share}/velgate-router"
  leaves=("$HOME/.vst" "$HOME/.local/bin" "$HOME/.lv2/velgate-router.lv2" "$records"
    "$HOME/.local/share/velgate-router/presets")
else
  prefix=/usr
  base=${destdir:+$(mkdir -p "$destdir" && cd "$destdir" && pwd)}
  records="$base/var/lib/velgate-router"
  leaves=("$base/usr/lib/vst" "$base/usr/bin" "$base/usr/share/doc/velgate-router" "$records"
    "$base/usr/share/doc/velgate-router-i386" "$base/usr/share/man/man1"
    "$base/usr/share/velgate-router/presets" "$base/usr/share/velgate-router-i386/presets"
    "$base/usr/lib/x86_64-linux-gnu/lv2/velgate-router.lv2" "$base/usr/lib/i386-linux-gnu/lv2/velgate-router.lv2")
fi
as_owner=()
if [ "$mode" = system ] && [ -z "$destdir" ] && [ "$(id -u)" -ne 0 ]; then as_owner=(sudo); fi

# The folders an install makes are kept in "$records/folders" and removed
# when the last architecture is uninstalled, if nothing else has been put in them.
note_missing_folders() {
  local leaf folder
  for leaf in "${leaves[@]}"; do
    folder=$leaf
    while [ "$folder" != "$base" ] && [ "$folder" != / ] && [ ! -d "$folder" ]; do
      echo "$folder"
      folder=$(dirname "$folder")
    done
  done
}

remove_recorded() {  # remove_recorded <record file>: the files it lists, then the record
  local record=$1 path other
  [ -f "$record" ] || return 0
  while IFS= read -r path || [ -n "$path" ]; do
    [ -n "$path" ] || continue
    # A file both architectures install stays while the other one is there.
    for other in "$records"/installed-*.txt; do
      [ "$other" != "$record" ] && [ -f "$other" ] && grep -qxF -- "$path" "$other" && continue 2
    done
    "${as_owner[@]}" rm -f -- "$path"
  done <"$record"
  "${as_owner[@]}" rm -f -- "$record"
}

remove_folders_if_last() {
  local folder folders=()
  compgen -G "$records/installed-*.txt" >/dev/null && return 0
  # Deepest first: a folder's path is longer than its parent's.
  [ -f "$records/folders" ] && mapfile -t folders < <(sort -u "$records/folders" | awk '{ print length($0) " " $0 }' |
    sort -rn | cut -d' ' -f2-)
  "${as_owner[@]}" rm -f -- "$records/folders"
  for folder in "${folders[@]}"; do
    "${as_owner[@]}" rmdir -- "$folder" 2>/dev/null || true
  done
}

elf_arch() {  # the architecture of a build folder's plug-in
  if [ "$(od -An -j4 -N1 -tu1 "$1/velgate-router.so" | tr -d ' ')" = 1 ]; then echo i386; else echo x86_64; fi
}

arches=("$arch")
[ "$arch" = all ] && arches=(x86_64 i386)

if [ "$uninstall" = 1 ]; then
  # Without --arch, every architecture that was installed.
  if [ -n "$build_dir" ]; then
    arches=("$(elf_arch "$build_dir")")
  elif [ "$arch_given" = 0 ]; then
    arches=('*')
  fi
  for a in "${arches[@]}"; do
    for record in "$records"/installed-$a.txt; do
      [ -f "$record" ] || continue
      remove_recorded "$record"
      echo "Removed the files of ${record##*/installed-}" | sed 's/\.txt$//'
    done
  done
  remove_folders_if_last
  exit 0
fi

build() {  # build <architecture>: a release build of the plug-in, the host and the JACK program only
  local a=$1 dir extra=() targets=(velgate_router velgate-host velgate-router-jack velgate_router_lv2
    velgate_package_files)
  dir="$root/build/release-$a"
  [ "$a" = i386 ] && extra=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386.cmake")
  echo "=== building the $a plug-in and host in $dir" >&2
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELGATE_TESTS=OFF -DVELGATE_BENCH=OFF "${extra[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" >/dev/null
  echo "$dir"
}

# What building needs (compilers, the -dev packages), installed where missing; not the test stack.
[ -n "$build_dir" ] || bash "$root/scripts/setup.sh" --build-only

for a in "${arches[@]}"; do
  dir=${build_dir:-}
  if [ -z "$dir" ]; then dir=$(build "$a"); else a=$(elf_arch "$dir"); fi
  record="$records/installed-$a.txt"
  # What an earlier install of this architecture put there goes first, so nothing stale stays.
  remove_recorded "$record"
  missing=$(note_missing_folders)
  component_manifest="$dir/install_manifest_$mode.txt"
  manifests=("$component_manifest")
  if [ "$mode" = user ]; then
    cmake --install "$dir" --component user --prefix "$prefix"
    # The LV2 bundle: ~/.lv2 is searched by hosts of both architectures, so it holds the
    # bundle of one only (the 64-bit one when both are installed).
    if [ "$arch" != all ] || [ "$a" = x86_64 ]; then
      cmake --install "$dir" --component lv2user --prefix "$prefix"
      manifests+=("$dir/install_manifest_lv2user.txt")
    fi
  else
    "${as_owner[@]}" env DESTDIR="$base" cmake --install "$dir" --component system --prefix "$prefix"
  fi
  "${as_owner[@]}" mkdir -p "$records"
  # cmake --install lists the files without DESTDIR.
  awk -v base="${destdir:+$base}" '{ print base $0 }' "${manifests[@]}" | "${as_owner[@]}" tee "$record" >/dev/null
  [ -z "$missing" ] || echo "$missing" | "${as_owner[@]}" tee -a "$records/folders" >/dev/null
  echo "Installed the $a build:"
  awk '{ print "  " $0 }' "${manifests[@]}"
done
