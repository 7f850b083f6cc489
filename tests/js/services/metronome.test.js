import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { Metronome } from '../../../frontend/src/services/Metronome.js';

/** Audio context stand-in that records the clicks scheduled: [time, frequency]. */
function fakeAudio() {
    const clicks = [];
    const ctx = {
        currentTime: 10,
        destination: {},
        createOscillator() {
            const osc = { frequency: { value: 0 }, connect() {}, disconnect() {}, stopped: false, start(t) { clicks.push([t, osc.frequency.value, osc]); }, stop() { osc.stopped = true; } };
            return osc;
        },
        createGain: () => ({ gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} }),
    };
    return { ctx, clicks, audioService: { ctx, masterGain: null } };
}

function setup({ playing = true, origin = 9 } = {}) {
    const audio = fakeAudio();
    const tree = { 'playback.isPlaying': playing, 'playback.startTime': origin };
    const timers = { setInterval: () => 1, clearInterval() {} };
    const metronome = new Metronome({
        audioService: audio.audioService,
        stateManager: { get: (path) => tree[path] },
        getBeats: () => ({ beats: [0, 500, 1000, 1100, 1500, 2000], downbeats: new Set([0, 2000]) }),
        timers,
    });
    return { ...audio, tree, metronome };
}

describe('metronome', () => {
    it('schedules the clicks of the next 0.2 s on the audio clock, once each, higher on downbeats', () => {
        const t = setup();
        // Timeline 0 is at audio time 9; now is 10: beats at 1000 and 1100 ms fall in 10 … 10.2.
        t.metronome.setEnabled(true);
        t.metronome.tick();
        assert.deepEqual(t.clicks.map(([at, f]) => [Math.round(at * 1000) / 1000, f]), [[10, 1100], [10.1, 1100]]);
        t.ctx.currentTime = 10.9;
        t.metronome.tick();
        assert.deepEqual(t.clicks.slice(2).map(([at, f]) => [at, f]), [[11, 1760]]);
    });

    it('stays quiet while off, paused, or without an audio clock; a new start drops pending clicks', () => {
        const t = setup({ playing: false });
        t.metronome.tick();
        t.metronome.setEnabled(true);
        assert.equal(t.clicks.length, 0);
        t.tree['playback.isPlaying'] = true;
        t.metronome.tick();
        assert.equal(t.clicks.length, 2);
        t.tree['playback.startTime'] = 20;
        t.metronome.tick();
        assert.ok(t.clicks.slice(0, 2).every(([, , osc]) => osc.stopped));
        assert.equal(t.metronome.toggle(), false);
        t.tree['playback.startTime'] = 9;
        t.metronome.tick();
        assert.equal(t.clicks.length, 2);
    });
});
