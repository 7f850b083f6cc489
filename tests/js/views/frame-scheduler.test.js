// The frame scheduler: draws asked for in one frame run once, in the order
// first asked, at the frame; flushNow draws at once; a failing draw does not
// stop the others; store paths wake only their own draws.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { FrameScheduler } from '../../../frontend/src/views/FrameScheduler.js';
import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';

function manualFrames() {
    const queue = [];
    return {
        requestFrame: (fn) => queue.push(fn),
        run: () => queue.splice(0).forEach((fn) => fn()),
        get asked() { return queue.length; },
    };
}

describe('FrameScheduler', () => {
    it('runs each draw once per frame, in the order first asked, with one frame request', () => {
        const frames = manualFrames();
        const scheduler = new FrameScheduler({ requestFrame: frames.requestFrame });
        const log = [];
        const a = () => log.push('a');
        const b = () => log.push('b');
        for (const draw of [a, b, a, a, b]) scheduler.schedule(draw);
        assert.equal(frames.asked, 1);
        assert.deepEqual(log, [], 'nothing before the frame');
        frames.run();
        assert.deepEqual(log, ['a', 'b']);
        frames.run();
        assert.deepEqual(log, ['a', 'b'], 'nothing left for a later frame');
    });

    it('flushNow draws what waits at once; the frame then finds nothing', () => {
        const frames = manualFrames();
        const scheduler = new FrameScheduler({ requestFrame: frames.requestFrame });
        let draws = 0;
        scheduler.schedule(() => draws++);
        assert.equal(scheduler.pending, true);
        scheduler.flushNow();
        assert.equal(draws, 1);
        assert.equal(scheduler.pending, false);
        frames.run();
        assert.equal(draws, 1);
    });

    it('a draw asked for by a draw runs in the same flush; a failing draw is reported and the rest run', () => {
        const frames = manualFrames();
        const scheduler = new FrameScheduler({ requestFrame: frames.requestFrame });
        const log = [];
        const errors = [];
        const original = console.error;
        console.error = (...args) => errors.push(args[0]);
        try {
            scheduler.schedule(() => { throw new Error('broken view'); });
            scheduler.schedule(() => { log.push('first'); scheduler.schedule(() => log.push('asked by first')); });
            frames.run();
        } finally {
            console.error = original;
        }
        assert.deepEqual(log, ['first', 'asked by first']);
        assert.deepEqual(errors, ['Error while drawing:']);
    });

    it('watch wakes a draw only for its own paths, once however many changes a frame brings', () => {
        const frames = manualFrames();
        const scheduler = new FrameScheduler({ requestFrame: frames.requestFrame });
        const store = new StateManager(createInitialState());
        const counts = { selection: 0, playhead: 0 };
        scheduler.watch(store, ['selection'], () => counts.selection++);
        const stop = scheduler.watch(store, ['playback.currentTime'], () => counts.playhead++);
        store.update((s) => { s.selection = ['a']; }, { skipHistory: true, paths: ['selection'] });
        store.update((s) => { s.selection = ['a', 'b']; }, { skipHistory: true, paths: ['selection'] });
        frames.run();
        assert.deepEqual(counts, { selection: 1, playhead: 0 });
        store.update((s) => { s.playback.currentTime = 500; }, { skipHistory: true, pathsOnly: true, paths: ['playback.currentTime'] });
        frames.run();
        assert.deepEqual(counts, { selection: 1, playhead: 1 });
        stop();
        store.update((s) => { s.playback.currentTime = 900; }, { skipHistory: true, pathsOnly: true, paths: ['playback.currentTime'] });
        frames.run();
        assert.deepEqual(counts, { selection: 1, playhead: 1 }, 'stopped watching');
    });
});

describe('store: changes heard only by their own paths', () => {
    it('pathsOnly tells the path listeners and not the global ones', () => {
        const store = new StateManager(createInitialState());
        const heard = { global: 0, playhead: 0, project: 0 };
        store.subscribe(() => heard.global++);
        store.subscribeTo('playback.currentTime', () => heard.playhead++);
        store.subscribeTo('project', () => heard.project++);
        for (let t = 1; t <= 60; t++) {
            store.update((s) => { s.playback.currentTime = t * 16; }, { skipHistory: true, pathsOnly: true, paths: ['playback.currentTime'] });
        }
        assert.deepEqual(heard, { global: 0, playhead: 60, project: 0 });
        store.update((s) => { s.isDirty = true; }, { paths: ['isDirty'] });
        assert.deepEqual(heard, { global: 1, playhead: 60, project: 0 });
        assert.equal(store.getHistoryInfo().undoCount, 1, 'the playhead took no step');
    });
});
