// Which beats the timeline follows: those of the music playing at each moment.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { beatPointsOf, beatSourceOf, beatSourcesOf } from '../../../frontend/src/core/beatGrid.js';

const grid = (period, seconds, bpm = 60 / period) => {
    const beats = [];
    for (let t = 0; t <= seconds; t += period) beats.push(Math.round(t * 1000) / 1000);
    return { bpm, beats, downbeats: beats.filter((_, i) => i % 4 === 0) };
};
const grids = { song1: grid(0.5, 10), song2: grid(0.6, 10) };
const project = (clips) => ({
    tracks: [
        { id: 'a1', type: 'audio', clips },
        { id: 'l1', type: 'led', clips: [{ id: 'x', bufferId: 'song1', startTime: 0, duration: 1000 }] },
    ],
});
const audio = (id, bufferId, startTime, duration) => ({ id, type: 'audio', bufferId, startTime, duration });

describe('beat sources', () => {
    it('one song: its beats within the clip, moved to its start', () => {
        const p = project([audio('c1', 'song1', 1000, 2000)]);
        const sources = beatSourcesOf(p, (id) => grids[id] ?? null);
        assert.equal(beatSourceOf(p, (id) => grids[id] ?? null).clip.id, 'c1');
        assert.deepEqual(beatPointsOf(sources).beats, [1000, 1500, 2000, 2500, 3000]);
        assert.deepEqual(beatPointsOf(sources).bars, [1000, 3000]);
    });

    it('two songs one after the other: each song\'s beats while it plays', () => {
        const p = project([audio('c1', 'song1', 0, 2000), audio('c2', 'song2', 2000, 1800)]);
        const { beats } = beatPointsOf(beatSourcesOf(p, (id) => grids[id] ?? null));
        assert.deepEqual(beats, [0, 500, 1000, 1500, 2000, 2600, 3200, 3800]);
    });

    it('two songs that overlap: the earlier clip keeps its span', () => {
        const p = project([audio('c1', 'song1', 0, 2000), audio('c2', 'song2', 1000, 1900)]);
        const { beats } = beatPointsOf(beatSourcesOf(p, (id) => grids[id] ?? null));
        assert.deepEqual(beats, [0, 500, 1000, 1500, 2000, 2200, 2800]);
    });

    it('no song with beats: nothing to follow', () => {
        const p = project([audio('c1', 'unknown', 0, 2000)]);
        assert.deepEqual(beatSourcesOf(p, (id) => grids[id] ?? null), []);
        assert.deepEqual(beatPointsOf([]).beats, []);
        assert.deepEqual(beatPointsOf(null).beats, []);
    });
});
