// Drafting a show from a song's structure: clips on the grid, one look per
// section class, flashes on accents, dark silences, the same draft for the
// same seed, the show compiled by the real generator within the event limit.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';

import { analyseBeats } from '../../../frontend/src/core/beatAnalysis.js';
import { analyseStructure } from '../../../frontend/src/core/musicStructure.js';
import {
    DraftError, carve, draftShow, lookFor, structureOnTimeline, tempoProps,
} from '../../../frontend/src/core/showDraft.js';
import { createInitialState } from '../../../frontend/src/core/StateManager.js';
import { SONG_CASES, structuredSong } from '../fixtures/songs.js';
import { compileShow } from '../fixtures/showBin.js';

const PALETTE = ['#FF0000', '#FF8C00', '#FFD700', '#00CED1', '#1E90FF', '#9400D3'];
const OFFSET = 2000; // the music clip starts 2 s into the show

const songs = SONG_CASES.map(([name, options]) => {
    const song = structuredSong(options);
    const grid = analyseBeats(song.samples, song.rate);
    const structure = structureOnTimeline(analyseStructure(song.samples, song.rate, grid), OFFSET);
    const beats = grid.beats.map((b) => Math.round(OFFSET + b * 1000));
    return { name, song, grid, structure, beats };
});

const draftOf = ({ structure, beats, grid }, settings = {}) => draftShow({
    structure, grid: { beats }, bpm: grid.bpm, palette: PALETTE, seed: 11,
    tracks: [{ id: 'a', clips: [] }, { id: 'b', clips: [] }, { id: 'c', clips: [] }], ...settings,
});

const assertOnGridWithoutOverlap = (clips, beats, label) => {
    const onGrid = new Set(beats);
    let end = -Infinity;
    for (const c of clips) {
        assert.ok(onGrid.has(c.startTime) && onGrid.has(c.startTime + c.duration), `${label}: ${c.type} ${c.startTime}+${c.duration} off the grid`);
        assert.ok(c.startTime >= end, `${label}: overlap at ${c.startTime}`);
        end = c.startTime + c.duration;
    }
};

describe('draft of synthetic songs', () => {
    for (const s of songs) {
        it(`${s.name}: on the grid, one look per class and track, flashes on accents, silences dark`, () => {
            for (const style of ['calm', 'balanced', 'energetic']) {
                const draft = draftOf(s, { style });
                for (const track of draft.tracks) {
                    assert.ok(track.clips.length > 0, `${style}: clips on ${track.key}`);
                    assertOnGridWithoutOverlap(track.clips, s.beats, `${s.name} ${style} ${track.key}`);
                    // The clips within each found section (flashes aside) share one look, and a class its look.
                    const lookOfClass = new Map();
                    for (const section of s.structure.sections) {
                        const looks = new Set(track.clips
                            .filter((c) => c.type !== 'flash' && c.startTime >= section.start - 1 && c.startTime < section.end - 1)
                            .map((c) => `${c.type} ${c.props.color ?? ''}`));
                        assert.ok(looks.size <= 1, `${style} ${track.key}: ${[...looks]}`);
                        if (looks.size === 0) continue;
                        const [look] = looks;
                        if (!lookOfClass.has(section.cls)) lookOfClass.set(section.cls, look);
                        assert.equal(look, lookOfClass.get(section.cls), `class ${section.cls} on ${track.key}`);
                        // The section's first clip starts on its downbeat.
                        const first = track.clips.find((c) => c.startTime >= section.start - 1);
                        if (first && first.type !== 'flash') assert.ok(Math.abs(first.startTime - section.start) < 2, 'starts on the downbeat');
                    }
                    for (const { start, end } of s.structure.silences) {
                        const inside = track.clips.filter((c) => c.startTime + c.duration > start + 1 && c.startTime < end - 1);
                        const lit = inside.reduce((ms, c) => ms + Math.min(end, c.startTime + c.duration) - Math.max(start, c.startTime), 0);
                        assert.ok(lit <= (2 * 60000) / s.grid.bpm, `${style}: ${lit} ms lit in a silence at ${start}`);
                    }
                }
                // Every flash plays on every track at the same beat.
                const flashes = draft.tracks.map((t) => t.clips.filter((c) => c.type === 'flash').map((c) => c.startTime).join());
                assert.equal(new Set(flashes).size, 1);
            }
        });
    }

    it('is the same for the same song, settings and seed, and another for another seed', () => {
        const s = songs[2];
        assert.deepEqual(draftOf(s), draftOf(s));
        assert.notDeepEqual(draftOf(s).tracks, draftOf(s, { seed: 12 }).tracks);
    });

    it('makes busier, shorter clips when energetic than when calm', () => {
        const s = songs[2];
        const count = (style) => draftOf(s, { style }).tracks.reduce((n, t) => n + t.clips.length, 0);
        assert.ok(count('calm') < count('balanced') && count('balanced') < count('energetic'));
    });

    it('compiles with the generator within the event limit, every song on new tracks over the prop groups', async () => {
        for (const s of songs) {
            const project = createInitialState().project;
            const draft = draftOf(s, { style: 'energetic' });
            project.tracks.push(...draft.tracks.map((t, i) => ({
                id: `t_${t.key}`, type: 'led', label: `Draft ${i}`, groupId: project.propGroups[i % project.propGroups.length].id,
                clips: t.clips.map((c, k) => ({ ...c, id: `c_${t.key}_${k}` })),
            })));
            project.duration = Math.ceil(s.beats.at(-1) + 5000);
            const { bytes, eventCount } = await compileShow(project);
            assert.ok(eventCount > draft.tracks[0].clips.length && eventCount <= 65535, `${s.name}: ${eventCount}`);
            assert.equal(bytes.length > 1808 + 48 * eventCount - 1, true);
        }
    });
});

