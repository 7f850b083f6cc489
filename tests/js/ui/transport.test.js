import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { AudioService } from '../../../frontend/src/services/AudioService.js';
import { Transport, initTransport, volumeIconClass, PLAY_ICON, PAUSE_ICON } from '../../../frontend/src/ui/transport.js';
import { PlaybackLoop, currentFrameTime, audibleClock } from '../../../frontend/src/core/playbackLoop.js';

// An audio context whose clock the test moves; sources record how they were started.
function fakeContext() {
    const node = () => ({ gain: { value: 1, setValueAtTime() {} }, connect() {}, disconnect() {} });
    const ctx = {
        currentTime: 0,
        state: 'running',
        destination: {},
        started: [],
        createGain: node,
        decodeAudioData: async () => ({}),
        resume: async () => {},
        createBufferSource() {
            const source = {
                ...node(),
                start: (when, offset, length) => ctx.started.push({ when, offset, length }),
                stop() { source.stopped = true; },
            };
            return source;
        },
    };
    return ctx;
}

function fakeElement() {
    const classes = new Set();
    const el = {
        attributes: {},
        listeners: {},
        value: '',
        icon: { className: PLAY_ICON },
        querySelector: () => el.icon,
        setAttribute: (k, v) => { el.attributes[k] = v; },
        addEventListener: (name, fn) => { (el.listeners[name] ||= []).push(fn); },
        fire: (name, event = {}) => (el.listeners[name] || []).forEach((fn) => fn({ target: el, ...event })),
        classList: {
            add: (...c) => c.forEach((x) => classes.add(x)),
            remove: (...c) => c.forEach((x) => classes.delete(x)),
            toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)),
            contains: (c) => classes.has(c),
        },
        classes,
    };
    return el;
}

// Display frames run only when the test says so.
function frames() {
    const queue = new Map();
    let next = 1;
    let time = 1000;
    return {
        requestFrame: (cb) => { queue.set(next, cb); return next++; },
        cancelFrame: (id) => queue.delete(id),
        run(step = 16.7) {
            time += step;
            const due = [...queue.values()];
            queue.clear();
            for (const cb of due) cb(time);
            return due.length;
        },
        get pending() { return queue.size; },
    };
}

function setup({ duration = 60000, audioClip = null } = {}) {
    const initial = createInitialState();
    initial.project.duration = duration;
    if (audioClip) initial.project.tracks[0].clips.push(audioClip);
    const store = new StateManager(initial);
    const ctx = fakeContext();
    const audio = new AudioService(store, { createContext: () => ctx });
    if (audioClip) store.update((s) => { s.assets = { [audioClip.bufferId]: { duration: 600 } }; }, { skipHistory: true });
    const moves = [];
    // As the timeline controller does: limited to the show, stored without history, heard by path listeners only.
    const setCurrentTime = (ms) => {
        const t = Math.min(duration, Math.max(0, Number(ms) || 0));
        store.update((s) => { s.playback.currentTime = t; }, { skipHistory: true, pathsOnly: true, paths: ['playback.currentTime'] });
        moves.push(t);
    };
    // The frame scheduler's flush after each playback step.
    const views = { flushed: 0 };
    const afterFrame = () => views.flushed++;
    const elements = { btnPlay: fakeElement(), btnStop: fakeElement(), btnToStart: fakeElement(), volSlider: fakeElement(), volIcon: fakeElement() };
    const errors = [];
    const f = frames();
    const transport = new Transport({
        stateManager: store, audioService: audio, setCurrentTime, afterFrame, elements,
        errorHandler: { handle: (e, o) => errors.push([e, o]) }, requestFrame: f.requestFrame, cancelFrame: f.cancelFrame,
    });
    const events = new EventTarget();
    initTransport({ transport, elements, eventTarget: events });
    const time = () => store.get('playback.currentTime');
    const icon = () => elements.btnPlay.icon.className;
    return { store, ctx, audio, transport, elements, events, frames: f, moves, views, errors, time, icon };
}

