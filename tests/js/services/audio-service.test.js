// AudioService with a small recording audio context: the scheduling arithmetic,
// volumes, loading with retries and time limits, and the helpers.
import { test, describe, mock, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { AudioService, withRetry, withTimeout } from '../../../frontend/src/services/AudioService.js';
import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { FakeBuffer, FakeContext } from '../fixtures/fakeAudio.js';

function setup({ ctx = new FakeContext(), tree, fetch, releaseSource, keepFile } = {}) {
  const store = new StateManager(tree || createInitialState());
  const service = new AudioService(store, { createContext: () => ctx, fetch, releaseSource, keepFile });
  return { store, service, ctx };
}

const audioClip = (id, startTime, duration, extra = {}) => ({
  id, type: 'audio', startTime, duration, bufferId: `buf_${id}`, props: { name: `${id}.wav`, ...extra.props }, ...extra.clip,
});

function treeWithClips(clips, playheadMs) {
  const tree = createInitialState();
  tree.project.tracks = [
    { id: 'ta', type: 'audio', label: 'A', groupId: null, clips },
    { id: 'tl', type: 'led', label: 'L', groupId: 'g_all', clips: [audioClip('onled', 0, 99999)] },
  ];
  tree.playback.currentTime = playheadMs;
  tree.assets = Object.fromEntries(clips.filter((c) => !c.noBuffer).map((c) => [c.bufferId, new FakeBuffer(c.duration / 1000)]));
  tree.assets.buf_onled = new FakeBuffer(99);
  return tree;
}

let warn;
let error;
beforeEach(() => {
  warn = mock.method(console, 'warn', () => {});
  error = mock.method(console, 'error', () => {});
});
afterEach(() => {
  mock.restoreAll();
  mock.timers.reset();
});

describe('withTimeout', () => {
  test('a slow operation fails with the message and the limit; a fast failure passes its own error', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    const slow = withTimeout(new Promise((r) => setTimeout(() => r('late'), 2000)), 1000);
    mock.timers.tick(1000);
    await assert.rejects(slow, { message: 'Operation timed out (after 1000ms)' });

    const custom = withTimeout(new Promise(() => {}), 30, 'Reading audio data timed out');
    mock.timers.tick(30);
    await assert.rejects(custom, { message: 'Reading audio data timed out (after 30ms)' });

    const failing = withTimeout(Promise.reject(new Error('own')), 1000);
    await assert.rejects(failing, { message: 'own' });
    assert.equal(await withTimeout(Promise.resolve(7), 1000), 7);
  });
});

describe('withRetry', () => {
  test('attempt counts and which errors pass on', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    mock.method(Math, 'random', () => 0.5); // 50 ms of jitter
    const cases = [
      { options: { maxRetries: 2 }, calls: 3 },
      { options: { maxRetries: 2, shouldRetry: () => false }, calls: 1 },
      { options: { maxRetries: 0 }, calls: 1 },
      { options: {}, calls: 4 },
    ];
    for (const { options, calls } of cases) {
      let n = 0;
      const run = withRetry(async () => { n++; throw new Error(`fail ${n}`); }, options);
      let settled = false;
      run.catch(() => { settled = true; });
      for (let i = 0; i < 50 && !settled; i++) {
        await new Promise((r) => setImmediate(r));
        mock.timers.tick(1000);
      }
      await assert.rejects(run, { message: `fail ${calls}` }, JSON.stringify(options));
      assert.equal(n, calls);
    }
  });

  test('delays double from the base, with jitter, up to the maximum, and each is announced', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    mock.method(Math, 'random', () => 0.999);
    const run = withRetry(async () => { throw new Error('busy'); }, { maxRetries: 4, baseDelayMs: 200, maxDelayMs: 1000 });
    run.catch(() => {});
    for (let i = 0; i < 40; i++) {
      await new Promise((r) => setImmediate(r));
      mock.timers.tick(100);
    }
    await assert.rejects(run);
    const lines = warn.mock.calls.map((c) => c.arguments.join(' '));
    assert.deepEqual(lines, [
      'Retry attempt 1 / 4 after 300ms: busy',
      'Retry attempt 2 / 4 after 500ms: busy',
      'Retry attempt 3 / 4 after 900ms: busy',
      'Retry attempt 4 / 4 after 1000ms: busy',
    ]);
  });

  test('a later success is the result', async () => {
    let n = 0;
    const v = await withRetry(async () => { if (++n < 2) throw new Error('x'); return 'ok'; }, { baseDelayMs: 0 });
    assert.equal(v, 'ok');
  });
});

