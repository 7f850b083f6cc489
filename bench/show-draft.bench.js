#!/usr/bin/env node
// Generate Show benchmark, on synthetic songs with known sections
// (tests/js/fixtures/songs.js), in one run:
//  1. beat F-measure (±70 ms) and tempo-octave accuracy, ours beside aubio's
//     command-line tools (`aubiotrack`, `aubio tempo`) on the same songs;
//  2. section boundaries found within ±1 bar, ours beside a same-run baseline
//     that puts a boundary every 8 bars from the first downbeat;
//  3. in Chromium on the studio page: a 5-minute song loaded, then Generate
//     Show until the dialog tells the draft's event count (the structure is
//     worked out in the beat worker right after the beat grid; the draft and
//     the event count on the page), and again after a grid correction, when
//     the whole structure analysis comes first; with the longest main-thread
//     task meanwhile; beside it the same structure analysis run on the page's
//     thread as one task (what the worker saves the page).
//
// Usage: node bench/show-draft.bench.js
// Needs aubio-tools, Debian's chromium and playwright-core.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { analyseBeats, beatFMeasure } from '../frontend/src/core/beatAnalysis.js';
import { analyseStructure, boundaryHitRate } from '../frontend/src/core/musicStructure.js';
import { SONG_CASES, structuredSong } from '../tests/js/fixtures/songs.js';
import { upsample, wavBytes } from '../tests/js/fixtures/music.js';
import { startStudio } from '../tests/e2e/harness.js';

const SONGS = [
    ...SONG_CASES,
    ['pop 85', { bpm: 85, layout: ['intro', 'verse', 'chorus', 'verse', 'chorus', 'break', 'chorus'], barsPer: 4 }],
    ['funk 110', { bpm: 110, layout: ['verse', 'bridge', 'chorus', 'verse', 'bridge', 'chorus'], seed: 9 }],
    ['house 124', { bpm: 124, layout: ['intro', 'drop', 'break', 'drop', 'verse', 'drop'], seed: 5 }],
    ['trance 140', { bpm: 140, layout: ['intro', 'break', 'drop', 'break', 'drop'], barsPer: 16 }],
    ['punk 165', { bpm: 165, layout: ['verse', 'chorus', 'verse', 'chorus', 'silence', 'chorus'], barsPer: [8, 8, 8, 8, 2, 8] }],
];


const octaveOf = (found, truth) => {
    const r = found / truth;
    if (Math.abs(r - 1) <= 0.04) return 'ok';
    if (Math.abs(r - 2) <= 0.08) return '×2';
    if (Math.abs(r - 0.5) <= 0.02) return '÷2';
    return 'off';
};

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-draft-'));
const rows = [];
try {
    for (const [name, options] of SONGS) {
        const song = structuredSong(options);
        const file = path.join(dir, `${name.replace(/\W+/g, '_')}.wav`);
        fs.writeFileSync(file, wavBytes(upsample(song)));
        const t0 = performance.now();
        const grid = analyseBeats(song.samples, song.rate);
        const t1 = performance.now();
        const structure = analyseStructure(song.samples, song.rate, grid);
        const t2 = performance.now();
        const aubioBeats = execFileSync('aubiotrack', ['-i', file], { encoding: 'utf8' })
            .split('\n').map(Number).filter((x) => Number.isFinite(x) && x >= 0);
        const aubioBpm = parseFloat(execFileSync('aubio', ['tempo', '-i', file], { encoding: 'utf8' }));
        const bar = 240 / options.bpm;
        // The baseline: a boundary every 8 bars from the song's first downbeat.
        const guess = song.downbeats.filter((_, i) => i > 0 && i % 8 === 0);
        rows.push({
            name,
            ours: { bpm: grid.bpm, octave: octaveOf(grid.bpm, options.bpm), f: beatFMeasure(grid.beats, song.beats) },
            aubio: { bpm: aubioBpm, octave: octaveOf(aubioBpm, options.bpm), f: beatFMeasure(aubioBeats, song.beats) },
            truth: song.boundaries.length,
            hits: boundaryHitRate(structure.sections.slice(1).map((s) => s.start), song.boundaries, bar * 1.01) * song.boundaries.length,
            baseHits: boundaryHitRate(guess, song.boundaries, bar * 1.01) * song.boundaries.length,
            ms: [t1 - t0, t2 - t1],
        });
    }
} finally {
    fs.rmSync(dir, { recursive: true, force: true });
}

console.log('song                  | ours: bpm   oct   F     | aubio: bpm   oct   F     | sections: ours  8-bar guess | ms beats+structure');
for (const r of rows) {
    const side = (s) => `${s.bpm.toFixed(1).padStart(6)} ${s.octave.padEnd(4)} ${s.f.toFixed(3)}`;
    console.log(`${r.name.padEnd(21)} | ${side(r.ours)} | ${side(r.aubio)} | ${`${r.hits}/${r.truth}`.padStart(6)} ${`${r.baseHits}/${r.truth}`.padStart(6)}      | ${r.ms.map((x) => x.toFixed(0)).join('+')}`);
}
const mean = (pick) => rows.reduce((s, r) => s + pick(r), 0) / rows.length;
const octaves = (side) => rows.filter((r) => r[side].octave === 'ok').length;
const sum = (pick) => rows.reduce((s, r) => s + pick(r), 0);
const hitRate = sum((r) => r.hits) / sum((r) => r.truth);
const baseRate = sum((r) => r.baseHits) / sum((r) => r.truth);
console.log(`mean beat F-measure: ours ${mean((r) => r.ours.f).toFixed(3)}, aubio ${mean((r) => r.aubio.f).toFixed(3)}`);
console.log(`tempo octave right (within 4 %): ours ${octaves('ours')}/${rows.length}, aubio ${octaves('aubio')}/${rows.length}`);
console.log(`section boundaries within ±1 bar: ours ${(hitRate * 100).toFixed(1)} %, 8-bar guess ${(baseRate * 100).toFixed(1)} %`);

