#!/usr/bin/env node
// Beat analysis benchmark, side by side with aubio's command-line tools
// (Debian's aubio-tools: `aubiotrack` for beats, `aubio tempo` for the tempo)
// on the same synthetic music (tests/js/fixtures/music.js), in one run:
// per track the tempo found and its error, the beat F-measure (±70 ms) and
// the time taken; then the means, and the analysis time of a 5-minute song
// in node and in Chromium (the page's own module).
//
// Usage: node bench/beats.bench.js
// Needs aubio-tools, Debian's chromium and playwright-core.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { analyseBeats, beatFMeasure } from '../frontend/src/core/beatAnalysis.js';
import { clickTrack, drumPattern, upsample, wavBytes } from '../tests/js/fixtures/music.js';
import { startStudio } from '../tests/e2e/harness.js';

const TRACKS = [
    ['clicks 70', 70, clickTrack({ bpm: 70 })],
    ['clicks 96', 96, clickTrack({ bpm: 96 })],
    ['clicks 120', 120, clickTrack({ bpm: 120 })],
    ['clicks 128', 128, clickTrack({ bpm: 128 })],
    ['clicks 150', 150, clickTrack({ bpm: 150 })],
    ['clicks 174', 174, clickTrack({ bpm: 174 })],
    ['drums 96', 96, drumPattern({ bpm: 96 })],
    ['drums 120', 120, drumPattern({ bpm: 120 })],
    ['drums 128', 128, drumPattern({ bpm: 128 })],
    ['drums 150', 150, drumPattern({ bpm: 150 })],
    ['drums 174', 174, drumPattern({ bpm: 174 })],
    ['swing 110', 110, drumPattern({ bpm: 110, swing: true })],
    ['silence 5 s, 120', 120, drumPattern({ bpm: 120, start: 5 })],
    ['120 → 132', null, drumPattern({ bpm: 120, seconds: 40, changeAt: 20, bpm2: 132 })],
];


const timed = (fn) => {
    const t0 = performance.now();
    const value = fn();
    return { value, ms: performance.now() - t0 };
};
const tempoError = (found, truth) => (truth ? Math.abs(found - truth) / truth : null);
const pct = (x) => (x === null ? '   –  ' : `${(x * 100).toFixed(1).padStart(5)}%`);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-beats-'));
const rows = [];
try {
    for (const [name, bpm, music] of TRACKS) {
        // aubio's trackers are tuned for 44.1 kHz (their default hop is 512 samples):
        // they get the music at that rate, ours the 22,050 Hz samples.
        const file = path.join(dir, `${name.replace(/\W+/g, '_')}.wav`);
        fs.writeFileSync(file, wavBytes(upsample(music)));
        const ours = timed(() => analyseBeats(music.samples, music.rate));
        const track = timed(() => execFileSync('aubiotrack', ['-i', file], { encoding: 'utf8' }));
        const aubioBeats = track.value.split('\n').map(Number).filter((x) => Number.isFinite(x) && x >= 0);
        const tempo = timed(() => execFileSync('aubio', ['tempo', '-i', file], { encoding: 'utf8' }));
        const aubioBpm = parseFloat(tempo.value);
        rows.push({
            name,
            ours: { bpm: ours.value.bpm, err: tempoError(ours.value.bpm, bpm), f: beatFMeasure(ours.value.beats, music.beats), ms: ours.ms },
            aubio: { bpm: aubioBpm, err: tempoError(aubioBpm, bpm), f: beatFMeasure(aubioBeats, music.beats), ms: track.ms + tempo.ms },
        });
    }
} finally {
    fs.rmSync(dir, { recursive: true, force: true });
}

