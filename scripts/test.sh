#!/usr/bin/env bash
# Installs what is missing, checks style (scripts/lint.sh), builds, and runs
# every test: C++ (CTest), the Windows build's tests under Wine
# (scripts/test-windows.sh; GLOWBARD_WINDOWS=0 leaves them out), the page's
# modules (node --test), the end-to-end tests, and the fuzz targets for a
# minute each (GLOWBARD_FUZZ_SECONDS; 0 leaves them out). Exits non-zero when
# anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
echo "==> Lint"
bash scripts/lint.sh
bash scripts/build.sh
build=${GLOWBARD_BUILD_DIR:-build}

status=0
echo "==> C++ tests"
(cd "$build" && ctest --output-on-failure -j 2) || status=1
echo "==> Windows build under Wine (GLOWBARD_WINDOWS=0 leaves it out)"
if [ "${GLOWBARD_WINDOWS:-1}" != 0 ]; then
  GLOWBARD_BUILD_DIR="$build" bash scripts/test-windows.sh || status=1
fi
echo "==> JavaScript tests"
node --test --test-reporter=tap tests/js/ || status=1
echo "==> End-to-end tests (Chromium, desktop window)"
node --test --test-reporter=tap --test-concurrency=1 tests/e2e/ || status=1
echo "==> Fuzz targets (${GLOWBARD_FUZZ_SECONDS:-60} s each)"
GLOWBARD_FUZZ_SECONDS=${GLOWBARD_FUZZ_SECONDS:-60}
if [ "$GLOWBARD_FUZZ_SECONDS" -gt 0 ]; then
  bash scripts/fuzz.sh "$GLOWBARD_FUZZ_SECONDS" || status=1
fi
exit $status
