#!/usr/bin/env bash
# Copies the editor screenshot the tests take (build/x64/artifacts/editor-demo-x86_64.png)
# to docs/editor.png, the picture the README shows. Run scripts/test.sh (or the x86_64 tests)
# first.
set -euo pipefail
cd "$(dirname "$0")/.."
shot=build/x64/artifacts/editor-demo-x86_64.png
if [ ! -f "$shot" ]; then
  echo "update_readme_screenshot.sh: $shot does not exist yet; run the x86_64 tests first (bash scripts/test.sh)" >&2
  exit 1
fi
mkdir -p docs
cp "$shot" docs/editor.png
echo "Copied $shot to docs/editor.png"
