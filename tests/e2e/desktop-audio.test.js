// AudioService in the desktop program, where WebKitGTK decodes through
// GStreamer: WAV, OGG and MP3 files made here with sox and lame decode (and
// decode again from their data URLs), a corrupt file fails after one attempt,
// and a clip scheduled 200 ms ahead starts exactly there on the audio clock
// (rendered offline) and, on the live output, plays without a user gesture.
//
// The files reach the page (glowbard://app/) as base64 in the WebDriver script
// arguments and become File objects there.
//
// Needs what the desktop test needs, plus sox (with Ogg Vorbis) and lame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { desktopNeeds, startDesktop } from './lib/desktop.js';

const RATE = 48000;
const { missing, skip } = desktopNeeds(['sox', 'lame']);
const files = {}; // name -> { type, base64 }
let desk = null;

before(async () => {
  if (skip) return;
  if (missing.length) throw new Error(`missing: ${missing.join(', ')}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-audio-'));
  try {
    // Half a second of a 50 Hz square wave: non-zero from its first sample.
    const wav = path.join(dir, 'tone.wav');
    execFileSync('sox', ['-n', '-r', String(RATE), '-c', '1', '-b', '16', wav, 'synth', '0.5', 'square', '50', 'vol', '0.5']);
    execFileSync('sox', [wav, path.join(dir, 'tone.ogg')]);
    execFileSync('lame', ['--quiet', wav, path.join(dir, 'tone.mp3')]);
    for (const [name, type] of [['tone.wav', 'audio/wav'], ['tone.ogg', 'audio/ogg'], ['tone.mp3', 'audio/mpeg']]) {
      files[name] = { type, base64: fs.readFileSync(path.join(dir, name)).toString('base64') };
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  // Bytes that no decoder takes for audio.
  const junk = Buffer.alloc(4096);
  for (let i = 0; i < junk.length; i++) junk[i] = (i * 7919) % 251;
  files['corrupt.mp3'] = { type: 'audio/mpeg', base64: junk.toString('base64') };

  desk = await startDesktop({ name: 'desktop-audio' });
});

after(async () => {
  await desk?.stop();
});

// Page code run before each check: the page's own modules and a File maker.
const PRELUDE = `
  const load = (p) => import(new URL(p, location.href).href);
  const { AudioService } = await load('/src/services/AudioService.js');
  const { StateManager, createInitialState } = await load('/src/core/StateManager.js');
  const fileOf = (name, { type, base64 }) => {
    const bin = atob(base64);
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return new File([bytes], name, { type });
  };
  // A live context whose decoding attempts are counted; the last raw decoder
  // error is kept.
  const countingContext = (options) => {
    const ctx = new AudioContext(options);
    const decode = ctx.decodeAudioData.bind(ctx);
    ctx.attempts = 0;
    ctx.decodeAudioData = (bytes) => {
      ctx.attempts++;
      return decode(bytes).catch((e) => {
        ctx.rawError = { name: e && e.name, message: String(e && e.message) };
        throw e;
      });
    };
    return ctx;
  };
`;

// Loads one file through AudioService.loadAudioFile on a live context, then
// (when that works) its data URL through a second service, as a loaded project would.
function loadInPage(name) {
  return desk.inPage(`${PRELUDE}
    const [name, file] = args;
    const ctx = countingContext();
    try {
      const store = new StateManager(createInitialState());
      const service = new AudioService(store, { createContext: () => ctx });
      let buffer;
      try {
        buffer = await service.loadAudioFile(fileOf(name, file), 'audio_1');
      } catch (err) {
        return {
          error: err.message, raw: ctx.rawError || null, attempts: ctx.attempts,
          stored: 'audio_1' in store.state.assets || 'audio_1' in store.state.audioLibrary,
        };
      }
      const dataURL = store.state.audioLibrary.audio_1;
      const attempts = ctx.attempts;
      const other = new StateManager(createInitialState());
      const again = await new AudioService(other, { createContext: () => ctx }).loadAudioFromUrl('audio_2', dataURL);
      return {
        duration: buffer.duration,
        channels: buffer.numberOfChannels,
        urlHead: dataURL.slice(0, 30),
        urlExact: dataURL === 'data:' + file.type + ';base64,' + file.base64,
        shared: store.state.assets.audio_1 === buffer,
        attempts,
        again: { duration: again.duration, channels: again.numberOfChannels, kept: other.state.audioLibrary.audio_2 === dataURL },
      };
    } finally {
      await ctx.close();
    }`, name, files[name]);
}

test('WAV, OGG and MP3 decode in the desktop program', { skip, timeout: 120000 }, async (t) => {
  assert.deepEqual(missing, [], 'tools for the desktop audio test');
  for (const name of ['tone.wav', 'tone.ogg', 'tone.mp3']) {
    const r = await loadInPage(name);
    assert.equal(r.error, undefined, `${name}: ${r.error} (${JSON.stringify(r.raw)})`);
    // MP3 encoders pad the start and end; the other two are exact.
    const tolerance = name.endsWith('.mp3') ? 0.1 : 0.002;
    assert.ok(Math.abs(r.duration - 0.5) < tolerance, `${name}: duration ${r.duration}`);
    assert.equal(r.channels, 1, name);
    assert.ok(r.urlHead.startsWith(`data:${files[name].type};base64,`), `${name}: ${r.urlHead}`);
    assert.equal(r.urlExact, true, `${name}: the data URL holds the file's bytes`);
    assert.equal(r.shared, true, `${name}: the stored buffer is the one yielded`);
    assert.equal(r.attempts, 1, `${name}: decoding attempts`);
    assert.ok(Math.abs(r.again.duration - r.duration) < 1e-6, `${name}: decoded again from its data URL (${r.again.duration})`);
    assert.equal(r.again.channels, 1);
    assert.equal(r.again.kept, true, `${name}: the data URL is kept as given`);
    t.diagnostic(`${name}: ${r.duration} s`);
  }
});

