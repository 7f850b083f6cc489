// Runs the beat analysis off the page's thread. Message in: {id, key, samples
// (Float32Array, transferred), sampleRate}; out: {id, result} or {id, error}.
// For the music's structure over a beat grid: {id, kind: 'structure', key,
// grid: {beats, downbeats}, sampleRate} with or without samples: without, the
// samples kept under `key` from an earlier message are used, or the answer is
// the error 'no samples kept'. The samples of the last two songs are kept.

import { analyseBeats } from '../core/beatAnalysis.js';
import { analyseStructure } from '../core/musicStructure.js';

const KEPT_SONGS = 2;
const kept = new Map(); // key → samples

self.onmessage = (e) => {
    const { id, key, kind, samples, sampleRate, grid } = e.data || {};
    try {
        if (samples && key !== undefined) {
            kept.delete(key);
            kept.set(key, samples);
            while (kept.size > KEPT_SONGS) kept.delete(kept.keys().next().value);
        }
        const audio = samples ?? kept.get(key);
        if (!audio) throw new Error('no samples kept');
        const result = kind === 'structure' ? analyseStructure(audio, sampleRate, grid) : analyseBeats(audio, sampleRate);
        self.postMessage({ id, result });
    } catch (error) {
        self.postMessage({ id, error: error && error.message ? error.message : String(error) });
    }
};