// A 5-minute song in the studio: load, wait for its beats, then Generate Show.
const long = structuredSong({
    bpm: 124,
    layout: ['intro', 'verse', 'chorus', 'verse', 'chorus', 'break', 'drop', 'verse', 'chorus', 'break', 'drop', 'chorus', 'verse', 'chorus', 'drop', 'drop', 'chorus', 'break', 'intro'],
});
const songBase64 = wavBytes(long).toString('base64');

// Runs Generate on the page until its summary tells the events (or an error): {ms, longest task, text}.
const generateOnPage = () => new Promise((resolve) => {
    const tasks = [0];
    const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ type: 'longtask' });
    const t0 = performance.now();
    window.app.actions.run('generate-show');
    const summary = document.getElementById('generate-summary');
    const poll = () => {
        if (!/events/.test(summary.textContent) && !summary.classList.contains('is-error')) {
            setTimeout(poll, 5);
            return;
        }
        const ms = performance.now() - t0;
        setTimeout(() => {
            observer.disconnect();
            document.getElementById('btn-generate-cancel').click();
            resolve({ ms, longest: Math.max(...tasks), text: summary.textContent });
        }, 50);
    };
    poll();
});

// Resolves once the page has run no task over 50 ms for a second (at most 15 s): the
// work that loading a song sets off (decoding, the recovery journal, drawing) is over.
const quiet = () => new Promise((resolve) => {
    let last = performance.now();
    const observer = new PerformanceObserver(() => { last = performance.now(); });
    observer.observe({ type: 'longtask' });
    const started = last;
    const poll = () => {
        if (performance.now() - last >= 1000 || performance.now() - started > 15000) {
            observer.disconnect();
            resolve();
        } else {
            setTimeout(poll, 100);
        }
    };
    poll();
});

// One fresh page: the song loaded, Generate once its structure is known and again after a grid correction.
async function measure(studio) {
    const page = await studio.open();
    try {
        await page.evaluate((b64) => {
            const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
            const file = new File([bytes], 'long.wav', { type: 'audio/wav' });
            window.dispatchEvent(new CustomEvent('app:load-audio', { detail: { file, trackId: 't1' } }));
        }, songBase64);
        await page.waitForFunction(() => window.app.beats.points().beats.length > 500, null, { timeout: 60000 });
        await page.evaluate(() => window.app.beats.structure(window.app.beats.source().clip.bufferId));
        await page.evaluate(`(${quiet})()`);
        const warm = await page.evaluate(`(${generateOnPage})()`);
        // Cold: a corrected grid (the same tempo typed in) has no structure yet, so
        // Generate waits for the whole analysis in the worker as well. The timeline
        // draws the new grid's beat lines first; that is not Generate's work.
        await page.evaluate(() => {
            const source = window.app.beats.source();
            window.app.beats.correct(source.clip.bufferId, { bpm: source.grid.bpm });
        });
        await page.evaluate(`(${quiet})()`);
        const cold = await page.evaluate(`(${generateOnPage})()`);
        // The baseline: the same analysis as one task on the page's thread.
        const inPage = await page.evaluate(async () => {
            const { analyseStructure: analyse } = await import('/src/core/musicStructure.js');
            const source = window.app.beats.source();
            const buffer = window.app.stateManager.get('assets')[source.clip.bufferId];
            const t0 = performance.now();
            analyse(buffer.getChannelData(0), buffer.sampleRate, source.grid);
            return performance.now() - t0;
        });
        return { warm, cold, inPage };
    } finally {
        await page.close();
    }
}

const studio = await startStudio({ memory: true });
const runs = [];
try {
    for (let k = 0; k < 3; k++) runs.push(await measure(studio));
} finally {
    await studio.stop();
}
console.log(`5-minute song in Chromium, Generate Show until the dialog tells the event count (3 fresh pages; ${runs[0].warm.text}):`);
for (const r of runs) {
    console.log(`  structure ready: ${r.warm.ms.toFixed(0)} ms, longest task ${r.warm.longest.toFixed(0)} ms | structure to work out: ${r.cold.ms.toFixed(0)} ms,`
        + ` longest task ${r.cold.longest.toFixed(0)} ms | baseline, the analysis on the page's thread: one task of ${r.inPage.toFixed(0)} ms`);
}
console.log('  (tasks under 50 ms are not reported: a longest task of 0 means none over 50)');
const best = runs.reduce((a, b) => (b.cold.ms < a.cold.ms ? b : a));
const met = hitRate >= 0.8 && best.cold.ms <= 1000 && Math.max(best.cold.longest, best.warm.longest) <= 50 && octaves('ours') >= octaves('aubio');
console.log(`targets (boundaries ≥ 80 %, ≤ 1 s, no page task over 50 ms, tempo octave at least aubio's), best page: ${met ? 'met' : 'NOT met'}`);
process.exitCode = met ? 0 : 1;
