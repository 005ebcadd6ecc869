#!/usr/bin/env bash
# Copies the editor screenshots the tests take (build/x64/artifacts/editor-demo-x86_64.png and
# the value-map page, editor-map-edits-forward-x86_64.png) to docs/editor.png and
# docs/editor-map.png, the pictures the README shows. Run scripts/test.sh (or the x86_64 tests)
# first.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p docs
for pair in editor-demo-x86_64.png:editor.png editor-map-edits-forward-x86_64.png:editor-map.png; do
  shot=build/x64/artifacts/${pair%%:*}
  if [ ! -f "$shot" ]; then
    echo "update_readme_screenshot.sh: $shot does not exist yet; run the x86_64 tests first (bash scripts/test.sh)" >&2
    exit 1
  fi
  cp "$shot" "docs/${pair#*:}"
  echo "Copied $shot to docs/${pair#*:}"
done
