// Generator benchmark: the native build and the WebAssembly build (run in node)
// compile the same large synthetic show, side by side.
//
//   node bench/bingen.bench.js [--tracks 30] [--clips 1000] [--runs 15]
//
// Needs a build (scripts/build.sh): build/bench/bingen_bench and frontend/src/wasm.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { largeShow } from '../tests/js/fixtures/showDocs.js';

const root = fileURLToPath(new URL('../', import.meta.url));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const tracks = arg('tracks', 30);
const clips = arg('clips', 1000);
const runs = arg('runs', 15);
const buildDir = join(root, process.env.GLOWBARD_BUILD_DIR || 'build');

// About 10 MB of JSON: the clips plus an audio clip's embedded data, as an
// unsaved project carries it.
const doc = largeShow({ tracks, clipsPerTrack: clips, audioBytes: 2_500_000 });
const text = JSON.stringify(doc);
const dir = mkdtempSync(join(tmpdir(), 'bingen-bench-'));
const file = join(dir, 'show.json');
writeFileSync(file, text);
const mb = Buffer.byteLength(text) / 1e6;

// Native.
const p = spawnSync(join(buildDir, 'bench/bingen_bench'), [file, String(runs)]);
if (p.status !== 0) throw new Error(`bingen_bench failed: ${p.stderr}`);
const nativeRes = JSON.parse(p.stdout.toString());

// WebAssembly, loaded the way the page loads it.
await import(join(root, 'frontend/src/wasm/bingen.js'));
const runtime = new globalThis.GlowbardRuntime();
const { instance } = await WebAssembly.instantiate(readFileSync(join(root, 'frontend/src/wasm/bingen.wasm')), runtime.importObject);
runtime.run(instance);
const times = [];
let wasmEvents = 0;
for (let i = 0; i < runs; i++) {
  const t0 = performance.now();
  const r = globalThis.glowbard.generateBinaryBytes(text);
  times.push(performance.now() - t0);
  if (r.error) throw new Error(r.error);
  wasmEvents = r.eventCount;
}
times.sort((a, b) => a - b);
const wasmMedian = times[Math.floor(times.length / 2)];
rmSync(dir, { recursive: true, force: true });

if (wasmEvents !== nativeRes.events) throw new Error(`event counts differ: ${wasmEvents} vs ${nativeRes.events}`);
const row = (name, ms) => ({
  build: name,
  'median ms': ms.toFixed(1),
  'MB/s JSON': (mb / (ms / 1000)).toFixed(0),
  'events/s': Math.round(nativeRes.events / (ms / 1000)).toLocaleString('en-US'),
});
console.log(`show: ${tracks} LED tracks x ${clips} clips, ${mb.toFixed(1)} MB JSON, ${nativeRes.events} events, median of ${runs} runs`);
console.table([row('native', nativeRes.medianMs), row('wasm (node)', wasmMedian)]);
const ratio = wasmMedian / nativeRes.medianMs;
const nativeMBs = mb / (nativeRes.medianMs / 1000);
console.log(`wasm/native time ratio: ${ratio.toFixed(2)} (target <= 2.5); native ${nativeMBs.toFixed(0)} MB/s (target >= 150)`);
