#!/usr/bin/env bash
# Installs what is missing, builds, and opens Glowbard Studio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh
build=${GLOWBARD_BUILD_DIR:-build}
if [ -x "$build/studio/glowbard-studio" ]; then
  exec "$build/studio/glowbard-studio" "$@"
fi
echo "Built:"
echo "  $build/studio/cli/glowbard-compile   (command-line show compiler)"
echo "  frontend/src/wasm/bingen.wasm       (the generator for the page)"
