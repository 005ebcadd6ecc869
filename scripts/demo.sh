#!/usr/bin/env bash
# The demo: builds the plug-in and the host for x86_64 and x86, prints the identity of each
# plug-in through its host, builds a preset from the command line (CC 1 to CC 11 on channel 2,
# CC 74 fanned out to CC 71 and CC 74, notes passing) into demo/out/router-demo.fxp and prints
# its routes, then routes demo/input.mid through it, printing the events that went in beside
# those that came out, writes demo/out/routed.mid, and takes a screenshot of the editor showing
# that preset (demo/out/editor.png).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
jobs=$(nproc)

if [ ! -f demo/input.mid ]; then
  python3 scripts/make_demo_files.py
fi

build() {  # build <folder> <cmake arguments...>
  local dir=$1
  shift
  echo "=== building $dir"
  cmake -S . -B "build/$dir" "$@" >/dev/null
  cmake --build "build/$dir" -j"$jobs" --target velgate_router velgate-host >/dev/null
}

build x64
build x86 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DVELGATE_BENCH=OFF

for arch in x64 x86; do
  echo
  echo "=== the $arch plug-in, as its host sees it"
  "build/$arch/host/velgate-host" scan "build/$arch/velgate-router.so"
done

# The host is a general VST 2 host: it scans plug-ins nobody here wrote just as well.
third_party=/usr/lib/vst/3BandEQ-vst.so
if [ -f "$third_party" ]; then
  echo
  echo "=== a third-party plug-in (Debian's dpf-plugins-vst), as the x86_64 host sees it"
  "build/x64/host/velgate-host" scan "$third_party"
fi

mkdir -p demo/out
host="build/x64/host/velgate-host"
plugin="build/x64/velgate-router.so"
echo
echo "=== building demo/out/router-demo.fxp from the command line (x86_64)"
# Parameter 2 is "OP: Thru": notes and the other messages pass.
"$host" preset "$plugin" --name "Router demo" --unroute 1:1 --route 1:11@2 --route 74:71 --param 2=1 \
  --show-routes --save-program demo/out/router-demo.fxp
echo
echo "=== routing demo/input.mid through demo/out/router-demo.fxp (x86_64)"
"$host" route "$plugin" --program demo/out/router-demo.fxp --in demo/input.mid --out demo/out/routed.mid --table

echo
echo "=== the editor showing the demo preset (x86_64), on a private Xvfb"
# A server of our own: the screenshot needs no desktop, and the pointer the demo moves over the
# grid (to show the highlight) is not yours.
number_file=$(mktemp)
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$number_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.05; done
DISPLAY=":$(head -n1 "$number_file")" "$host" editor "$plugin" --seconds 0 --program demo/out/router-demo.fxp \
  --param 4=1 --param 5=1 --action "move 323 358" --screenshot demo/out/editor.png
echo
echo "Wrote $root/demo/out/routed.mid and $root/demo/out/editor.png"