describe('transport: play, pause, stop, to start', () => {
    let t;
    beforeEach(() => { t = setup(); });

    it('play starts the audio, shows pause and moves the playhead from the audio clock every frame', async () => {
        t.ctx.currentTime = 5;
        await t.transport.togglePlay();
        assert.equal(t.store.get('playback.isPlaying'), true);
        assert.equal(t.store.get('playback.startTime'), 5);
        assert.equal(t.icon(), PAUSE_ICON);
        assert.equal(t.elements.btnPlay.attributes['aria-label'], 'Pause');
        assert.deepEqual(t.moves, [0], 'first step at once');
        t.ctx.currentTime = 6.25;
        t.frames.run();
        assert.equal(t.time(), 1250);
        t.ctx.currentTime = 7.5;
        t.frames.run();
        assert.equal(t.time(), 2500);
        assert.ok(t.views.flushed >= 3, 'the views draw in each step\'s frame');
    });

    it('pause keeps the position and play resumes from it', async () => {
        t.ctx.currentTime = 1;
        await t.transport.play();
        t.ctx.currentTime = 13.34;
        t.frames.run();
        t.elements.btnPlay.fire('click');
        assert.equal(t.store.get('playback.isPlaying'), false);
        assert.equal(t.icon(), PLAY_ICON);
        assert.equal(t.frames.pending, 0);
        assert.ok(Math.abs(t.time() - 12340) < 1e-6);
        t.ctx.currentTime = 50;
        t.frames.run();
        assert.ok(Math.abs(t.time() - 12340) < 1e-6, 'nothing moves while paused');
        await t.transport.togglePlay();
        assert.ok(Math.abs(t.store.get('playback.startTime') - (50 - 12.34)) < 1e-9);
        t.ctx.currentTime = 51;
        t.frames.run();
        assert.ok(Math.abs(t.time() - 13340) < 1e-6);
    });

    it('stop silences, returns to 0 and shows play', async () => {
        t.ctx.currentTime = 2;
        await t.transport.play();
        t.ctx.currentTime = 4;
        t.frames.run();
        t.elements.btnStop.fire('click');
        assert.equal(t.store.get('playback.isPlaying'), false);
        assert.equal(t.time(), 0);
        assert.equal(t.icon(), PLAY_ICON);
        assert.equal(t.frames.pending, 0);
    });

    it('to start while stopped moves to 0; while playing the next frame follows the clock again', async () => {
        t.store.update((s) => { s.playback.currentTime = 8000; }, { skipHistory: true });
        t.elements.btnToStart.fire('click');
        assert.equal(t.time(), 0);
        assert.equal(t.store.get('playback.isPlaying'), false);
        t.ctx.currentTime = 10;
        await t.transport.play();
        t.ctx.currentTime = 13;
        t.frames.run();
        t.transport.toStart();
        assert.equal(t.time(), 0);
        assert.equal(t.store.get('playback.isPlaying'), true);
        t.frames.run();
        assert.equal(t.time(), 3000);
    });

    it('the show stops by itself at the first frame that reaches its end, the playhead at the end', async () => {
        t = setup({ duration: 60000 });
        t.ctx.currentTime = 0;
        await t.transport.play();
        t.ctx.currentTime = 59.99;
        t.frames.run();
        assert.equal(t.store.get('playback.isPlaying'), true);
        t.ctx.currentTime = 60.01;
        t.frames.run();
        assert.equal(t.store.get('playback.isPlaying'), false);
        assert.equal(t.time(), 60000);
        assert.equal(t.icon(), PLAY_ICON);
        assert.equal(t.frames.pending, 0);
        // Play at the very end stops again at once.
        await t.transport.play();
        assert.equal(t.store.get('playback.isPlaying'), false);
        assert.equal(t.icon(), PLAY_ICON);
    });

    it('app:stop-playback pauses; a document replaced meanwhile ends the loop with the play symbol', async () => {
        await t.transport.play();
        t.events.dispatchEvent(new Event('app:stop-playback'));
        assert.equal(t.store.get('playback.isPlaying'), false);
        assert.equal(t.icon(), PLAY_ICON);
        await t.transport.play();
        t.store.replaceState(createInitialState());
        t.frames.run();
        assert.equal(t.icon(), PLAY_ICON);
        assert.equal(t.frames.pending, 0);
    });

    it('a suspended output keeps the playhead still while the show counts as playing', async () => {
        t.ctx.state = 'suspended';
        t.ctx.resume = () => Promise.reject(new Error('not allowed'));
        const warn = console.warn;
        console.warn = () => {};
        try {
            await t.transport.play();
        } finally {
            console.warn = warn;
        }
        t.frames.run();
        t.frames.run();
        assert.equal(t.store.get('playback.isPlaying'), true);
        assert.equal(t.time(), 0);
    });

    it('starts audio clips from the playhead', async () => {
        t = setup({ audioClip: { id: 'a1', type: 'audio', startTime: 2000, duration: 5000, bufferId: 'b1', props: {} } });
        t.store.update((s) => { s.playback.currentTime = 3000; }, { skipHistory: true });
        t.ctx.currentTime = 100;
        await t.transport.play();
        assert.deepEqual(t.ctx.started, [{ when: 100, offset: 1, length: 4 }]);
    });
});

