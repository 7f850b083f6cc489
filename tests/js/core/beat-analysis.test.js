import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { analyseBeats, beatFMeasure, fft, octaveDown } from '../../../frontend/src/core/beatAnalysis.js';
import { clickTrack, drumPattern } from '../fixtures/music.js';
import { structuredSong } from '../fixtures/songs.js';

describe('fft', () => {
    it('finds a pure tone in its bin', () => {
        const n = 64;
        const re = Float32Array.from({ length: n }, (_, i) => Math.cos((2 * Math.PI * 5 * i) / n));
        const im = new Float32Array(n);
        fft(re, im);
        const mags = [...re].map((r, i) => Math.hypot(r, im[i]));
        assert.ok(Math.abs(mags[5] - n / 2) < 1e-3 && mags[4] < 1e-3 && mags[6] < 1e-3);
    });
});

describe('beat F-measure', () => {
    it('counts matches within the tolerance once each', () => {
        assert.equal(beatFMeasure([1, 2, 3], [1.05, 2, 2.95]), 1);
        assert.equal(beatFMeasure([1, 2, 3], [1, 2, 2.9]), 2 / 3);
        assert.equal(beatFMeasure([1, 1.01], [1]), 2 / 3);
        assert.equal(beatFMeasure([1.2], [1]), 0);
        assert.equal(beatFMeasure([], [1]), 0);
    });
});

describe('beat analysis of synthetic music', () => {
    const cases = [
        ['clicks 70', clickTrack({ bpm: 70 })],
        ['clicks 96', clickTrack({ bpm: 96 })],
        ['clicks 120', clickTrack({ bpm: 120 })],
        ['clicks 128', clickTrack({ bpm: 128 })],
        ['clicks 150', clickTrack({ bpm: 150 })],
        ['clicks 174', clickTrack({ bpm: 174 })],
        ['drums 96', drumPattern({ bpm: 96 })],
        ['drums 120', drumPattern({ bpm: 120 })],
        ['drums 128', drumPattern({ bpm: 128 })],
        ['drums 150', drumPattern({ bpm: 150 })],
        ['drums 174', drumPattern({ bpm: 174 })],
        ['swung drums 110', drumPattern({ bpm: 110, swing: true })],
        ['drums 120 after 5 s of silence', drumPattern({ bpm: 120, start: 5 }), 120],
        ['drums 120 then 132', drumPattern({ bpm: 120, seconds: 40, changeAt: 20, bpm2: 132 }), null],
    ];
    for (const [name, music, expectBpm] of cases) {
        const bpm = expectBpm === undefined ? Number(name.split(' ').at(-1)) : expectBpm;
        it(`${name}: tempo within 2 %, beat F-measure at least 0.9`, () => {
            const result = analyseBeats(music.samples, music.rate);
            if (bpm !== null) assert.ok(Math.abs(result.bpm - bpm) / bpm <= 0.02, `tempo ${result.bpm.toFixed(2)} for ${bpm}`);
            const f = beatFMeasure(result.beats, music.beats);
            assert.ok(f >= 0.9, `F-measure ${f.toFixed(3)}`);
            assert.ok(result.confidence > 0 && result.confidence <= 1);
        });
    }

    it('finds the downbeats of an accented click track', () => {
        const music = clickTrack({ bpm: 120 });
        const { downbeats } = analyseBeats(music.samples, music.rate);
        const truth = music.beats.filter((_, i) => i % 4 === 0);
        assert.ok(beatFMeasure(downbeats, truth) >= 0.9);
    });

    it('finds the downbeat at 0 s of music that starts on it', () => {
        for (const [name, music] of [['clicks', clickTrack({ bpm: 120 })], ['drums', drumPattern({ bpm: 100 })]]) {
            const { beats, downbeats } = analyseBeats(music.samples, music.rate);
            assert.ok(beats[0] < 0.07, `${name}: first beat at ${beats[0]} s`);
            assert.ok(downbeats[0] < 0.07, `${name}: first downbeat at ${downbeats[0]} s`);
        }
    });

    it('gives no beats for silence and for audio too short to tell', () => {
        for (const samples of [new Float32Array(22050 * 10), new Float32Array(22050)]) {
            const r = analyseBeats(samples, 22050);
            assert.equal(r.beats.length === 0 || r.confidence < 0.2, true);
        }
    });
});

describe('tempo octave', () => {
    // Slow songs whose hi-hats play eighths (twice the tempo) and fast ones whose beats all carry kick or snare.
    const cases = [
        ['pop 70', { bpm: 70, layout: ['intro', 'verse', 'chorus', 'verse', 'chorus'], barsPer: 4 }],
        ['ballad 75', { bpm: 75, layout: ['intro', 'verse', 'chorus', 'chorus'], barsPer: 4 }],
        ['pop 96', { bpm: 96, layout: ['verse', 'chorus', 'verse', 'chorus'], barsPer: 4 }],
        ['rock 150', { bpm: 150, layout: ['verse', 'chorus', 'verse', 'chorus'] }],
        ['dnb 174', { bpm: 174, layout: ['drop', 'break', 'drop'] }],
    ];
    for (const [name, options] of cases) {
        it(`${name}: the song's own tempo, not twice or half of it`, () => {
            const song = structuredSong(options);
            const result = analyseBeats(song.samples, song.rate);
            assert.ok(Math.abs(result.bpm - options.bpm) / options.bpm <= 0.02, `tempo ${result.bpm.toFixed(2)}`);
            assert.ok(beatFMeasure(result.beats, song.beats) >= 0.9);
        });
    }

    it('keeps every beat when both halves of them carry the music', () => {
        const beats = Array.from({ length: 32 }, (_, i) => 10 + i * 20);
        const envelope = new Float32Array(700);
        const low = new Float32Array(700);
        beats.forEach((f, i) => { envelope[f] = 1; low[f] = i % 2 ? 0.2 : 1; });
        assert.equal(octaveDown(beats, envelope, low, 43), -1, 'snare on the off-beats');
        beats.forEach((f, i) => { envelope[f] = i % 2 ? 0.3 : 1; });
        assert.equal(octaveDown(beats, envelope, low, 43), 0, 'hats alone on every other beat');
        assert.equal(octaveDown(beats, envelope, low, 16), -1, 'half the tempo would be below the slowest');
    });
});
