import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, createInitialState } from '../../frontend/src/core/StateManager.js';
import { BeatService } from '../../frontend/src/services/BeatService.js';
import { clickTrack } from './fixtures/music.js';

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