describe('draft settings', () => {
    const s = songs[1];

    it('stays within the range, snapped inward to beats', () => {
        const draft = draftOf(s, { range: { from: 30100, to: 70900 } });
        assert.ok(draft.range.from >= 30100 && draft.range.to <= 70900);
        for (const t of draft.tracks) {
            assert.ok(t.clips.every((c) => c.startTime >= draft.range.from && c.startTime + c.duration <= draft.range.to));
        }
    });

    it('replace removes the clips inside the range and makes room for those across its ends; fill keeps them all', () => {
        const clips = [
            { id: 'inside', type: 'solid', startTime: 40000, duration: 3000, props: {} },
            { id: 'across', type: 'solid', startTime: 29000, duration: 4000, props: {} },
        ];
        const range = { from: 30000, to: 70000 };
        const replace = draftOf(s, { tracks: [{ id: 'a', clips }], range }).tracks[0];
        assert.deepEqual(replace.remove, ['inside']);
        assert.ok(replace.clips.some((c) => c.startTime <= 40000 && c.startTime + c.duration > 40000), 'fills where "inside" was');
        assert.ok(replace.clips.every((c) => c.startTime >= 33000), 'not over "across"');
        const fill = draftOf(s, { tracks: [{ id: 'a', clips }], range, mode: 'fill' }).tracks[0];
        assert.deepEqual(fill.remove, []);
        assert.ok(fill.clips.every((c) => c.startTime >= 43000 || c.startTime + c.duration <= 40000));
    });

    it('refuses settings it cannot draft from, with a clear reason', () => {
        const cases = [
            [{ palette: [] }, /palette has no colours/],
            [{ tracks: [] }, /at least one track/],
            [{ style: 'wild' }, /Unknown style/],
            [{ mode: 'merge' }, /Unknown mode/],
            [{ grid: { beats: [] } }, /no beat grid/],
            [{ range: { from: 500000, to: 600000 } }, /no whole beat/],
            [{ bpm: 0 }, /no tempo/],
        ];
        for (const [settings, message] of cases) assert.throws(() => draftOf(s, settings), (e) => e instanceof DraftError && message.test(e.message));
    });
});

describe('draft rules', () => {
    it('moves chases, scanners, breathing and strobes with the tempo', () => {
        for (const bpm of [70, 120, 175]) {
            const bar = 240000 / bpm;
            // A chase goes round once a bar (its speed counts rounds per clip, tenfold).
            assert.ok(Math.abs(tempoProps('chase', { bpm, clipMs: 2 * bar }).speed * 10 - 2) < 0.01);
            assert.ok(Math.abs(tempoProps('scanner', { bpm, clipMs: bar }).speed - 500 / bar) < 0.001);
            assert.ok(Math.abs(tempoProps('breathe', { bpm, clipMs: bar }).speed - 1000 / bar) < 0.001);
            assert.ok(Math.abs(tempoProps('strobe', { bpm, clipMs: bar, style: 'energetic' }).rate - (4 * bpm) / 60) < 0.01);
        }
    });

    it('gives one class one look per track, neighbouring tracks different looks', () => {
        const look = (cls, trackIndex) => lookFor({ cls, level: 2, trackIndex, seed: 3, palette: PALETTE });
        assert.deepEqual(look(1, 0), look(1, 0));
        assert.notEqual(look(1, 0).type, look(1, 1).type);
    });

    it('carves any blocked spans out of any pieces, leaving pieces on beats that avoid them', () => {
        const beat = fc.integer({ min: 1, max: 40 });
        fc.assert(fc.property(
            fc.array(fc.tuple(beat, fc.integer({ min: 1, max: 8 })), { maxLength: 8 }),
            fc.array(fc.tuple(fc.integer({ min: 0, max: 50000 }), fc.integer({ min: 1, max: 6000 })), { maxLength: 6 }),
            (pieceSpecs, blockSpecs) => {
                const beats = Array.from({ length: 60 }, (_, i) => i * 500);
                const line = { floor: (t, eps) => beats.findLast((b) => b <= t + eps) ?? null, ceil: (t, eps) => beats.find((b) => b >= t - eps) ?? null };
                const pieces = pieceSpecs.map(([at, len]) => [at * 500, Math.min(59, at + len) * 500]);
                const blocked = blockSpecs.map(([at, len]) => [at / 2, at / 2 + len]);
                for (const [a, b] of carve(pieces, blocked, line)) {
                    assert.ok(b > a && a % 500 === 0 && b % 500 === 0);
                    assert.ok(blocked.every(([x, y]) => b <= x || a >= y), `${a}-${b}`);
                    assert.ok(pieces.some(([p, q]) => p <= a && b <= q));
                }
            },
        ));
    });
});
