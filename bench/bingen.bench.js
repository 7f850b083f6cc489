// Generator benchmark: the native build and the WebAssembly build (run in node)
// compile the same large synthetic show, side by side.
//
//   node bench/bingen.bench.js [--tracks 30] [--clips 1000] [--runs 15]
//
// Needs a build (scripts/build.sh): build/bench/bingen_bench and frontend/src/wasm.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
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
const buildDir = resolve(root, process.env.GLOWBARD_BUILD_DIR || 'build'); // absolute or under the project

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
const cpuTimes = [];
let wasmEvents = 0;
for (let i = 0; i < runs; i++) {
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  const r = globalThis.glowbard.generateBinaryBytes(text);
  times.push(performance.now() - t0);
  const c = process.cpuUsage(c0);
  cpuTimes.push((c.user + c.system) / 1000);
  if (r.error) throw new Error(r.error);
  wasmEvents = r.eventCount;
}
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const wasmMedian = median(times);
const wasmBest = Math.min(...times);
const wasmCpu = median(cpuTimes);
rmSync(dir, { recursive: true, force: true });

if (wasmEvents !== nativeRes.events) throw new Error(`event counts differ: ${wasmEvents} vs ${nativeRes.events}`);
const row = (name, ms, best, cpu) => ({
  build: name,
  'median ms': ms.toFixed(1),
  'best ms': best.toFixed(1),
  'CPU ms': cpu.toFixed(1),
  'MB/s JSON (CPU)': (mb / (cpu / 1000)).toFixed(0),
  'events/s (CPU)': Math.round(nativeRes.events / (cpu / 1000)).toLocaleString('en-US'),
});
console.log(`show: ${tracks} LED tracks x ${clips} clips, ${mb.toFixed(1)} MB JSON, ${nativeRes.events} events, median of ${runs} runs`);
console.table([
  row('native', nativeRes.medianMs, nativeRes.bestMs, nativeRes.cpuMedianMs),
  row('wasm (node)', wasmMedian, wasmBest, wasmCpu),
]);
const ratio = wasmCpu / nativeRes.cpuMedianMs;
const nativeMBs = mb / (nativeRes.cpuMedianMs / 1000);
console.log(`CPU time (median): wasm/native ratio ${ratio.toFixed(2)} (target <= 2.5); native ${nativeMBs.toFixed(0)} MB/s of JSON (target >= 150)`);
console.log(`native first compile in a fresh process (memory not yet faulted in): ${nativeRes.coldMs.toFixed(1)} ms`);
console.log('(CPU time leaves out waiting for a core; on an idle machine wall and CPU times agree)');