test('a corrupt file fails after one attempt', { skip, timeout: 120000 }, async (t) => {
  const r = await loadInPage('corrupt.mp3');
  t.diagnostic(`WebKit's decoder raised ${JSON.stringify(r.raw)}`);
  assert.ok(r.raw, `the decoder itself failed (${r.error})`);
  assert.equal(r.error, `Failed to load audio: ${r.raw.message}`);
  assert.equal(r.attempts, 1);
  assert.equal(r.stored, false, 'nothing is stored for a file that fails');
});

test('a clip scheduled 200 ms ahead starts there on the audio clock', { skip, timeout: 120000 }, async (t) => {
  await t.test('rendered offline: exact to the sample', async () => {
    const r = await desk.inPage(`${PRELUDE}
      const [rate, file] = args;
      const ctx = new OfflineAudioContext(1, rate, rate);
      const store = new StateManager(createInitialState());
      const service = new AudioService(store, { createContext: () => ctx });
      const buffer = await service.loadAudioFile(fileOf('tone.wav', file), 'audio_1');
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
      return { first, last, origin: store.state.playback.startTime, decodedRate: buffer.sampleRate };`,
    RATE, files['tone.wav']);
    assert.equal(r.decodedRate, RATE);
    assert.ok(Math.abs(r.first - 0.2 * RATE) <= 1, `first sound at sample ${r.first}`);
    // The clip's 300 ms cut the 500 ms file short.
    assert.ok(Math.abs(r.last - 0.5 * RATE) <= 2, `last sound at sample ${r.last}`);
    assert.equal(r.origin, -1, 'show time 0 lies one second before the clock started');
  });

  await t.test('on the live output: no gesture needed; the clip ends after its end on the clock', async () => {
    const r = await desk.inPage(`${PRELUDE}
      const [file] = args;
      const ctx = countingContext();
      try {
        const store = new StateManager(createInitialState());
        const service = new AudioService(store, { createContext: () => ctx });
        await service.loadAudioFile(fileOf('tone.wav', file), 'audio_1');
        const stateBefore = ctx.state;
        store.update((s) => {
          s.project.tracks[0].clips.push({
            id: 'c1', type: 'audio', startTime: 1200, duration: 300, bufferId: 'audio_1', props: { name: 'tone.wav' },
          });
          s.playback.currentTime = 1000;
        });
        const clockBefore = ctx.currentTime;
        await service.startPlayback();
        const clockAfter = ctx.currentTime;
        const stateAfter = ctx.state;
        const origin = store.state.playback.startTime;
        const sources = service.activeSources.length;
        // Waits for the source's own end (the audio thread reports it).
        const endedAt = await new Promise((resolve) => {
          service.activeSources[0].source.addEventListener('ended', () => resolve(ctx.currentTime));
        });
        const quantum = 128 / ctx.sampleRate;
        return {
          stateBefore, stateAfter, sources, origin, clockBefore, clockAfter, endedAt, quantum,
          left: service.activeSources.length, playing: service.isPlaying(),
        };
      } finally {
        await ctx.close();
      }`, files['tone.wav']);
    t.diagnostic(`context ${r.stateBefore} before playback; clip ended at clock ${r.endedAt.toFixed(4)} (origin ${r.origin.toFixed(4)})`);
    assert.equal(r.stateAfter, 'running', 'playback resumes the context without a user gesture');
    assert.equal(r.sources, 1);
    // The origin is the clock at the start less the one-second playhead.
    const eps = 1e-9;
    assert.ok(r.origin >= r.clockBefore - 1 - eps && r.origin <= r.clockAfter - 1 + eps,
      `origin ${r.origin} within [${r.clockBefore - 1}, ${r.clockAfter - 1}]`);
    // Show time 1.5 s (clip start 1.2 s + 0.3 s) falls at origin + 1.5 on the clock.
    assert.ok(r.endedAt >= r.origin + 1.5 - r.quantum - eps, `ended at ${r.endedAt}, clip end at ${r.origin + 1.5}`);
    assert.equal(r.left, 0, 'the ended source left the active list');
    assert.equal(r.playing, true);
  });
});

