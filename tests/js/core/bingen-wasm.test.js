// The generator's WebAssembly build: the page bridge's loading rules and error
// texts, and byte-for-byte agreement with the native glowbard-compile.
import { test, describe, mock } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { EDGE_CASE_TEXTS, chaseExample, defaultProject, randomProject } from '../fixtures/showDocs.js';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const wasmDir = join(root, 'frontend/src/wasm');
const buildDir = resolve(root, process.env.GLOWBARD_BUILD_DIR || 'build');
const compileBin = join(buildDir, 'studio/cli/glowbard-compile');

for (const f of [join(wasmDir, 'bingen.wasm'), join(wasmDir, 'bingen.js'), compileBin]) {
  if (!existsSync(f)) throw new Error(`${f} is missing: build first (scripts/build.sh)`);
}

// The network as the page sees it: file URLs served with a given status and type.
let served = { status: 200, type: 'application/wasm' };
let fetches = 0;
globalThis.fetch = async (url) => {
  fetches++;
  if (served.status !== 200) return new Response('missing', { status: served.status, statusText: 'Not Found' });
  return new Response(readFileSync(fileURLToPath(url)), { headers: { 'content-type': served.type } });
};

// A document head that runs appended scripts the way a page would, or fails them.
let scriptFails = false;
globalThis.document = {
  createElement: () => ({}),
  head: {
    appendChild(script) {
      if (scriptFails) {
        setTimeout(() => script.onerror({ type: 'error', target: script }), 0);
        return;
      }
      import(script.src).then(() => script.onload(), (e) => script.onerror(e));
    },
  },
};

const bridge = await import('../../../frontend/src/core/binaryGeneratorWasm.js');

describe('bridge loading', () => {
  test('calls before loading say the generator is not initialized', () => {
    assert.equal(bridge.isWasmReady(), false);
    assert.throws(() => bridge.generateBinaryBytes({}), { message: 'WASM binary generator not initialized' });
    assert.throws(() => bridge.generateBinaryBase64({}), { message: 'WASM binary generator not initialized' });
  });

  test('a failing loader script rejects with its error event and leaves nothing half-loaded', async () => {
    scriptFails = true;
    await assert.rejects(bridge.initWasm(), (e) => e.type === 'error');
    scriptFails = false;
    assert.equal(bridge.isWasmReady(), false);
  });

  test('a failed fetch reports the HTTP status, and the next call starts afresh', async () => {
    served = { status: 404 };
    await assert.rejects(bridge.initWasm(), { message: 'Failed to fetch WASM: 404 Not Found' });
    assert.equal(typeof globalThis.GlowbardRuntime, 'function', 'the loader script ran');
    assert.equal(bridge.isWasmReady(), false);
    served = { status: 200, type: 'application/wasm' };
  });

  test('a module that never publishes times out after 5000 ms', async () => {
    const Real = globalThis.GlowbardRuntime;
    let running = false;
    globalThis.GlowbardRuntime = class extends Real {
      _publish() {}
      run(instance) { running = true; return super.run(instance); }
    };
    mock.timers.enable({ apis: ['setTimeout', 'Date'] });
    try {
      let outcome;
      bridge.initWasm().then(() => { outcome = 'resolved'; }, (e) => { outcome = e.message; });
      // Fetching and compiling take real time; the clock is moved only once the
      // module runs and the bridge waits for it.
      const deadline = performance.now() + 30000;
      while (!running && outcome === undefined && performance.now() < deadline) {
        await new Promise((r) => setImmediate(r));
      }
      assert.ok(running, `the module was started (${outcome})`);
      for (let ms = 0; ms <= 6000 && outcome === undefined; ms += 10) {
        await new Promise((r) => setImmediate(r));
        if (ms === 4990) assert.equal(outcome, undefined, 'still waiting before 5000 ms');
        mock.timers.tick(10);
      }
      assert.equal(outcome, 'Timeout waiting for WASM module');
    } finally {
      mock.timers.reset();
      globalThis.GlowbardRuntime = Real;
    }
    assert.equal(bridge.isWasmReady(), false);
  });

  test('concurrent callers share one load; a mislabelled module falls back to compiling bytes', async () => {
    served = { status: 200, type: 'text/plain' };
    const before = fetches;
    const a = bridge.initWasm();
    const b = bridge.initWasm();
    assert.equal(a, b);
    await Promise.all([a, b]);
    assert.equal(fetches - before, 1);
    assert.equal(bridge.isWasmReady(), true);
    await bridge.initWasm();
    assert.equal(fetches - before, 1, 'a ready module is not loaded again');
    served = { status: 200, type: 'application/wasm' };
  });

  test('results and generation errors', async () => {
    const { bytes, eventCount } = await bridge.generateBinaryBytesAsync(defaultProject());
    assert.ok(bytes instanceof Uint8Array);
    assert.equal(bytes.length, 1856);
    assert.equal(eventCount, 1);
    const b64 = await bridge.generateBinaryBase64Async(chaseExample());
    assert.equal(b64.eventCount, 3);
    assert.equal(Buffer.from(b64.base64, 'base64').length, 1984);
    assert.match(b64.base64, /^[A-Za-z0-9+/]+={0,2}$/);

    const bad = { cues: [{ id: 'A', timeMs: 1.5, enabled: true }] };
    assert.throws(() => bridge.generateBinaryBytes(bad),
      (e) => e.message.startsWith('WASM binary generation failed: failed to parse project JSON: '));
    assert.throws(() => bridge.generateBinaryBase64(bad), /^Error: WASM binary generation failed: failed to parse/);
    assert.deepEqual(globalThis.glowbard.generateBinaryBytes(undefined), { error: 'project JSON text expected' });
  });
});