describe('transport: failures and double presses', () => {
    it('an output that cannot be created leaves the play symbol, starts no loop and reports', async () => {
        const t = setup();
        t.audio.startPlayback = async () => { throw new Error('Failed to initialize audio: no device'); };
        const result = await t.transport.togglePlay();
        assert.equal(result, false);
        assert.equal(t.icon(), PLAY_ICON);
        assert.equal(t.frames.pending, 0);
        assert.equal(t.errors.length, 1);
        assert.match(t.errors[0][0].message, /no device/);
    });

    it('a second press while the output starts takes the start back; play then starts one loop', async () => {
        const t = setup();
        let release;
        const real = t.audio.startPlayback.bind(t.audio);
        t.audio.startPlayback = () => new Promise((resolve) => { release = () => resolve(real()); });
        const first = t.transport.togglePlay();
        t.transport.togglePlay();
        release();
        assert.equal(await first, false);
        assert.equal(t.store.get('playback.isPlaying'), false);
        assert.equal(t.icon(), PLAY_ICON);
        t.audio.startPlayback = real;
        await Promise.all([t.transport.play(), t.transport.play()]);
        assert.equal(t.frames.pending, 1);
    });
});

describe('volume', () => {
    it('the slider sets the master volume and the speaker follows the value', () => {
        const t = setup();
        const cases = [[0, 'fa-volume-mute'], [0.01, 'fa-volume-down'], [0.49, 'fa-volume-down'], [0.5, 'fa-volume-up'], [1, 'fa-volume-up']];
        for (const [value, icon] of cases) {
            t.elements.volSlider.value = String(value);
            t.elements.volSlider.fire('input');
            assert.equal(t.audio.getVolume(), value);
            assert.ok(t.elements.volIcon.classList.contains(icon), `${value}: ${[...t.elements.volIcon.classes]}`);
            assert.equal(t.elements.volIcon.classes.size, 1);
            assert.equal(volumeIconClass(value), icon);
        }
    });

    it('applies to the master gain once the output exists, and starts at 1', async () => {
        const t = setup();
        assert.equal(t.elements.volSlider.value, '1');
        assert.ok(t.elements.volIcon.classList.contains('fa-volume-up'));
        t.transport.setVolume(0.25);
        await t.transport.play();
        assert.equal(t.audio.masterGain.gain.value, 0.25);
        t.transport.setVolume(0.75);
        assert.equal(t.audio.masterGain.gain.value, 0.75);
    });
});

