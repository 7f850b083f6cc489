#!/usr/bin/env bash
# Builds everything: the C++ side (generator, command-line compiler, desktop
# studio, tests, benchmarks) and the page's generated files (WebAssembly module).
# Incremental: a second run rebuilds only what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${GLOWBARD_BUILD_DIR:-build}
jobs=${GLOWBARD_JOBS:-$(nproc)}

# Debian's emscripten needs node's own modules and runs node from PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The page's generated files (style sheet, icon font) first: the desktop program
# embeds the frontend folder as it stands when it is built.
if [ -f package.json ] && grep -q '"build:frontend"' package.json; then
  npm run --silent build:frontend
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" -j "$jobs"
