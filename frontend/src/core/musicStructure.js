// The shape of a song over its bars, for drafting a show from the music: how
// loud and busy each bar is, where the sections change, which sections return,
// the hits that stand out and the silences. Pure and apart from the page, so
// the beat worker, the page and node tests run the same code.
//
//   analyseStructure(samples, sampleRate, {beats, downbeats}) → {
//     bars:     [{start, end, energy 0…1}]             (s, from the downbeats)
//     sections: [{startBar, endBar, start, end, energy 0…1, level 0|1|2, cls}]
//     accents:  [{time, strength 0…1}]                 (s, strongest first)
//     silences: [{start, end}]                         (s)
//     classes:  number of section classes }
//
// How: one pass of 186 ms frames (hop 93 ms) at about 11 kHz gives per frame
// the loudness, the spectral flux (onsets), a 20-band log spectral envelope
// and a 12-bin chroma. These are averaged per bar (bar = one downbeat to the
// next, so the sections fall on downbeats). A bar's energy is its loudness and
// onset density, each scaled between the song's quiet and loud bars. Section
// boundaries are the peaks of a novelty curve: the distance between the mean
// features of the bars just before and just after each downbeat (a
// checkerboard over the bars' self-similarity). A section joins the class of
// an earlier one whose mean features lie close to its own (a returning chorus),
// where "close" is measured against the size of the changes at the boundaries.

import { downsample, powerSpectra } from './beatAnalysis.js';

const FRAME = 2048;
const HOP = 1024;
const BANDS = 20;
const BAND_LO = 60;
const BAND_HI = 5000;
const CHROMA_LO = 60;
const CHROMA_HI = 2500;
/** Bars on each side of a downbeat that the novelty compares. */
const NOVELTY_BARS = 4;
/** Bars a section has at least. */
const MIN_SECTION_BARS = 2;
/** Silence: frames this far below the song's loud level (amplitude ratio, about −28 dB), for at least this long. */
const SILENCE_RATIO = 0.04;
const SILENCE_SECONDS = 1;
/** Energy level thresholds (calm below the first, high from the second). */
export const ENERGY_LEVELS = Object.freeze([0.38, 0.68]);

/** Bin → band and bin → pitch class (−1: outside their ranges), and the first bin above both. */
function binMaps(rate) {
    const bins = FRAME / 2;
    const bandOf = new Int8Array(bins).fill(-1);
    const pcOf = new Int8Array(bins).fill(-1);
    for (let k = 1; k < bins; k++) {
        const f = (k * rate) / FRAME;
        if (f >= BAND_LO && f < BAND_HI) bandOf[k] = Math.floor((BANDS * Math.log(f / BAND_LO)) / Math.log(BAND_HI / BAND_LO));
        if (f >= CHROMA_LO && f < CHROMA_HI) pcOf[k] = ((Math.round(12 * Math.log2(f / 440) + 69) % 12) + 12) % 12;
    }
    let top = bins;
    while (top > 1 && bandOf[top - 1] < 0 && pcOf[top - 1] < 0) top--;
    return { bandOf, pcOf, top };
}

/** Per-frame loudness, flux, band envelope and chroma of mono samples. */
export function frameFeatures(samples, sampleRate) {
    const { data, rate } = downsample(samples, sampleRate);
    const frames = Math.max(0, Math.floor((data.length - FRAME) / HOP) + 1);
    const { bandOf, pcOf, top } = binMaps(rate);
    const rms = new Float32Array(frames);
    const flux = new Float32Array(frames);
    const bands = new Float32Array(frames * BANDS);
    const chroma = new Float32Array(frames * 12);
    // The flux: the rise of the log energies of narrow bands of equal width
    // (ten bins each), so that a broadband hit counts in many of them.
    const fluxBands = Math.ceil(top / 10);
    let prevFlux = new Float64Array(fluxBands);
    let curFlux = new Float64Array(fluxBands);
    // Bands and chroma from the power spectrum.
    const step = (f, pow) => {
        const b0 = f * BANDS;
        const c0 = f * 12;
        curFlux.fill(0);
        for (let k = 1; k < top; k++) {
            const p = pow[k];
            curFlux[(k / 10) | 0] += p;
            const band = bandOf[k];
            if (band >= 0) bands[b0 + band] += p;
            const pc = pcOf[k];
            if (pc >= 0) chroma[c0 + pc] += p;
        }
        let rise = 0;
        for (let b = 0; b < fluxBands; b++) {
            const v = Math.log10(1e-6 + curFlux[b]);
            if (f > 0 && v > prevFlux[b]) rise += v - prevFlux[b];
            curFlux[b] = v;
        }
        flux[f] = rise;
        [prevFlux, curFlux] = [curFlux, prevFlux];
        for (let b = 0; b < BANDS; b++) bands[b0 + b] = Math.log10(1e-9 + bands[b0 + b]);
        let sq = 0;
        const at = f * HOP + (FRAME - HOP) / 2;
        for (let i = at; i < at + HOP; i++) sq += data[i] * data[i];
        rms[f] = Math.sqrt(sq / HOP);
    };
    powerSpectra(data, frames, FRAME, HOP, top, step);
    // Frame f covers [f·hop, f·hop + frame): its centre stands for it.
    const frameTime = (f) => (f * HOP + FRAME / 2) / rate;
    return { frames, rms, flux, bands, chroma, frameTime, frameRate: rate / HOP, duration: data.length / rate };
}