describe('scheduling from the playhead', () => {
  test('later clips start in the future, a clip under the playhead at its offset, finished clips stay silent', async () => {
    const clips = [
      audioClip('later', 10000, 4000),
      audioClip('under', 2000, 6000),
      audioClip('over', 0, 5000),
      { ...audioClip('nobuf', 0, 9000), noBuffer: true },
      audioClip('loud', 7000, 1000, { props: { volume: 1.5 } }),
      audioClip('neg', 7000, 1000, { props: { volume: -0.2 } }),
      audioClip('half', 7000, 1000, { props: { volume: 0.5 } }),
      audioClip('short', 4000, 2500),
    ];
    const { service, store, ctx } = setup({ tree: treeWithClips(clips, 5000) });
    await service.startPlayback();

    const byClip = Object.fromEntries(service.activeSources.map((e) => [e.clipId, e]));
    assert.deepEqual(Object.keys(byClip).sort(), ['half', 'later', 'loud', 'neg', 'short', 'under']);
    const now = 12.5;
    const expect = {
      later: { when: now + 5, offset: 0, duration: 4 },
      under: { when: now, offset: 3, duration: 3 },
      short: { when: now, offset: 1, duration: 1.5 },
      loud: { when: now + 2, offset: 0, duration: 1 },
    };
    for (const [id, want] of Object.entries(expect)) {
      const got = byClip[id].source.started;
      for (const k of ['when', 'offset', 'duration']) assert.ok(Math.abs(got[k] - want[k]) < 1e-9, `${id}.${k}: ${got[k]}`);
    }
    assert.equal(byClip.loud.gain.gain.value, 1);
    assert.equal(byClip.neg.gain.gain.value, 0);
    assert.equal(byClip.half.gain.gain.value, 0.5);
    assert.equal(byClip.later.gain.gain.value, 1);
    // source -> clip gain -> master gain
    assert.equal(byClip.under.source.connections[0], byClip.under.gain);
    assert.equal(byClip.under.gain.connections[0], service.masterGain);
    assert.equal(byClip.under.source.buffer, store.state.assets.buf_under);

    assert.equal(store.get('playback.isPlaying'), true);
    assert.equal(store.get('playback.startTime'), now - 5);
    assert.equal(store.getHistoryInfo().undoCount, 0, 'playback leaves no undo step');
    assert.equal(ctx.sources.length, 6);
  });

  test('starting twice leaves one source per clip; stopping stops them all', async () => {
    const { service, store, ctx } = setup({ tree: treeWithClips([audioClip('a', 0, 5000), audioClip('b', 1000, 5000)], 0) });
    await service.startPlayback();
    const first = [...ctx.sources];
    await service.startPlayback();
    assert.equal(service.activeSources.length, 2);
    assert.ok(first.every((s) => s.stopped));
    service.stopPlayback();
    assert.ok(ctx.sources.every((s) => s.stopped));
    assert.equal(service.activeSources.length, 0);
    assert.equal(store.get('playback.isPlaying'), false);
    assert.deepEqual(store.get('activeAudioSources'), []);
  });

  test('a source that ends removes itself; one that fails to start is skipped', async () => {
    const ctx = new FakeContext();
    let made = 0;
    const original = ctx.createBufferSource.bind(ctx);
    ctx.createBufferSource = () => {
      if (++made === 1) throw new Error('no source');
      return original();
    };
    const { service } = setup({ ctx, tree: treeWithClips([audioClip('a', 0, 5000), audioClip('b', 0, 5000)], 0) });
    await service.startPlayback();
    assert.equal(service.activeSources.length, 1);
    assert.equal(error.mock.calls[0].arguments[0], 'Failed to start audio source:');
    service.activeSources[0].source.onended();
    assert.equal(service.activeSources.length, 0);
  });

  test('clip and master volumes', async () => {
    const { service, store, ctx } = setup({ tree: treeWithClips([audioClip('a', 0, 5000), audioClip('b', 0, 5000)], 0) });
    service.setClipVolume('a', 0.3); // before the output exists: nothing happens
    service.setVolume(0);
    assert.equal(store.get('audio.masterVolume'), 0);
    assert.equal(service.getVolume(), 0);
    await service.startPlayback();
    assert.equal(service.masterGain.gain.value, 0, 'silent from the start');

    ctx.currentTime = 20;
    service.setClipVolume('a', 7);
    const a = service.activeSources.find((e) => e.clipId === 'a');
    const b = service.activeSources.find((e) => e.clipId === 'b');
    assert.deepEqual(a.gain.gain.events, [[1, 20]]);
    assert.deepEqual(b.gain.gain.events, []);
    service.setVolume(-3);
    assert.equal(service.masterGain.gain.value, 0);
    service.setVolume(0.25);
    assert.equal(service.masterGain.gain.value, 0.25);
    assert.equal(store.getHistoryInfo().undoCount, 0);
  });

  test('the output is made once, recorded in the state, and a suspended context is resumed for playback', async () => {
    const ctx = new FakeContext();
    ctx.state = 'suspended';
    let resumes = 0;
    ctx.resume = () => { resumes++; ctx.state = 'running'; return Promise.resolve(); };
    const { service, store } = setup({ ctx });
    await service.ensureInit({ resume: false });
    assert.equal(resumes, 0);
    await service.ensureInit();
    await service.ensureInit();
    assert.equal(resumes, 1);
    assert.equal(store.get('audio.ctx'), ctx);
    assert.equal(store.get('audio.masterGain'), service.masterGain);
    assert.equal(service.masterGain.connections[0], ctx.destination);
    assert.equal(store.getHistoryInfo().undoCount, 0);
  });

  test('a resume that hangs only warns after 5000 ms', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    const ctx = new FakeContext();
    ctx.state = 'suspended';
    ctx.resume = () => new Promise(() => {});
    const { service } = setup({ ctx });
    let done = false;
    const p = service.ensureInit().then(() => { done = true; });
    await new Promise((r) => setImmediate(r));
    mock.timers.tick(4999);
    await new Promise((r) => setImmediate(r));
    assert.equal(done, false);
    mock.timers.tick(1);
    await p;
    assert.equal(warn.mock.calls[0].arguments[0], 'Audio context resume failed (will remain suspended):');
    assert.match(warn.mock.calls[0].arguments[1].message, /^Audio context resume timed out \(after 5000ms\)$/);
  });

  test('no audio platform: loading and playback fail with the reason', async () => {
    const store = new StateManager(createInitialState());
    const service = new AudioService(store, { createContext: () => { throw new Error('no device'); } });
    await assert.rejects(service.startPlayback(), { message: 'Failed to initialize audio: no device' });
    await assert.rejects(service.loadAudioFile(new Blob([]), 'x'), { message: 'Failed to initialize audio: no device' });
    assert.equal(error.mock.calls[0].arguments[0], 'Audio init failed:');
    assert.equal(store.get('playback.isPlaying'), false);
  });
});

