// The structure of synthetic songs with known sections, found over the beat
// grid the beat analysis finds in them: boundaries within a bar, returning
// sections in one class, energy levels, the stop and the drops.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { analyseBeats } from '../../../frontend/src/core/beatAnalysis.js';
import {
    analyseStructure, barStarts, boundaryHitRate, classifySections, pickBoundaries,
} from '../../../frontend/src/core/musicStructure.js';
import { SONG_CASES, structuredSong } from '../fixtures/songs.js';

const analysed = SONG_CASES.map(([name, options]) => {
    const song = structuredSong(options);
    const grid = analyseBeats(song.samples, song.rate);
    return { name, song, structure: analyseStructure(song.samples, song.rate, grid) };
});

// The found section that plays in the middle of a true one.
const foundAt = (structure, section, song) => {
    const mid = section.start + (section.bars * 240) / song.bpm / 2;
    return structure.sections.find((s) => s.start <= mid && mid < s.end);
};

describe('section boundaries of synthetic songs (tempos 70–175)', () => {
    it('finds at least 80 % of the boundaries within one bar, in every song and over all of them', () => {
        let hits = 0;
        let total = 0;
        for (const { name, song, structure } of analysed) {
            const bar = 240 / song.bpm;
            const found = structure.sections.slice(1).map((s) => s.start);
            const rate = boundaryHitRate(found, song.boundaries, bar * 1.01);
            assert.ok(rate >= 0.8, `${name}: ${(rate * 100).toFixed(0)} % (found ${found.map((t) => t.toFixed(1))})`);
            hits += rate * song.boundaries.length;
            total += song.boundaries.length;
        }
        assert.ok(hits / total >= 0.8);
    });

    it('gives a returning section the class of its first time, and different sections different classes', () => {
        for (const { name, song, structure } of analysed) {
            const classOf = new Map();
            for (const section of song.sections) {
                const found = foundAt(structure, section, song);
                assert.ok(found, `${name}: no section over ${section.name} at ${section.start}`);
                if (!classOf.has(section.name)) classOf.set(section.name, found.cls);
                assert.equal(found.cls, classOf.get(section.name), `${name}: ${section.name} at ${section.start.toFixed(1)} s`);
            }
            const classes = [...classOf.values()];
            assert.equal(new Set(classes).size, classes.length, `${name}: ${[...classOf].join(' ')}`);
        }
    });

    it('rates loud, busy sections above quiet ones, and bars between 0 and 1', () => {
        for (const { name, song, structure } of analysed) {
            const level = (kind) => song.sections.filter((s) => s.name === kind).map((s) => foundAt(structure, s, song).level);
            for (const loud of [...level('chorus'), ...level('drop')]) {
                for (const quiet of [...level('break'), ...level('intro'), ...level('silence')]) assert.ok(loud > quiet, name);
            }
            assert.ok(structure.bars.every((b) => b.energy >= 0 && b.energy <= 1 && b.end > b.start));
        }
    });

    it('finds the stop as a silence and the drops as accents', () => {
        const ballad = analysed.find((a) => a.name.startsWith('ballad'));
        const [stopFrom, stopTo] = ballad.song.silences[0];
        assert.ok(ballad.structure.silences.some((s) => Math.abs(s.start - stopFrom) < 0.3 && Math.abs(s.end - stopTo) < 0.3),
            JSON.stringify(ballad.structure.silences));
        const edm = analysed.find((a) => a.name.startsWith('edm'));
        for (const drop of edm.song.sections.filter((s) => s.name === 'drop')) {
            assert.ok(edm.structure.accents.some((a) => Math.abs(a.time - drop.start) < 0.1), `drop at ${drop.start}`);
        }
    });
});

describe('structure rules', () => {
    it('takes bars from the downbeats, or every fourth beat without them', () => {
        assert.deepEqual(barStarts({ beats: [0, 1, 2, 3, 4, 5, 6, 7, 8], downbeats: [1, 5] }), [1, 5]);
        assert.deepEqual(barStarts({ beats: [0, 1, 2, 3, 4, 5, 6, 7, 8], downbeats: [] }), [0, 4, 8]);
    });

    it('picks clear novelty peaks at least two bars apart, not the small ripples', () => {
        const novelty = Float64Array.from([0, 0.1, 0.2, 0.1, 3, 0.2, 0.1, 0.1, 2.5, 2.6, 0.1, 0.15, 0.1, 0.1]);
        assert.deepEqual(pickBoundaries(novelty), [0, 4, 9]);
        assert.deepEqual(pickBoundaries(new Float64Array(10)), [0]);
    });

    it('classes sections by their nearest earlier class within the tolerance', () => {
        const v = (...xs) => Float64Array.from(xs);
        assert.deepEqual(classifySections([v(0, 0), v(5, 0), v(0.1, 0), v(5, 0.2), v(9, 9)], 1), [0, 1, 0, 1, 2]);
    });

    it('answers audio without a grid, or too short for bars, with an empty structure', () => {
        const samples = new Float32Array(22050 * 3);
        const s = analyseStructure(samples, 22050, { beats: [], downbeats: [] });
        assert.deepEqual([s.bars, s.sections, s.accents, s.classes], [[], [], [], 0]);
        assert.equal(s.silences.length, 1, 'three seconds of nothing are a silence');
    });
});