/** Bar starts (s) from the downbeats, or every fourth beat when there are too few downbeats. */
export function barStarts({ beats = [], downbeats = [] }) {
    if (downbeats.length >= 2) return [...downbeats];
    return beats.filter((_, i) => i % 4 === 0);
}

const percentile = (values, p) => {
    if (values.length === 0) return 0;
    const sorted = Float64Array.from(values).sort();
    return sorted[Math.min(sorted.length - 1, Math.max(0, Math.round(p * (sorted.length - 1))))];
};

const scale01 = (values) => {
    const lo = percentile(values, 0.05);
    const hi = percentile(values, 0.95);
    return values.map((v) => (hi > lo ? Math.min(1, Math.max(0, (v - lo) / (hi - lo))) : 0.5));
};

/** Bars with their mean features: {bars [{start, end}], vectors (per bar), loud (dB), density, silent}. */
function barFeatures(ff, starts) {
    const n = starts.length;
    const medianBar = n > 1 ? percentile(starts.slice(1).map((t, i) => t - starts[i]), 0.5) : 2;
    const bars = starts.map((start, i) => ({ start, end: i + 1 < n ? starts[i + 1] : Math.min(ff.duration, start + medianBar) }));
    const loudTop = percentile(ff.rms, 0.95) || 1;
    const dims = 12 + BANDS;
    const vectors = [];
    const loud = [];
    const density = [];
    const silent = [];
    // A frame's flux counts a hop later: the frame just before a bar's first hit
    // already sees it (its window reaches past the downbeat), so it belongs to that bar.
    const hop = 1 / ff.frameRate;
    let f = 0;
    let h = 0;
    for (const bar of bars) {
        while (f < ff.frames && ff.frameTime(f) < bar.start) f++;
        while (h < ff.frames && ff.frameTime(h) + hop < bar.start) h++;
        const v = new Float64Array(dims);
        let count = 0;
        let sq = 0;
        let flux = 0;
        for (let g = f; g < ff.frames && ff.frameTime(g) < bar.end; g++, count++) {
            for (let c = 0; c < 12; c++) v[c] += ff.chroma[g * 12 + c];
            for (let b = 0; b < BANDS; b++) v[12 + b] += ff.bands[g * BANDS + b];
            sq += ff.rms[g] * ff.rms[g];
        }
        let onsets = 0;
        for (let g = h; g < ff.frames && ff.frameTime(g) + hop < bar.end; g++, onsets++) flux += ff.flux[g];
        const level = count > 0 ? Math.sqrt(sq / count) : 0;
        // Chroma as a direction (what is played, not how loud); the envelope as a mean.
        const norm = Math.hypot(...v.subarray(0, 12)) || 1;
        for (let c = 0; c < 12; c++) v[c] /= norm;
        for (let b = 0; b < BANDS; b++) v[12 + b] = count > 0 ? v[12 + b] / count : -9;
        vectors.push(v);
        // Silence counts as −60 dB: quieter still is no more different.
        loud.push(Math.max(-60, 20 * Math.log10(1e-6 + level / loudTop)));
        density.push(onsets > 0 ? flux / onsets : 0);
        silent.push(level < SILENCE_RATIO * loudTop);
    }
    return { bars, vectors, loud, density, silent };
}

/** Features scaled for distances: chroma as is, envelope and loudness in units of their spread over the song. */
function standardise(vectors, loud) {
    const n = vectors.length;
    if (n === 0) return [];
    const dims = vectors[0].length;
    const out = vectors.map((v, i) => Float64Array.from([...v, loud[i]]));
    for (let d = 12; d <= dims; d++) {
        let mean = 0;
        for (const v of out) mean += v[d];
        mean /= n;
        let sq = 0;
        for (const v of out) sq += (v[d] - mean) ** 2;
        const sd = Math.sqrt(sq / n) || 1;
        // The envelope's 20 bands weigh together about as much as the chroma; loudness as much as two bands.
        const weight = d === dims ? 0.6 : 1 / Math.sqrt(BANDS / 2);
        for (const v of out) v[d] = ((v[d] - mean) / sd) * weight;
    }
    return out;
}