describe('playback loop', () => {
    it('lends each step its frame time and ends when nothing plays', () => {
        const store = new StateManager(createInitialState());
        store.update((s) => { s.playback.isPlaying = true; s.playback.startTime = 0; }, { skipHistory: true });
        const f = frames();
        const seen = [];
        let ended = 0;
        const loop = new PlaybackLoop({
            stateManager: store,
            audioService: { ctx: { currentTime: 1 }, stopPlayback() {} },
            setCurrentTime: () => seen.push(currentFrameTime()),
            onEnd: () => ended++,
            requestFrame: f.requestFrame,
            cancelFrame: f.cancelFrame,
            now: () => 500,
        });
        loop.start();
        loop.start();
        f.run(20);
        assert.deepEqual(seen, [500, 1020]);
        assert.equal(currentFrameTime(), null);
        store.update((s) => { s.playback.isPlaying = false; }, { skipHistory: true });
        f.run();
        assert.equal(loop.running, false);
        assert.equal(ended, 1);

        // At the end of the show: playback stopped, the end told once.
        store.update((s) => { s.playback.isPlaying = true; s.project.duration = 1000; }, { skipHistory: true });
        let stopped = 0;
        const atEnd = new PlaybackLoop({
            stateManager: store,
            audioService: { ctx: { currentTime: 2 }, stopPlayback() { stopped++; } },
            setCurrentTime() {},
            onEnd: () => ended++,
            requestFrame: f.requestFrame,
            cancelFrame: f.cancelFrame,
            now: () => 500,
        });
        atEnd.start();
        assert.deepEqual([atEnd.running, stopped, ended], [false, 1, 2]);
    });

    it('a view that throws does not stop the show', () => {
        const store = new StateManager(createInitialState());
        store.update((s) => { s.playback.isPlaying = true; s.playback.startTime = 0; }, { skipHistory: true });
        const f = frames();
        const error = console.error;
        console.error = () => {};
        try {
            const loop = new PlaybackLoop({
                stateManager: store,
                audioService: { ctx: { currentTime: 1 }, stopPlayback() {} },
                setCurrentTime: () => {},
                onFrame: () => { throw new Error('view failed'); },
                requestFrame: f.requestFrame,
                cancelFrame: f.cancelFrame,
            });
            loop.start();
            f.run();
            assert.equal(loop.running, true);
            assert.equal(f.pending, 1);
        } finally {
            console.error = error;
        }
    });

    it('reads the clock at the speakers: the output time stamp carried forward, never past currentTime', () => {
        const ctx = (stamp, extra = {}) => ({ currentTime: 10, state: 'running', getOutputTimestamp: () => stamp, ...extra });
        const cases = [
            ['no time stamps', { currentTime: 10, state: 'running' }, 5000, 10],
            ['suspended', ctx({ contextTime: 9.9, performanceTime: 4990 }, { state: 'suspended' }), 5000, 10],
            ['output not started', ctx({ contextTime: 0, performanceTime: 0 }), 5000, 10],
            ['heard 40 ms behind', ctx({ contextTime: 9.95, performanceTime: 4990 }), 5000, 9.96],
            ['a stale stamp does not run ahead', ctx({ contextTime: 9.95, performanceTime: 4000 }), 5000, 10],
            ['a failing output', ctx(null, { getOutputTimestamp: () => { throw new Error('x'); } }), 5000, 10],
            ['a stamp from another time line (in the future)', ctx({ contextTime: 9.4, performanceTime: 5760 }), 5000, 10],
            ['a latency past half a second', ctx({ contextTime: 9.3, performanceTime: 4990 }), 5000, 10],
        ];
        for (const [name, c, now, expected] of cases) assert.ok(Math.abs(audibleClock(c, now) - expected) < 1e-9, name);
    });

    it('resuming waits out the output latency instead of stepping back', () => {
        const store = new StateManager(createInitialState());
        store.update((s) => { s.playback.isPlaying = true; s.playback.currentTime = 12340; s.playback.startTime = 100 - 12.34; }, { skipHistory: true });
        const f = frames();
        const ctx = { currentTime: 100, state: 'running', getOutputTimestamp: () => ({ contextTime: 99.96, performanceTime: 5000 }) };
        const seen = [];
        const loop = new PlaybackLoop({
            stateManager: store, audioService: { ctx, stopPlayback() {} }, setCurrentTime: (t) => seen.push(t),
            requestFrame: f.requestFrame, cancelFrame: f.cancelFrame, now: () => 5000,
        });
        loop.start();
        assert.ok(Math.abs(seen[0] - 12340) < 1e-6, `${seen[0]}`);
    });
});



describe('frames or a timer', () => {
    it('runs the step on the display frame when one comes, else on the timer, once either way', async (t) => {
        const { requestFrameOrTimeout, cancelFrameOrTimeout } = await import('../../../frontend/src/core/playbackLoop.js');
        const frames = [];
        globalThis.requestAnimationFrame = (cb) => { frames.push(cb); return frames.length; };
        globalThis.cancelAnimationFrame = (id) => { frames[id - 1] = null; };
        t.after(() => { delete globalThis.requestAnimationFrame; delete globalThis.cancelAnimationFrame; });
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const ran = [];
        requestFrameOrTimeout((ts) => ran.push(['frame', ts]), 50);
        frames[0](1234);
        t.mock.timers.tick(60);
        assert.deepEqual(ran, [['frame', 1234]]);

        requestFrameOrTimeout(() => ran.push(['timer']), 50);
        t.mock.timers.tick(49);
        assert.equal(ran.length, 1);
        t.mock.timers.tick(1);
        assert.deepEqual(ran.at(-1), ['timer']);
        assert.equal(frames[1], null, 'the frame request is taken back');

        const handle = requestFrameOrTimeout(() => ran.push(['cancelled']), 50);
        cancelFrameOrTimeout(handle);
        t.mock.timers.tick(100);
        assert.equal(ran.length, 2);
    });
});
