import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { BeatService, IDLE_WORKER_MS } from '../../../frontend/src/services/BeatService.js';
import { clickTrack } from '../fixtures/music.js';
import { structuredSong } from '../fixtures/songs.js';

/** A decoded-buffer stand-in over mono samples. */
const buffer = ({ samples, rate }) => ({
    numberOfChannels: 1, length: samples.length, sampleRate: rate, duration: samples.length / rate,
    getChannelData: () => samples,
});

describe('beat service', () => {
    it('analyses each buffer of the store once, keeps it outside the tree, and tells the page', async () => {
        const store = new StateManager(createInitialState());
        const win = new EventTarget();
        const heard = [];
        win.addEventListener('app:beats-changed', (e) => heard.push(e.detail.bufferId));
        const service = new BeatService({ stateManager: store, win, createWorker: null });
        service.watch();
        const song = buffer(clickTrack({ bpm: 120, seconds: 12 }));
        const blip = buffer({ samples: new Float32Array(22050), rate: 22050 });
        store.update((s) => { s.assets = { a: song, b: blip }; }, { skipHistory: true });
        await new Promise((r) => setTimeout(r, 50));
        while (heard.length < 2) await new Promise((r) => setTimeout(r, 20));
        assert.deepEqual(heard.sort(), ['a', 'b']);
        assert.ok(Math.abs(service.get('a').bpm - 120) < 1);
        assert.deepEqual(service.get('b'), { error: 'Audio too short for a beat grid' });
        assert.equal(JSON.stringify(store.state).includes('bpm'), false);
        store.update((s) => { s.assets = { ...s.assets }; }, { skipHistory: true });
        await new Promise((r) => setTimeout(r, 20));
        assert.equal(heard.length, 2);
        assert.equal(service.get('missing'), null);
    });

    it('reports a failing worker as a failed analysis', async () => {
        const store = new StateManager(createInitialState());
        const fake = { postMessage() { queueMicrotask(() => fake.onmessage({ data: { id: 1, error: 'out of memory' } })); } };
        const service = new BeatService({ stateManager: store, win: null, createWorker: () => fake });
        const result = await service.analyse('x', buffer(clickTrack({ bpm: 100, seconds: 6 })));
        assert.deepEqual(result, { error: 'Beat analysis failed: out of memory' });
    });
});

describe('beat grid corrections', () => {
    const setup = () => {
        const store = new StateManager(createInitialState());
        const song = buffer({ samples: new Float32Array(22050 * 10), rate: 22050 });
        store.update((s) => { s.assets = { a: song }; }, { skipHistory: true });
        const win = new EventTarget();
        let heard = 0;
        win.addEventListener('app:beats-changed', () => heard++);
        return { service: new BeatService({ stateManager: store, win, createWorker: null }), heard: () => heard };
    };

    it('sets the tempo and the first beat by hand as a regular grid over the audio', () => {
        const { service, heard } = setup();
        const grid = service.correct('a', { bpm: 120, firstBeat: 1.25 });
        assert.deepEqual(grid.beats.slice(0, 4), [0.25, 0.75, 1.25, 1.75]);
        assert.equal(grid.beats.at(-1), 9.75);
        assert.deepEqual(grid.downbeats.slice(0, 2), [0.25, 2.25]);
        assert.equal(service.correct('a', { bpm: 60 }).firstBeat, 0.25);
        assert.equal(service.get('a').bpm, 60);
        assert.equal(heard(), 2);
        assert.equal(service.correct('missing', { bpm: 100 }), null);
    });

    it('taps the tempo: from the fourth tap, restarting after a pause', () => {
        const { service } = setup();
        service.correct('a', { bpm: 100 });
        assert.equal(service.tap('a', 1000), null);
        assert.equal(service.tap('a', 1500), null);
        assert.equal(service.tap('a', 2000), null);
        assert.equal(service.tap('a', 2500), 120);
        assert.equal(service.get('a').bpm, 120);
        assert.equal(service.tap('a', 9000), null);
    });
});

describe('beat grids in project files', () => {
    it('exports a grid and takes it back for the buffer instead of analysing; refuses malformed grids', async () => {
        const store = new StateManager(createInitialState());
        const service = new BeatService({ stateManager: store, win: null, createWorker: () => { throw new Error('no analysis expected'); } });
        const song = buffer({ samples: new Float32Array(22050 * 10), rate: 22050 });
        store.update((s) => { s.assets = { a: song }; }, { skipHistory: true });
        service.correct('a', { bpm: 120, firstBeat: 0.123456 });
        const saved = service.export('a');
        assert.deepEqual([saved.bpm, saved.beats[0], saved.firstBeat, saved.corrected], [120, 0.1235, 0.1235, true]);

        const fresh = new BeatService({ stateManager: store, win: null, createWorker: () => { throw new Error('no analysis expected'); } });
        const bad = [null, 'x', { bpm: 120, beats: [1, 0.5] }, { bpm: 9999, beats: [0, 1] }, { bpm: 120, beats: [0, -1] }, { bpm: 120, beats: ['0', 1] }, { bpm: 120, beats: [0, 1], downbeats: 'x' }];
        for (const grid of bad) assert.equal(fresh.import('a', grid), false, JSON.stringify(grid));
        assert.equal(fresh.import('a', saved), true);
        const result = await fresh.analyse('a', song);
        assert.deepEqual(result.beats.slice(0, 2), [0.1235, 0.6235]);
        assert.equal(fresh.export('missing'), null);
    });
});