const distance = (a, b) => {
    let s = 0;
    for (let i = 0; i < a.length; i++) s += (a[i] - b[i]) ** 2;
    return Math.sqrt(s);
};

function meanOf(vectors, from, to) {
    const out = new Float64Array(vectors[0].length);
    for (let i = from; i < to; i++) for (let d = 0; d < out.length; d++) out[d] += vectors[i][d];
    for (let d = 0; d < out.length; d++) out[d] /= Math.max(1, to - from);
    return out;
}

/** Novelty at each bar start: the distance between the mean features of the bars before and after it. */
export function noveltyCurve(vectors) {
    const n = vectors.length;
    const novelty = new Float64Array(n);
    // Two widths: the narrow one places a change to the bar, the wide one keeps a passing fill from counting.
    for (const half of [NOVELTY_BARS / 2, NOVELTY_BARS]) {
        for (let b = 1; b < n; b++) {
            const w = Math.min(half, b, n - b);
            novelty[b] += distance(meanOf(vectors, b - w, b), meanOf(vectors, b, b + w)) * Math.sqrt(w / half) / 2;
        }
    }
    return novelty;
}

/**
 * Section starts (bar indices, from 0): the novelty's peaks that stand out
 * from the valleys on both sides (by a share of the song's larger changes),
 * at least `minBars` apart.
 */
export function pickBoundaries(novelty, minBars = MIN_SECTION_BARS) {
    const n = novelty.length;
    const values = [...novelty].slice(1);
    const needed = Math.max(1e-6, 0.3 * percentile(values, 0.9));
    const reach = 2 * NOVELTY_BARS;
    const candidates = [];
    for (let b = minBars; b <= n - minBars; b++) {
        let peak = true;
        for (let k = Math.max(1, b - minBars + 1); peak && k <= Math.min(n - 1, b + minBars - 1); k++) {
            if (novelty[k] > novelty[b] || (novelty[k] === novelty[b] && k < b)) peak = false;
        }
        if (!peak) continue;
        let left = novelty[b];
        for (let k = b - 1; k >= Math.max(1, b - reach); k--) left = Math.min(left, novelty[k]);
        let right = novelty[b];
        for (let k = b + 1; k <= Math.min(n - 1, b + reach); k++) right = Math.min(right, novelty[k]);
        if (novelty[b] - Math.max(left, right) >= needed) candidates.push(b);
    }
    // Strongest first; one too close to a stronger one gives way.
    candidates.sort((a, b) => novelty[b] - novelty[a] || a - b);
    const chosen = [];
    for (const b of candidates) if (chosen.every((c) => Math.abs(c - b) >= minBars)) chosen.push(b);
    return [0, ...chosen.sort((a, b) => a - b)];
}

/** Class per section: the first earlier section whose mean features lie within `tolerance`, else a new class. */
export function classifySections(means, tolerance) {
    const classes = [];
    const firsts = [];
    for (const m of means) {
        let best = -1;
        let bestDist = tolerance;
        firsts.forEach((f, cls) => {
            const d = distance(m, f);
            if (d < bestDist) {
                bestDist = d;
                best = cls;
            }
        });
        if (best < 0) {
            best = firsts.length;
            firsts.push(m);
        }
        classes.push(best);
    }
    return classes;
}

/** Strong onsets standing out from the 2 s before them, and the bars where the energy jumps: [{time, strength}]. */
function findAccents(ff, bars, energy, silent) {
    const accents = [];
    const context = Math.round(2 * ff.frameRate);
    const top = percentile(ff.flux, 0.995) || 1;
    let sum = 0;
    for (let f = 0; f < ff.frames; f++) {
        if (f > context) sum -= ff.flux[f - context - 1];
        const mean = sum / Math.max(1, Math.min(f, context));
        sum += ff.flux[f];
        const v = ff.flux[f];
        if (v >= 0.7 * top && v > 3 * mean && v >= ff.flux[f - 1] && v >= (ff.flux[f + 1] ?? 0)) {
            accents.push({ time: ff.frameTime(f) - (FRAME / 2 - HOP / 2) / (ff.frameRate * HOP), strength: Math.min(1, v / top / 2) });
        }
    }
    for (let b = 1; b < bars.length; b++) {
        const jump = energy[b] - energy[b - 1];
        if (jump >= 0.35 && !silent[b]) accents.push({ time: bars[b].start, strength: Math.min(1, 0.5 + jump) });
    }
    // One accent per two bars at most, the stronger kept.
    const barLength = bars.length > 1 ? (bars.at(-1).start - bars[0].start) / (bars.length - 1) : 2;
    accents.sort((a, b) => b.strength - a.strength || a.time - b.time);
    const kept = [];
    for (const a of accents) if (kept.every((k) => Math.abs(k.time - a.time) >= 2 * barLength)) kept.push(a);
    return kept.map((a) => ({ time: Math.max(0, a.time), strength: Math.round(a.strength * 1000) / 1000 }));
}

