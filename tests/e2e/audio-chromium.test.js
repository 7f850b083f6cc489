// AudioService in Chromium: WAV, OGG and MP3 files made here with sox and lame
// are decoded, a corrupt file fails after one attempt, and a clip scheduled
// 200 ms ahead starts exactly there on the audio clock (rendered offline).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = fileURLToPath(new URL('../../', import.meta.url));
const RATE = 48000;
let dir;
let server;
let base;
let browser;
let page;

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wav': 'audio/wav', '.ogg': 'audio/ogg', '.mp3': 'audio/mpeg' };

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'audio-e2e-'));
  // Half a second of a 50 Hz square wave: non-zero from its first sample.
  execFileSync('sox', ['-n', '-r', String(RATE), '-c', '1', '-b', '16', join(dir, 'tone.wav'), 'synth', '0.5', 'square', '50', 'vol', '0.5']);
  execFileSync('sox', [join(dir, 'tone.wav'), join(dir, 'tone.ogg')]);
  execFileSync('lame', ['--quiet', join(dir, 'tone.wav'), join(dir, 'tone.mp3')]);
  const junk = Buffer.alloc(4096);
  for (let i = 0; i < junk.length; i++) junk[i] = (i * 7919) % 251;
  writeFileSync(join(dir, 'corrupt.mp3'), junk);
  writeFileSync(join(dir, 'page.html'), '<!doctype html><meta charset="utf-8"><title>audio</title>');

  server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const fromFixtures = url.pathname.startsWith('/fixtures/');
    const rel = normalize(decodeURIComponent(fromFixtures ? url.pathname.slice('/fixtures/'.length) : url.pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = fromFixtures ? join(dir, rel) : join(root, rel);
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${server.address().port}`;

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
  page = await browser.newPage();
  await page.goto(`${base}/fixtures/page.html`);
});

after(async () => {
  await browser?.close();
  await new Promise((r) => (server ? server.close(r) : r()));
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// Runs in the page: loads one fixture through AudioService, counting decode attempts.
async function loadInPage(name, type) {
  return page.evaluate(async ({ name, type }) => {
    const { AudioService } = await import('/frontend/src/services/AudioService.js');
    const { StateManager, createInitialState } = await import('/frontend/src/core/StateManager.js');
    const store = new StateManager(createInitialState());
    let attempts = 0;
    const service = new AudioService(store, {
      createContext: () => {
        const ctx = new AudioContext();
        const decode = ctx.decodeAudioData.bind(ctx);
        ctx.decodeAudioData = (bytes) => { attempts++; return decode(bytes); };
        return ctx;
      },
    });
    const bytes = await (await fetch(`/fixtures/${name}`)).arrayBuffer();
    try {
      const buffer = await service.loadAudioFile(new File([bytes], name, { type }), 'audio_1');
      return {
        duration: buffer.duration,
        channels: buffer.numberOfChannels,
        url: store.state.audioLibrary.audio_1.slice(0, 30),
        shared: store.state.assets.audio_1 === buffer,
        attempts,
      };
    } catch (err) {
      return { error: err.message, attempts };
    }
  }, { name, type });
}

test('WAV, OGG and MP3 decode in Chromium', async () => {
  for (const [name, type] of [['tone.wav', 'audio/wav'], ['tone.ogg', 'audio/ogg'], ['tone.mp3', 'audio/mpeg']]) {
    const r = await loadInPage(name, type);
    assert.equal(r.error, undefined, `${name}: ${r.error}`);
    // MP3 encoders pad the start and end; the other two are exact.
    assert.ok(Math.abs(r.duration - 0.5) < (name.endsWith('.mp3') ? 0.1 : 0.002), `${name}: ${r.duration}`);
    assert.equal(r.channels, 1);
    assert.ok(r.url.startsWith(`data:${type};base64,`), r.url);
    assert.equal(r.shared, true);
    assert.equal(r.attempts, 1);
  }
});

test('a corrupt file fails after one attempt', async () => {
  const r = await loadInPage('corrupt.mp3', 'audio/mpeg');
  assert.match(r.error, /^Failed to load audio: /);
  assert.equal(r.attempts, 1);
});

test('a clip scheduled 200 ms ahead starts 200 ms ahead on the audio clock', async () => {
  const r = await page.evaluate(async (rate) => {
    const { AudioService } = await import('/frontend/src/services/AudioService.js');
    const { StateManager, createInitialState } = await import('/frontend/src/core/StateManager.js');
    const tree = createInitialState();
    const ctx = new OfflineAudioContext(1, rate, rate);
    const store = new StateManager(tree);
    const service = new AudioService(store, { createContext: () => ctx });
    const bytes = await (await fetch('/fixtures/tone.wav')).arrayBuffer();
    const buffer = await service.loadAudioFile(new File([bytes], 'tone.wav', { type: 'audio/wav' }), 'audio_1');
    store.update((s) => {
      s.project.tracks[0].clips.push({
        id: 'c1', type: 'audio', startTime: 1200, duration: 300, bufferId: 'audio_1', props: { name: 'tone.wav', volume: 1 },
      });
      s.playback.currentTime = 1000;
    });
    await service.startPlayback();
    const rendered = (await ctx.startRendering()).getChannelData(0);
    let first = -1;
    let last = -1;
    for (let i = 0; i < rendered.length; i++) {
      if (Math.abs(rendered[i]) > 1e-3) { if (first < 0) first = i; last = i; }
    }
    return { first, last, origin: store.state.playback.startTime, decodedRate: buffer.sampleRate };
  }, RATE);
  assert.equal(r.decodedRate, RATE);
  assert.ok(Math.abs(r.first - 0.2 * RATE) <= 1, `first sound at sample ${r.first}`);
  // The clip's 300 ms cut the 500 ms file short.
  assert.ok(Math.abs(r.last - 0.5 * RATE) <= 2, `last sound at sample ${r.last}`);
  assert.equal(r.origin, -1, 'show time 0 lies one second before the clock started');
});
