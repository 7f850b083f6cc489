#!/usr/bin/env bash
# Cross-builds the Windows x86-64 side into build-windows/: glowbard-compile.exe
# and the back end's test programs, linked statically (they run on a Windows
# machine with nothing installed, and here under Wine).
#
# Installs what is missing: Debian's mingw-w64 compiler (posix threads), Wine and
# mingw-w64's zlib. libzip is built for the target from Debian's own source
# package (apt-get source, after adding deb-src entries for the mirrors already
# configured), once, into build-windows/deps/. Safe to run
# again: a second run rebuilds only what changed.
#
#   scripts/build-windows.sh [TARGET...]   (default: everything the tests need)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${GLOWBARD_WINDOWS_BUILD_DIR:-build-windows}
jobs=${GLOWBARD_JOBS:-2}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
deps="$build/deps"
prefix="$deps/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# ---- Debian packages ----------------------------------------------------------
wanted=(g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev dpkg-dev rapidjson-dev googletest)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "==> installing Debian packages: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ---- source packages ------------------------------------------------------------
# deb-src entries for the mirrors and suites the machine already installs from.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/glowbard-deb-src.sources
  if apt-get source --print-uris -qq libzip >/dev/null 2>&1; then return; fi
  echo "==> adding deb-src entries for the configured mirrors ($list)"
  local out
  out=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$list" ] || continue
    # Every stanza of binary packages again, for sources.
    awk 'BEGIN { RS=""; ORS="\n\n" } /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$out"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' /etc/apt/sources.list >"$out.list"
    [ -s "$out.list" ] && $SUDO cp "$out.list" /etc/apt/sources.list.d/glowbard-deb-src.list
    rm -f "$out.list"
  fi
  [ -s "$out" ] && $SUDO cp "$out" "$list"
  rm -f "$out"
  $SUDO apt-get update -q
}

# Unpacks Debian's source of $1 into $deps/src/$1 (once).
debian_source() {
  local pkg=$1 dir="$deps/src/$1"
  [ -d "$dir" ] && return
  ensure_deb_src
  local tmp="$deps/src/.fetch-$pkg"
  rm -rf "$tmp" && mkdir -p "$tmp"
  (cd "$tmp" && apt-get source -q --only-source "$pkg")
  local unpacked
  unpacked=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
  [ -n "$unpacked" ] || { echo "error: apt-get source $pkg unpacked nothing" >&2; exit 1; }
  mv "$unpacked" "$dir"
  rm -rf "$tmp"
}

mkdir -p "$deps/src" "$prefix/include"

# RapidJSON is headers only: the same headers, in the target's include folder.
if [ ! -f "$prefix/include/rapidjson/document.h" ]; then
  cp -r /usr/include/rapidjson "$prefix/include/"
fi

# libzip: deflate through mingw-w64's zlib; no other compressors and no
# encryption (the studio reads and writes neither).
if [ ! -f "$prefix/lib/libzip.a" ]; then
  debian_source libzip
  echo "==> building libzip for Windows"
  cmake -S "$deps/src/libzip" -B "$deps/libzip-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
  cmake --build "$deps/libzip-build" -j "$jobs" >/dev/null
  cmake --install "$deps/libzip-build" >/dev/null
fi

# Serial ports need no library: the Windows unit talks to SetupAPI and the
# communications calls itself.

# ---- the project ------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DGLOWBARD_WINDOWS_PREFIX="$prefix" -DGLOWBARD_WASM=OFF
fi
if [ "$#" -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "$@"
else
  cmake --build "$build" -j "$jobs"
fi