/** Runs of quiet frames at least SILENCE_SECONDS long: [{start, end}] (s). */
function findSilences(ff) {
    const limit = SILENCE_RATIO * (percentile(ff.rms, 0.95) || 1);
    const out = [];
    let from = -1;
    for (let f = 0; f <= ff.frames; f++) {
        const quiet = f < ff.frames && ff.rms[f] < limit;
        if (quiet && from < 0) from = f;
        if (!quiet && from >= 0) {
            const start = from === 0 ? 0 : ff.frameTime(from) - HOP / 2 / (ff.frameRate * HOP);
            const end = f === ff.frames ? ff.duration : ff.frameTime(f) - HOP / 2 / (ff.frameRate * HOP);
            if (end - start >= SILENCE_SECONDS) out.push({ start, end });
            from = -1;
        }
    }
    return out;
}

const levelOf = (energy) => (energy < ENERGY_LEVELS[0] ? 0 : energy < ENERGY_LEVELS[1] ? 1 : 2);
const round3 = (x) => Math.round(x * 1000) / 1000;

/** The song's structure over the bars of its beat grid; see the module head. */
export function analyseStructure(samples, sampleRate, grid) {
    const ff = frameFeatures(samples, sampleRate);
    const starts = barStarts(grid || {});
    const silences = findSilences(ff);
    if (starts.length < 2 || ff.frames === 0) return { bars: [], sections: [], accents: [], silences, classes: 0 };
    const bf = barFeatures(ff, starts);
    const loud = scale01(bf.loud);
    const busy = scale01(bf.density);
    const energy = loud.map((l, i) => (bf.silent[i] ? 0 : 0.6 * l + 0.4 * busy[i]));
    const vectors = standardise(bf.vectors, bf.loud);
    const n = bf.bars.length;
    // Silent bars before the music and after it (a fade, the ring-out) are sections
    // of their own; the novelty looks only at the music between them.
    let lo = 0;
    while (lo < n - 1 && bf.silent[lo]) lo++;
    let hi = n;
    while (hi > lo + 1 && bf.silent[hi - 1]) hi--;
    const novelty = noveltyCurve(vectors);
    novelty.set(noveltyCurve(vectors.slice(lo, hi)).subarray(1), lo + 1);
    const inner = pickBoundaries(novelty.subarray(lo, hi)).map((b) => b + lo);
    const firstBars = [...new Set([0, ...inner, ...(hi < n ? [hi] : [])])];
    const spans = firstBars.map((b, i) => [b, firstBars[i + 1] ?? n]);
    // A section's own character: its bars without the first and last, which may blur into the neighbours.
    const means = spans.map(([a, b]) => (b - a > 2 ? meanOf(vectors, a + 1, b - 1) : meanOf(vectors, a, b)));
    const changes = firstBars.slice(1).map((b) => novelty[b]);
    // Two sections the boundary between them tells apart are not one class: the
    // tolerance stays below the smallest change taken as a boundary.
    const tolerance = changes.length > 0 ? Math.min(0.3 * percentile(changes, 0.5), 0.5 * Math.min(...changes)) : Infinity;
    const classes = classifySections(means, tolerance);
    const sections = spans.map(([a, b], i) => {
        let e = 0;
        for (let k = a; k < b; k++) e += energy[k];
        e /= b - a;
        return {
            startBar: a, endBar: b, start: bf.bars[a].start, end: bf.bars[b - 1].end,
            energy: round3(e), level: levelOf(e), cls: classes[i],
        };
    });
    return {
        bars: bf.bars.map((bar, i) => ({ ...bar, energy: round3(energy[i]) })),
        sections,
        accents: findAccents(ff, bf.bars, energy, bf.silent),
        silences,
        classes: Math.max(-1, ...classes) + 1,
    };
}

/**
 * Share of `truth` boundaries (s) with a found boundary within `tolerance` s
 * (each found one used once): 1 when there are none to find.
 */
export function boundaryHitRate(found, truth, tolerance) {
    if (truth.length === 0) return 1;
    const used = new Set();
    let hits = 0;
    for (const t of truth) {
        let best = -1;
        for (let i = 0; i < found.length; i++) {
            if (!used.has(i) && Math.abs(found[i] - t) <= tolerance && (best < 0 || Math.abs(found[i] - t) < Math.abs(found[best] - t))) best = i;
        }
        if (best >= 0) {
            used.add(best);
            hits++;
        }
    }
    return hits / truth.length;
}