console.log('track                 | ours: bpm   err    F     ms | aubio: bpm   err    F     ms');
for (const r of rows) {
    const side = (s) => `${s.bpm.toFixed(1).padStart(6)} ${pct(s.err)} ${s.f.toFixed(3)} ${s.ms.toFixed(0).padStart(5)}`;
    console.log(`${r.name.padEnd(21)} | ${side(r.ours)} | ${side(r.aubio)}`);
}
const mean = (pick) => rows.reduce((s, r) => s + pick(r), 0) / rows.length;
const within = (side) => rows.filter((r) => r[side].err !== null && r[side].err <= 0.02).length;
const withTempo = rows.filter((r) => r.ours.err !== null).length;
const oursF = mean((r) => r.ours.f);
const aubioF = mean((r) => r.aubio.f);
console.log(`mean beat F-measure: ours ${oursF.toFixed(3)}, aubio ${aubioF.toFixed(3)}`);
console.log(`tempo within 2 %: ours ${within('ours')}/${withTempo}, aubio ${within('aubio')}/${withTempo}`);

// A 5-minute song: click track at 124 BPM with a drum pattern, analysed in node and in the page.
const long = drumPattern({ bpm: 124, seconds: 300 });
const node5 = timed(() => analyseBeats(long.samples, long.rate));
console.log(`5-minute song (22,050 Hz): node ${node5.ms.toFixed(0)} ms, ${node5.value.bpm.toFixed(2)} BPM`);
const studio = await startStudio({ memory: true });
let chromeMs = Infinity;
let longestTask = Infinity;
try {
    const page = await studio.open();
    const times = await page.evaluate(async (args) => {
        const { analyseBeats: analyse } = await import('/src/core/beatAnalysis.js');
        const { seconds, rate, bpm } = args;
        const samples = new Float32Array(seconds * rate);
        for (let t = 0; t < seconds; t += 60 / bpm) {
            const at = Math.round(t * rate);
            for (let i = 0; i < rate * 0.1 && at + i < samples.length; i++) samples[at + i] += Math.sin(i / 4) * Math.exp(-i / (rate * 0.02));
        }
        const out = [];
        for (let k = 0; k < 3; k++) {
            const t0 = performance.now();
            const r = analyse(samples, rate);
            out.push({ ms: performance.now() - t0, bpm: r.bpm });
        }
        return out;
    }, { seconds: 300, rate: 44100, bpm: 124 });
    chromeMs = Math.min(...times.map((t) => t.ms));
    // The page while the studio analyses a 5-minute song in its worker: the longest main-thread task.
    const studioPage = await studio.open();
    longestTask = await studioPage.evaluate(async () => {
        const rate = 44100;
        const buffer = new OfflineAudioContext(1, rate, rate).createBuffer(1, rate * 300, rate);
        const data = buffer.getChannelData(0);
        for (let t = 0; t < 300; t += 0.5) {
            const at = Math.round(t * rate);
            for (let i = 0; i < 2000; i++) data[at + i] = Math.sin(i / 5) * Math.exp(-i / 400);
        }
        await new Promise((r) => setTimeout(r, 100));
        const long = [0];
        const observer = new PerformanceObserver((list) => long.push(...list.getEntries().map((e) => e.duration)));
        observer.observe({ type: 'longtask' });
        const done = new Promise((resolve) => window.addEventListener('app:beats-changed', resolve, { once: true }));
        window.app.stateManager.update((s) => { s.assets.big = buffer; }, { skipHistory: true, paths: ['assets'] });
        await done;
        await new Promise((r) => setTimeout(r, 50));
        observer.disconnect();
        return Math.max(...long);
    });
    await studioPage.close();
    console.log(`longest main-thread task while the studio analyses a 5-minute song: ${longestTask.toFixed(0)} ms (target ≤ 50 ms; tasks under 50 ms are not reported, so 0 means none over 50)`);
    console.log(`5-minute song (44,100 Hz) in Chromium: best of 3 ${chromeMs.toFixed(0)} ms (${times.map((t) => t.ms.toFixed(0)).join(', ')}), ${times[0].bpm.toFixed(2)} BPM`);
} finally {
    await studio.stop();
}
const met = oursF >= aubioF && chromeMs <= 1000 && longestTask <= 50;
console.log(`targets (F-measure at least aubio's, ≤ 1 s for 5 minutes in Chromium, no page task over 50 ms meanwhile): ${met ? 'met' : 'NOT met'}`);
process.exitCode = met ? 0 : 1;