test('Play in the desktop program moves the playhead with the audio clock and stops at the end', { skip, timeout: 120000 }, async () => {
  await desk.inPage(`
    app.stateManager.update((s) => { s.project.duration = 1500; s.playback.currentTime = 0; }, { skipHistory: true });`);
  const found = await desk.wds('POST', '/element', { using: 'css selector', value: '#btn-play' });
  await desk.wds('POST', `/element/${Object.values(found)[0]}/click`, {});
  // Halfway: the playhead is where the clock is (display frames, or the loop's timer where a
  // web view without a display refresh gives none).
  const mid = await desk.inPage(`
    await new Promise((r) => setTimeout(r, 700));
    const s = app.stateManager.state;
    const ctx = app.audioService.ctx;
    return { playing: s.playback.isPlaying, time: s.playback.currentTime, clock: (ctx.currentTime - s.playback.startTime) * 1000 };`);
  assert.equal(mid.playing, true);
  assert.ok(mid.time > 300 && mid.clock - mid.time < 150 && mid.clock - mid.time >= -1, JSON.stringify(mid));
  const end = await desk.inPage(`
    const t0 = performance.now();
    while (app.stateManager.get('playback.isPlaying') && performance.now() - t0 < 5000) await new Promise((r) => setTimeout(r, 50));
    return { playing: app.stateManager.get('playback.isPlaying'), time: app.stateManager.get('playback.currentTime'),
      display: document.getElementById('time-display').textContent, icon: document.querySelector('#btn-play i').className };`);
  assert.deepEqual(end, { playing: false, time: 1500, display: '00:01.50', icon: 'fas fa-play' });
});