describe('warm-up', () => {
  test('runs the generator on a show of every effect type, one round per scheduled task', async () => {
    let scheduled = 0;
    const done = await bridge.warmUpGenerator({ rounds: 3, schedule: (fn) => { scheduled++; setImmediate(fn); } });
    assert.equal(done, true);
    assert.equal(scheduled, 3);
    const { eventCount } = bridge.generateBinaryBytes(bridge.warmUpShow());
    assert.ok(eventCount >= 300, `the warm-up show compiles to its clips (${eventCount} events)`);
  });
});

describe('native and WebAssembly builds agree', () => {
  const dir = mkdtempSync(join(tmpdir(), 'bingen-'));
  const out = join(dir, 'show.bin');
  const native = (text) => {
    rmSync(out, { force: true });
    const p = spawnSync(compileBin, ['-', '-o', out], { input: text });
    if (p.status !== 0) return { error: p.stderr.toString().trim().replace(/^glowbard-compile: /, '') };
    return { bytes: new Uint8Array(readFileSync(out)), eventCount: Number(p.stdout.toString().split(' ')[0]) };
  };
  const compare = (text, label) => {
    const n = native(text);
    const w = globalThis.glowbard.generateBinaryBytes(text);
    if (n.error !== undefined) {
      assert.equal(w.error, n.error, `${label}: same error`);
      return false;
    }
    assert.equal(w.error, undefined, `${label}: ${w.error}`);
    assert.equal(w.eventCount, n.eventCount, `${label}: event count`);
    assert.ok(Buffer.from(w.bytes).equals(Buffer.from(n.bytes)), `${label}: bytes differ`);
    const b64 = globalThis.glowbard.generateBinaryBase64(text);
    assert.equal(b64.base64, Buffer.from(n.bytes).toString('base64'), `${label}: base64`);
    return true;
  };

  test('worked examples', async () => {
    await bridge.initWasm();
    compare(JSON.stringify(defaultProject()), 'default project');
    compare(JSON.stringify(chaseExample()), 'chase example');
    assert.equal(native(JSON.stringify(chaseExample())).bytes.length, 1984);
  });

  test('edge cases, including documents that fail', async () => {
    await bridge.initWasm();
    let failures = 0;
    EDGE_CASE_TEXTS.forEach((text, i) => { if (!compare(text, `edge case ${i}`)) failures++; });
    assert.ok(failures >= 10, `the corpus covers errors too (${failures})`);
  });

  test('texts beyond ASCII, with a byte order mark, and empty', async () => {
    await bridge.initWasm();
    // The runtime writes the text into module memory one byte per character
    // first and grows the block only when characters need more: the long runs
    // put the first character beyond ASCII far into the text and at its very end.
    const doc = chaseExample();
    doc.tracks[1].label = `${'x'.repeat(70000)}Ünïcødé 🎆`;
    const longName = JSON.stringify(doc);
    doc.tracks[1].label = '🎆'.repeat(40000);
    for (const [label, text] of [
      ['non-ASCII at the end', longName],
      ['all astral characters', JSON.stringify(doc)],
      ['byte order mark', `\uFEFF${JSON.stringify(chaseExample())}`],
      ['empty text', ''],
    ]) compare(text, label);
  });

  test('the SIMD build and the plain build give the same bytes and errors', async () => {
    await bridge.initWasm();
    assert.equal(bridge.hasWasmSimd(), true, 'node runs WebAssembly SIMD');
    assert.equal(bridge.hasWasmSimd({ validate: () => false }), false);
    assert.equal(bridge.hasWasmSimd({ validate: () => { throw new Error('no'); } }), false);
    // The plain build in a runtime of its own, called directly (publishing would replace the page's namespace).
    const plain = new globalThis.GlowbardRuntime();
    const { instance } = await WebAssembly.instantiate(readFileSync(join(wasmDir, 'bingen.wasm')), plain.importObject);
    plain.instance = instance;
    plain.exports = instance.exports;
    instance.exports._initialize?.();
    const texts = [...EDGE_CASE_TEXTS, ...Array.from({ length: 40 }, (_, i) => JSON.stringify(randomProject(i + 1, { allowInvalid: true })))];
    for (const [i, text] of texts.entries()) {
      const a = plain._generate(text, false);
      const b = globalThis.glowbard.generateBinaryBytes(text);
      assert.deepEqual(a, b, `text ${i}`);
    }
  });

  test('seeded random documents', async () => {
    await bridge.initWasm();
    let failures = 0;
    for (let seed = 1; seed <= 150; seed++) {
      const doc = randomProject(seed, { allowInvalid: true });
      if (!compare(JSON.stringify(doc), `seed ${seed}`)) failures++;
    }
    assert.ok(failures > 0 && failures < 75, `mix of valid and invalid documents (${failures} invalid)`);
    rmSync(dir, { recursive: true, force: true });
  });
});

