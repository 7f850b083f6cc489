// Runs the beat analysis off the page's thread. Message in: {id, samples
// (Float32Array, transferred), sampleRate}; out: {id, result} or {id, error}.

import { analyseBeats } from '../core/beatAnalysis.js';

self.onmessage = (e) => {
    const { id, samples, sampleRate } = e.data || {};
    try {
        self.postMessage({ id, result: analyseBeats(samples, sampleRate) });
    } catch (error) {
        self.postMessage({ id, error: error && error.message ? error.message : String(error) });
    }
};
