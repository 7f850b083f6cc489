#!/usr/bin/env bash
# Runs the libFuzzer targets (tests/fuzz: the generator and the archive reader,
# under AddressSanitizer and UndefinedBehaviorSanitizer with the production
# flags) for SECONDS each, seeded from the test inputs. Exits non-zero on any
# finding; the crashing input is left in the build folder. A longer run:
#   scripts/fuzz.sh 600
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
build=${GLOWBARD_FUZZ_BUILD_DIR:-build-fuzz}
case $build in /*) ;; *) build="$root/$build" ;; esac
jobs=${GLOWBARD_JOBS:-$(nproc)}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLOWBARD_FUZZ=ON \
    -DGLOWBARD_TESTS=OFF -DGLOWBARD_WASM=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fuzz_generator fuzz_archive

seeds="$build/fuzz-seeds"
rm -rf "$seeds"
mkdir -p "$seeds/generator" "$seeds/archive"
python3 tests/cpp/cli/hostile_inputs.py "$seeds/hostile"
cp "$seeds/hostile"/*.json "$seeds/generator/"
find "$seeds/hostile" -name '*.glw' -size -1M -exec cp {} "$seeds/archive/" \;
cp tests/fixtures/*.json "$seeds/generator/"
printf '%s' '{"settings":{"profiles":[{"id":"p","assignedIds":"1-4","ledCount":10}],"patch":{"1":"p"}},"propGroups":[{"id":"g","ids":"1-18"}],"tracks":[{"type":"led","groupId":"g","clips":[{"type":"solid","startTime":0,"duration":500,"props":{"color":"#ff0000"}}]}],"cues":[{"id":"A","timeMs":100,"enabled":true}]}' \
  >"$seeds/generator/show.json"
# Tracks that share props, with gaps and overlapping clips: the per-prop resolution.
printf '%s' '{"settings":{"showDuration":9000},"propGroups":[{"id":"a","ids":"1-8"},{"id":"o","ids":"1,3,5,7"}],"tracks":[{"type":"led","groupId":"o","clips":[{"type":"solid","startTime":0,"duration":2000,"props":{"color":"#ff0000"}},{"type":"flash","startTime":1500,"duration":500.5,"props":{}},{"type":"solid","startTime":4000,"duration":1000,"props":{"color":"#0000ff"}}]},{"type":"led","groupId":"a","clips":[{"type":"chase","startTime":0,"duration":8000,"props":{"color":"#00ff00","speed":1.5,"width":0.1}}]}]}' \
  >"$seeds/generator/shared.json"
python3 - "$seeds/generator/show.json" "$seeds/archive/show.glw" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[1], 'project.json')
    z.writestr('audio/track.wav', b'RIFF' + bytes(200))
PY

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in generator archive; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  dict=tests/fuzz/project.dict
  [ "$target" = archive ] && dict=tests/fuzz/archive.dict
  echo "==> fuzz_$target for ${seconds}s"
  (cd "$build" && "./tests/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -dict="$root/$dict" -print_final_stats=1 "$corpus" "$seeds/$target") \
    || status=1
done
exit $status
