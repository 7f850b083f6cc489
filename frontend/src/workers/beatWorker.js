// Runs the beat analysis off the page's thread. Message in: {id, samples
// (Float32Array, transferred), sampleRate}, and for the music's structure over
// a beat grid also {kind: 'structure', grid: {beats, downbeats}}; out: {id,
// result} or {id, error}.

import { analyseBeats } from '../core/beatAnalysis.js';
import { analyseStructure } from '../core/musicStructure.js';

self.onmessage = (e) => {
    const { id, kind, samples, sampleRate, grid } = e.data || {};
    try {
        const result = kind === 'structure' ? analyseStructure(samples, sampleRate, grid) : analyseBeats(samples, sampleRate);
        self.postMessage({ id, result });
    } catch (error) {
        self.postMessage({ id, error: error && error.message ? error.message : String(error) });
    }
};