describe('music structure', () => {
    it('works out the structure over the current grid once per grid, and again for a corrected grid', async () => {
        const store = new StateManager(createInitialState());
        const song = buffer(structuredSong({ bpm: 120, layout: ['verse', 'chorus', 'verse'], barsPer: 4 }));
        store.update((s) => { s.assets = { a: song }; }, { skipHistory: true });
        const service = new BeatService({ stateManager: store, win: null, createWorker: null });
        await assert.rejects(service.structure('a'), { message: 'The music has no beat grid yet' });
        await service.analyse('a', song);
        const first = await service.structure('a');
        assert.deepEqual(first.sections.map((s) => s.cls), [0, 1, 0, 2], 'verse, chorus, verse, the ring-out');
        assert.equal(await service.structure('a'), first, 'kept for the same grid');
        service.correct('a', { bpm: 240 });
        const doubled = await service.structure('a');
        assert.notEqual(doubled, first);
        assert.ok(doubled.bars.length > 1.5 * first.bars.length, 'bars of the corrected grid');
    });

    it('asks the worker for the structure with the grid, and reports its failure', async () => {
        const store = new StateManager(createInitialState());
        const posted = [];
        const fake = {
            postMessage(message) {
                posted.push(message);
                queueMicrotask(() => fake.onmessage({ data: { id: message.id, ...(message.kind ? { error: 'no memory' } : { result: { bpm: 120, beats: [0, 0.5, 1], downbeats: [0] } }) } }));
            },
        };
        const song = buffer(clickTrack({ bpm: 120, seconds: 6 }));
        store.update((s) => { s.assets = { a: song }; }, { skipHistory: true });
        const service = new BeatService({ stateManager: store, win: null, createWorker: () => fake });
        await service.analyse('a', song);
        await assert.rejects(service.structure('a'), { message: 'no memory' });
        assert.deepEqual([posted[1].kind, posted[1].grid], ['structure', { beats: [0, 0.5, 1], downbeats: [0] }]);
        await assert.rejects(service.structure('a'), { message: 'no memory' });
        assert.equal(posted.length, 3, 'a failure is asked again');
    });

    it('asks the worker for the samples it keeps first, and sends them only when it has none', async () => {
        const store = new StateManager(createInitialState());
        const posted = [];
        let keeps = true;
        const fake = {
            postMessage(message) {
                posted.push({ ...message, samples: Boolean(message.samples) });
                const answer = message.kind && !message.samples && !keeps ? { error: 'no samples kept' }
                    : { result: message.kind ? { sections: [] } : { bpm: 120, beats: [0, 0.5, 1], downbeats: [0] } };
                queueMicrotask(() => fake.onmessage({ data: { id: message.id, ...answer } }));
            },
        };
        const song = buffer(clickTrack({ bpm: 120, seconds: 6 }));
        store.update((s) => { s.assets = { a: song }; }, { skipHistory: true });
        const service = new BeatService({ stateManager: store, win: null, createWorker: () => fake });
        await service.analyse('a', song);
        await service.structure('a');
        assert.deepEqual(posted.map((m) => [m.kind ?? 'beats', m.samples, m.key]), [['beats', true, 1], ['structure', false, 1]]);
        keeps = false;
        service.correct('a', { bpm: 100 });
        assert.deepEqual(await service.structure('a'), { sections: [] });
        assert.deepEqual(posted.slice(2).map((m) => [m.kind, m.samples, m.key]), [['structure', false, 1], ['structure', true, 1]]);
    });

    it('ends a worker left with nothing to do; the next request starts another and sends the samples again', async () => {
        const store = new StateManager(createInitialState());
        const timers = [];
        const workers = [];
        const makeWorker = () => {
            const kept = new Set();
            const w = {
                posted: [],
                ended: false,
                terminate() { w.ended = true; },
                postMessage(message) {
                    w.posted.push([message.kind ?? 'beats', Boolean(message.samples)]);
                    if (message.samples) kept.add(message.key);
                    const answer = message.kind && !kept.has(message.key) ? { error: 'no samples kept' }
                        : { result: message.kind ? { sections: [] } : { bpm: 120, beats: [0, 0.5, 1], downbeats: [0] } };
                    queueMicrotask(() => w.onmessage({ data: { id: message.id, ...answer } }));
                },
            };
            workers.push(w);
            return w;
        };
        const service = new BeatService({
            stateManager: store, win: null, createWorker: makeWorker,
            setTimer: (fn, ms) => { timers.push({ fn, ms, cleared: false }); return timers.length - 1; },
            clearTimer: (t) => { timers[t].cleared = true; },
        });
        const song = buffer(clickTrack({ bpm: 120, seconds: 6 }));
        store.update((s) => { s.assets = { a: song }; }, { skipHistory: true });
        await service.analyse('a', song);
        await service.structure('a');
        const live = timers.filter((t) => !t.cleared);
        assert.deepEqual(live.map((t) => t.ms), [IDLE_WORKER_MS], 'one idle timer once the grid and structure are done');
        assert.equal(workers[0].ended, false);
        live[0].fn();
        assert.equal(workers[0].ended, true);
        service.correct('a', { bpm: 100 });
        assert.deepEqual(await service.structure('a'), { sections: [] });
        assert.equal(workers.length, 2);
        assert.deepEqual(workers[1].posted, [['structure', false], ['structure', true]]);
    });
});
