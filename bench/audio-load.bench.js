// Audio loading benchmark: a 5-minute stereo MP3 (made here with sox and lame)
// loaded with AudioService.loadAudioFile in Chromium. Reports the time to the
// decoded buffer plus data URL, and the memory held per loaded minute.
//
//   node bench/audio-load.bench.js [--minutes 5] [--runs 3]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = fileURLToPath(new URL('../', import.meta.url));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const minutes = arg('minutes', 5);
const runs = arg('runs', 3);

const dir = mkdtempSync(join(tmpdir(), 'audio-bench-'));
const wav = join(dir, 'song.wav');
const mp3 = join(dir, 'song.mp3');
console.log(`making a ${minutes}-minute stereo MP3 ...`);
execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', wav, 'synth', String(minutes * 60),
  'pinknoise', 'sine', '220-880', 'vol', '0.3']);
execFileSync('lame', ['--quiet', '-b', '192', wav, mp3]);
rmSync(wav);
const mp3Bytes = statSync(mp3).size;

const server = createServer((req, res) => {
  const path = new URL(req.url, 'http://x').pathname;
  if (path === '/song.mp3') {
    res.writeHead(200, { 'content-type': 'audio/mpeg' });
    res.end(readFileSync(mp3));
    return;
  }
  if (path === '/') {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>bench</title>');
    return;
  }
  try {
    const file = join(root, normalize(decodeURIComponent(path)).replace(/^(\.\.[/\\])+/, ''));
    const body = readFileSync(file);
    res.writeHead(200, { 'content-type': 'text/javascript' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

// Resident memory of the browser and all its processes, in bytes: decoded audio
// and large strings live outside the JS heap, so the heap alone would not show them.
function treeRss(rootPid) {
  const parents = new Map();
  const rss = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const status = readFileSync(`/proc/${name}/status`, 'utf8');
      parents.set(Number(name), Number(/PPid:\s+(\d+)/.exec(status)[1]));
      rss.set(Number(name), Number((/VmRSS:\s+(\d+)/.exec(status) || [0, 0])[1]) * 1024);
    } catch { /* gone */ }
  }
  const inTree = (pid) => { for (let p = pid; p > 1; p = parents.get(p)) { if (p === rootPid) return true; } return false; };
  let total = 0;
  for (const [pid, bytes] of rss) if (inTree(pid)) total += bytes;
  return total;
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--js-flags=--expose-gc', '--enable-precise-memory-info'],
});
const results = [];
try {
  for (let run = 0; run < runs; run++) {
    const page = await browser.newPage();
    await page.goto(base);
    const memory = async () => {
      await page.evaluate(() => globalThis.gc && globalThis.gc());
      await new Promise((r) => setTimeout(r, 300));
      return treeRss(process.pid); // this process and the browser it started
    };
    await page.evaluate(async () => {
      const { AudioService } = await import('/frontend/src/services/AudioService.js');
      const { StateManager, createInitialState } = await import('/frontend/src/core/StateManager.js');
      globalThis.store = new StateManager(createInitialState());
      globalThis.service = new AudioService(globalThis.store);
      globalThis.songBytes = await (await fetch('/song.mp3')).arrayBuffer();
    });
    const before = await memory();
    const r = await page.evaluate(async () => {
      const file = new File([globalThis.songBytes], 'song.mp3', { type: 'audio/mpeg' });
      const t0 = performance.now();
      const buffer = await globalThis.service.loadAudioFile(file, 'audio_1');
      const ms = performance.now() - t0;
      return { ms, seconds: buffer.duration, rate: buffer.sampleRate, channels: buffer.numberOfChannels,
        urlChars: globalThis.store.state.audioLibrary.audio_1.length };
    });
    const after = await memory();
    results.push({ ...r, heapMB: (after - before) / 1e6 });
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  rmSync(dir, { recursive: true, force: true });
}

const sorted = [...results].sort((a, b) => a.ms - b.ms);
const median = sorted[Math.floor(sorted.length / 2)];
const mins = median.seconds / 60;
const decodedMB = (median.seconds * median.rate * median.channels * 4) / 1e6;
console.log(`file: ${(mp3Bytes / 1e6).toFixed(1)} MB MP3, ${median.seconds.toFixed(1)} s, ${median.channels} ch at ${median.rate} Hz`);
console.table(results.map((r, i) => ({ run: i + 1, 'load ms': r.ms.toFixed(0), 'memory +MB': r.heapMB.toFixed(1) })));
console.log(`median load: ${median.ms.toFixed(0)} ms (target < 1000 ms)`);
console.log(`held per loaded minute: ${(median.heapMB / mins).toFixed(1)} MB measured (browser processes' resident memory); `
  + `expected ${((median.urlChars + decodedMB * 1e6) / 1e6 / mins).toFixed(1)} MB (data URL ${(median.urlChars / 1e6 / mins).toFixed(1)} + decoded samples ${(decodedMB / mins).toFixed(1)})`);
