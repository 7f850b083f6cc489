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

// WebAssembly, loaded the way the page loads it: both builds of the module
// (the page runs the SIMD one where the engine has SIMD), each warm over `runs`
// calls, and the first call of a fresh process (compile, instantiate and the
// first generation, before the engine has optimised anything) beside it.
const runtimeUrl = join(root, 'frontend/src/wasm/bingen.js');
await import(runtimeUrl);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// `warm`: the page's warm-up (a small show generated 20 times) comes first and
// is not counted, as it runs in idle time after the studio has started.
function firstCall(wasmFile, warm) {
  const script = `
    const { readFileSync } = await import('node:fs');
    await import(${JSON.stringify(runtimeUrl)});
    const { warmUpShow } = await import(${JSON.stringify(join(root, 'frontend/src/core/binaryGeneratorWasm.js'))});
    const text = readFileSync(${JSON.stringify(file)}, 'utf8');
    const t0 = performance.now();
    const runtime = new globalThis.GlowbardRuntime();
    const { instance } = await WebAssembly.instantiate(readFileSync(${JSON.stringify(wasmFile)}), runtime.importObject);
    runtime.run(instance);
    let t1 = performance.now();
    if (${warm}) {
      const small = JSON.stringify(warmUpShow());
      for (let i = 0; i < 20; i++) globalThis.glowbard.generateBinaryBytes(small);
      await new Promise((r) => setTimeout(r, 300));
    } else t1 = t0;
    const t2 = performance.now();
    const r = globalThis.glowbard.generateBinaryBytes(text);
    if (r.error) throw new Error(r.error);
    console.log(performance.now() - t2 + (t1 - t0));`;
  const child = spawnSync(process.execPath, ['--input-type=module', '-e', script]);
  if (child.status !== 0) throw new Error(`first call failed: ${child.stderr}`);
  return Number(child.stdout.toString());
}

async function measureWasm(wasmFile) {
  const runtime = new globalThis.GlowbardRuntime();
  const { instance } = await WebAssembly.instantiate(readFileSync(wasmFile), runtime.importObject);
  runtime.run(instance);
  const generate = globalThis.glowbard.generateBinaryBytes;
  const times = [];
  const cpuTimes = [];
  let events = 0;
  for (let i = 0; i < runs; i++) {
    const c0 = process.cpuUsage();
    const t0 = performance.now();
    const r = generate(text);
    times.push(performance.now() - t0);
    const c = process.cpuUsage(c0);
    cpuTimes.push((c.user + c.system) / 1000);
    if (r.error) throw new Error(r.error);
    events = r.eventCount;
  }
  const first = median([0, 1, 2].map(() => firstCall(wasmFile, false)));
  const firstWarm = median([0, 1, 2].map(() => firstCall(wasmFile, true)));
  return { median: median(times), best: Math.min(...times), cpu: median(cpuTimes), events, first, firstWarm };
}

const simd = await measureWasm(join(root, 'frontend/src/wasm/bingen-simd.wasm'));
const plain = await measureWasm(join(root, 'frontend/src/wasm/bingen.wasm'));
rmSync(dir, { recursive: true, force: true });

for (const w of [simd, plain]) {
  if (w.events !== nativeRes.events) throw new Error(`event counts differ: ${w.events} vs ${nativeRes.events}`);
}
const row = (name, ms, best, cpu, first, firstWarm) => ({
  build: name,
  'median ms': ms.toFixed(1),
  'best ms': best.toFixed(1),
  'CPU ms': cpu.toFixed(1),
  'MB/s JSON (CPU)': (mb / (cpu / 1000)).toFixed(0),
  'events/s (CPU)': Math.round(nativeRes.events / (cpu / 1000)).toLocaleString('en-US'),
  'first call ms': first.toFixed(1),
  'after warm-up ms': firstWarm === undefined ? '' : firstWarm.toFixed(1),
});
console.log(`show: ${tracks} LED tracks x ${clips} clips, ${mb.toFixed(1)} MB JSON, ${nativeRes.events} events, median of ${runs} runs`);
console.table([
  row('native', nativeRes.medianMs, nativeRes.bestMs, nativeRes.cpuMedianMs, nativeRes.coldMs),
  row('wasm SIMD (node)', simd.median, simd.best, simd.cpu, simd.first, simd.firstWarm),
  row('wasm plain (node)', plain.median, plain.best, plain.cpu, plain.first, plain.firstWarm),
]);
const nativeMBs = mb / (nativeRes.cpuMedianMs / 1000);
console.log(`CPU time (median), wasm/native: SIMD ${(simd.cpu / nativeRes.cpuMedianMs).toFixed(2)}, plain ${(plain.cpu / nativeRes.cpuMedianMs).toFixed(2)} (target <= 1.5); native ${nativeMBs.toFixed(0)} MB/s of JSON`);
console.log(`first call in a fresh process / warm median: SIMD ${(simd.first / simd.median).toFixed(2)} cold, `
  + `${(simd.firstWarm / simd.median).toFixed(2)} after the page's warm-up; plain ${(plain.first / plain.median).toFixed(2)} cold, `
  + `${(plain.firstWarm / plain.median).toFixed(2)} after it (target <= 2)`);
console.log('(first call of the native build: a fresh process, memory not yet faulted in; the WebAssembly first call includes compiling the module)');
console.log('(CPU time leaves out waiting for a core; on an idle machine wall and CPU times agree)');
