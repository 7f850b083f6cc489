#!/usr/bin/env bash
# Builds the Windows side (scripts/build-windows.sh) and runs it under Wine,
# headless, in a Wine prefix made for this run in a temporary folder: the C++
# test programs, the command-line tests (tests/cpp/cli/cli_test.sh with the
# .exe as the compiler), and the check that glowbard-compile.exe writes the same
# bytes as the Linux build for every document of the test fixtures (when the
# Linux build is there). Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build-windows.sh
build=${GLOWBARD_WINDOWS_BUILD_DIR:-build-windows}
linux_build=${GLOWBARD_BUILD_DIR:-build}

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
# The server stays up for the whole run (each program then starts in a fraction
# of a second) and is stopped at the end with everything it started.
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "==> Windows tests under Wine ($("$wine" --version 2>/dev/null))"
# Making the prefix starts Wine's own services; their output goes nowhere, so
# that no pipe of ours stays open behind them.
mkdir -p "$WINEPREFIX"
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
# A drive letter standing for a Pico's upload drive: a folder with its marker.
# Wine counts its drives when its server starts, so the server starts again.
"$wineserver" -k >/dev/null 2>&1 || true
mkdir -p "$work/pico"
echo '<html></html>' >"$work/pico/INDEX.HTM"
ln -sfn "$work/pico" "$WINEPREFIX/dosdevices/q:"
export GLOWBARD_TEST_PICO_DRIVE="Q:/"
"$wineserver" -p
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true

status=0
passed=0
failed=0
for t in bingen_test platform_test app_test archive_test; do
  log="$work/$t.log"
  if (cd "$build" && "$wine" "./$t.exe" --gtest_brief=1) >"$log" 2>&1 </dev/null; then
    echo "ok   $t.exe: $(grep -E '^\[  PASSED  \]' "$log" | tr -s ' ')"
    passed=$((passed + 1))
  else
    echo "FAIL $t.exe"
    cat "$log"
    failed=$((failed + 1))
    status=1
  fi
done

# The command-line tests, with the .exe as the compiler.
compiler="$work/glowbard-compile"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$root/$build/studio/cli/glowbard-compile.exe" >"$compiler"
chmod +x "$compiler"
cli_test=$(find tests/cpp -name cli_test.sh | head -n1)
if GLOWBARD_COMPILE="$compiler" GLOWBARD_COMPILE_WINDOWS=1 bash "$cli_test" >"$work/cli.log" 2>&1 </dev/null; then
  echo "ok   $cli_test under Wine ($(grep -c '^ok' "$work/cli.log") checks)"
  passed=$((passed + 1))
else
  echo "FAIL $cli_test under Wine"
  grep -v '^ok' "$work/cli.log" || true
  failed=$((failed + 1))
  status=1
fi

# Same bytes as the Linux build, document by document.
if [ -x "$linux_build/studio/cli/glowbard-compile" ]; then
  if GLOWBARD_WINE="$wine" GLOWBARD_WINDOWS_COMPILE="$root/$build/studio/cli/glowbard-compile.exe" \
      GLOWBARD_LINUX_COMPILE="$root/$linux_build/studio/cli/glowbard-compile" \
      node --test tests/windows/ >"$work/same.log" 2>&1 </dev/null; then
    echo "ok   same bytes as the Linux build:$(grep -o '[0-9]* documents.*' "$work/same.log" | head -n1)"
    passed=$((passed + 1))
  else
    echo "FAIL same bytes as the Linux build"
    cat "$work/same.log"
    failed=$((failed + 1))
    status=1
  fi
else
  echo "FAIL same bytes: $linux_build/studio/cli/glowbard-compile is missing (build it first: scripts/build.sh)"
  failed=$((failed + 1))
  status=1
fi
echo "windows: $passed passed, $failed failed"
exit $status
