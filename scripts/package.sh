#!/usr/bin/env bash
# Builds the Debian package build/package/glowbard-studio_VERSION_ARCH.deb:
# the normal build, a screenshot of the page for the AppStream metainfo (when
# Chromium is there), then CPack's DEB generator over the install rules.
#   scripts/package.sh            # build/package/glowbard-studio_*.deb
#   sudo apt install ./build/package/glowbard-studio_*.deb
# GLOWBARD_SCREENSHOT=0 leaves the screenshot out (or keeps the one made before).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${GLOWBARD_BUILD_DIR:-build}

bash scripts/build.sh
if [ "${GLOWBARD_SCREENSHOT:-1}" != "0" ]; then
  if [ -x "${GLOWBARD_CHROMIUM:-/usr/bin/chromium}" ]; then
    cmake --build "$build" --target glowbard_screenshot
  else
    echo "warning: no Chromium, the package carries no screenshot" >&2
  fi
fi
(cd "$build" && cpack -G DEB -B "$PWD/package")
ls "$build"/package/glowbard-studio_*.deb