describe('loading', () => {
  const wavFile = (name = 'song.wav', type = 'audio/wav') => new File([new Uint8Array([82, 73, 70, 70, 1, 2, 3])], name, { type });

  test('a file becomes a decoded buffer and a data URL in one unrecorded update', async () => {
    const { service, store, ctx } = setup();
    let updates = 0;
    store.subscribe(() => { updates++; });
    const buffer = await service.loadAudioFile(wavFile(), 'audio_1');
    assert.ok(buffer instanceof FakeBuffer);
    assert.equal(service.getBuffer('audio_1'), buffer);
    assert.equal(service.getAudioSource('audio_1'), `data:audio/wav;base64,${Buffer.from([82, 73, 70, 70, 1, 2, 3]).toString('base64')}`);
    assert.equal(updates, 1, 'listeners hear one change');
    assert.equal(store.getHistoryInfo().undoCount, 0);
    assert.equal(ctx.decodeCalls.length, 1);
    assert.equal(ctx.decodeCalls[0].byteLength, 7, 'decodes a copy of the bytes');

    service.removeBuffer('audio_1');
    assert.equal(service.getBuffer('audio_1'), undefined);
    assert.equal(service.getAudioSource('audio_1'), undefined);
  });

  test('a format error fails after one attempt; transient failures are retried', async () => {
    const cases = [
      { failures: [Object.assign(new Error('Unable to decode audio data'), { name: 'EncodingError' })], attempts: 1, ok: false },
      { failures: [new Error('invalid header')], attempts: 1, ok: false },
      { failures: [Object.assign(new Error('Decoding failed'), { name: 'EncodingError' })], attempts: 1, ok: false },
      { failures: [new Error('busy'), new Error('busy')], attempts: 3, ok: true },
      { failures: [new Error('busy'), new Error('busy'), new Error('busy')], attempts: 3, ok: false },
    ];
    for (const c of cases) {
      const ctx = new FakeContext({
        decode: async (_, n) => { if (n <= c.failures.length) throw c.failures[n - 1]; return new FakeBuffer(1); },
      });
      const { service, store } = setup({ ctx });
      const p = service.loadAudioFile(wavFile('bad.mp3', 'audio/mpeg'), 'b');
      if (c.ok) {
        await p;
        assert.ok(store.get('assets').b);
      } else {
        const last = c.failures[Math.min(c.attempts, c.failures.length) - 1];
        await assert.rejects(p, { message: `Failed to load audio: ${last.message}` });
        assert.equal(store.get('assets').b, undefined, 'nothing stored');
        assert.equal(store.get('audioLibrary').b, undefined);
      }
      assert.equal(ctx.decodeCalls.length, c.attempts, c.failures.map((f) => f.message).join());
    }
  });

  test('a decode that hangs fails after three attempts of 60 s', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    mock.method(Math, 'random', () => 0);
    const ctx = new FakeContext({ decode: () => new Promise(() => {}) });
    const { service } = setup({ ctx });
    let outcome;
    service.loadAudioFile(wavFile('slow.ogg', 'audio/ogg'), 's').catch((e) => { outcome = e.message; });
    // Reading the file takes real time before the first decode starts; the
    // clock moves on until the load ends (bounded in real time).
    const deadline = performance.now() + 30000;
    while (outcome === undefined && performance.now() < deadline) {
      await new Promise((r) => setImmediate(r));
      if (ctx.decodeCalls.length > 0) mock.timers.tick(500);
    }
    assert.equal(outcome, 'Failed to load audio: Decoding audio "slow.ogg" timed out (after 60000ms)');
    assert.equal(ctx.decodeCalls.length, 3);
    assert.equal(error.mock.calls.at(-1).arguments[0], 'Audio decode failed:');
  });

  test('audio carried by a project: the data URL is kept as given', async () => {
    const { service, store } = setup();
    const url = 'data:audio/ogg;base64,T2dnUw==';
    const buffer = await service.loadAudioFromUrl('audio_9', url);
    assert.equal(service.getBuffer('audio_9'), buffer);
    assert.equal(service.getAudioSource('audio_9'), url);
    assert.equal(store.getHistoryInfo().undoCount, 0);

    const broken = new FakeContext({ decode: async () => { throw Object.assign(new Error('Unable to decode audio data'), { name: 'EncodingError' }); } });
    const s2 = setup({ ctx: broken });
    await assert.rejects(s2.service.loadAudioFromUrl('x', url), { message: 'Failed to load audio from data: Unable to decode audio data' });
    assert.equal(error.mock.calls.at(-1).arguments[0], 'Audio decode from its source failed:');
  });

  test('audio the desktop holds is fetched by address, kept by address and let go with the project', async () => {
    const held = new Map([['glowbard://app/audio/a1', [79, 103, 103, 83]], ['glowbard://app/audio/a2', [82, 73, 70, 70]]]);
    const fetched = [];
    const released = [];
    const fetch = async (url) => {
      fetched.push(url);
      if (!held.has(url)) return { ok: false, status: 404 };
      return { ok: true, status: 200, arrayBuffer: async () => new Uint8Array(held.get(url)).buffer };
    };
    const { service, ctx } = setup({ fetch, releaseSource: (url) => { released.push(url); } });
    await service.loadAudioFromUrl('song', 'glowbard://app/audio/a1');
    await service.loadAudioFromUrl('jingle', 'data:audio/ogg;base64,T2dnUw==');
    assert.deepEqual(fetched, ['glowbard://app/audio/a1'], 'data URLs are never fetched');
    assert.deepEqual([...new Uint8Array(ctx.decodeCalls[0])], [79, 103, 103, 83]);
    assert.equal(service.getAudioSource('song'), 'glowbard://app/audio/a1');

    // A new source for the same buffer lets go of the old one.
    await service.loadAudioFromUrl('song', 'glowbard://app/audio/a2');
    assert.deepEqual(released, ['glowbard://app/audio/a1']);
    await assert.rejects(service.loadAudioFromUrl('gone', 'glowbard://app/audio/zz'),
      { message: 'Failed to load audio from data: the audio could not be read (404)' });
    assert.equal(service.getAudioSource('gone'), undefined);
    // Kept without a buffer, so that saving still carries it.
    service.keepSource('gone', 'glowbard://app/audio/zz');
    assert.equal(service.getAudioSource('gone'), 'glowbard://app/audio/zz');
    assert.equal(service.getBuffer('gone'), undefined);

    service.clearAll();
    assert.deepEqual(released.sort(), ['glowbard://app/audio/a1', 'glowbard://app/audio/a2', 'glowbard://app/audio/zz']);
  });

  test('a file the back end keeps is known by the address it answers; one that does not decode is let go again', async () => {
    const kept = [];
    const released = [];
    const keepFile = async (blob) => { kept.push([blob.name, blob.size]); return `glowbard://app/audio/k${kept.length}`; };
    const { service } = setup({ keepFile, releaseSource: (url) => released.push(url) });
    await service.loadAudioFile(wavFile(), 'a');
    assert.equal(service.getAudioSource('a'), 'glowbard://app/audio/k1');
    const broken = new FakeContext({ decode: async () => { throw Object.assign(new Error('Unable to decode audio data'), { name: 'EncodingError' }); } });
    const s2 = setup({ ctx: broken, keepFile, releaseSource: (url) => released.push(url) });
    await assert.rejects(s2.service.loadAudioFile(wavFile('bad.wav'), 'b'), { message: 'Failed to load audio: Unable to decode audio data' });
    assert.deepEqual([kept, released], [[['song.wav', 7], ['bad.wav', 7]], ['glowbard://app/audio/k2']]);
    const refusing = setup({ keepFile: async () => { throw new Error('Audio file too large (max 200MB)'); } });
    await assert.rejects(refusing.service.loadAudioFile(wavFile(), 'c'), { message: 'Failed to load audio: Audio file too large (max 200MB)' });
    assert.equal(refusing.service.getAudioSource('c'), undefined);
  });

  test('a back end that fails to let go changes nothing here', async () => {
    const { service, store } = setup({ releaseSource: () => { throw new Error('gone'); } });
    store.update((s) => { s.audioLibrary = { a: 'glowbard://app/audio/x' }; }, { skipHistory: true });
    service.clearAll();
    const rejecting = setup({ releaseSource: async () => { throw new Error('gone'); } });
    rejecting.store.update((s) => { s.audioLibrary = { a: 'glowbard://app/audio/x' }; }, { skipHistory: true });
    rejecting.service.clearAll();
    await new Promise((r) => setImmediate(r));
    assert.deepEqual([store.get('audioLibrary'), rejecting.store.get('audioLibrary')], [{}, {}]);
  });

  test('a song-sized data URL is decoded without the platform loader, which refuses such URLs', async (t) => {
    // WebKit's fetch answers "Load failed" for data URLs of a few tens of megabytes.
    t.mock.method(globalThis, 'fetch', async () => { throw new TypeError('Load failed'); });
    const bytes = Buffer.alloc(3 * 1024 * 1024 + 1, 7);
    bytes.write('OggS');
    const { service, ctx } = setup();
    const url = `data:audio/ogg;base64,${bytes.toString('base64')}`;
    await service.loadAudioFromUrl('big', url);
    assert.equal(globalThis.fetch.mock.callCount(), 0);
    assert.ok(Buffer.from(ctx.decodeCalls[0]).equals(bytes), 'the decoder got the bytes of the URL');
  });

  test('clearAll stops playback sources and forgets every buffer', async () => {
    const { service, store, ctx } = setup({ tree: treeWithClips([audioClip('a', 0, 5000)], 0) });
    await service.startPlayback();
    service.clearAll();
    assert.ok(ctx.sources.every((s) => s.stopped));
    assert.deepEqual(store.get('assets'), {});
    assert.deepEqual(store.get('audioLibrary'), {});
    assert.equal(store.get('playback.isPlaying'), true, 'clearAll leaves the transport flag alone');
  });
});
