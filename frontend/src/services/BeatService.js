// Beat grids of the decoded audio: each buffer in the store's `assets` is
// analysed once (core/beatAnalysis.js) in a worker, and the result is kept
// beside the buffer, outside the state tree, so undo and redo never drop or
// bring back an analysis. When the analysis of a buffer finishes, the page
// hears APP_EVENTS.BEATS_CHANGED with its buffer id.
//
// Without workers (or when one cannot start) the analysis runs on the page's
// thread after the current task; it then blocks the page while it runs.

import { analyseBeats } from '../core/beatAnalysis.js';
import { APP_EVENTS, sendAppEvent } from '../core/events.js';

/** Shortest audio worth analysing, seconds. */
export const MIN_ANALYSIS_SECONDS = 4;

export class BeatService {
    /**
     * @param {object} deps  {stateManager, win, createWorker (() => Worker, or null to analyse in the page)}
     */
    constructor({ stateManager, win = typeof window !== 'undefined' ? window : null, createWorker = defaultWorker }) {
        this.stateManager = stateManager;
        this.win = win;
        this.createWorker = createWorker;
        this.results = new WeakMap(); // buffer → result or {error}
        this.pending = new WeakSet();
        this.worker = null;
        this.nextId = 1;
        this.waiting = new Map(); // message id → resolve
    }

    /** Starts analysing every decoded buffer of the store not analysed yet; later ones as they arrive. */
    watch() {
        const scan = () => {
            const assets = this.stateManager.get('assets') || {};
            for (const [bufferId, buffer] of Object.entries(assets)) this.analyse(bufferId, buffer);
        };
        scan();
        return this.stateManager.subscribeTo('assets', scan);
    }

    /** The beat grid of a buffer id: {bpm, beats, downbeats, confidence} (seconds), {error}, or null while unknown. */
    get(bufferId) {
        const buffer = (this.stateManager.get('assets') || {})[bufferId];
        return buffer && typeof buffer === 'object' ? this.results.get(buffer) || null : null;
    }

    /** Analyses one buffer unless it is known or under way; resolves to its result. */
    async analyse(bufferId, buffer) {
        if (!buffer || typeof buffer.getChannelData !== 'function') return null;
        if (this.results.has(buffer)) return this.results.get(buffer);
        if (this.pending.has(buffer)) return null;
        this.pending.add(buffer);
        let result;
        if (buffer.duration < MIN_ANALYSIS_SECONDS) {
            result = { error: 'Audio too short for a beat grid' };
        } else {
            try {
                result = await this.#run(buffer.getChannelData(0).slice(), buffer.sampleRate);
            } catch (error) {
                result = { error: `Beat analysis failed: ${error && error.message ? error.message : error}` };
            }
        }
        this.pending.delete(buffer);
        this.results.set(buffer, result);
        sendAppEvent(this.win, APP_EVENTS.BEATS_CHANGED, { bufferId });
        return result;
    }

    #run(samples, sampleRate) {
        if (!this.worker && this.createWorker) {
            try {
                this.worker = this.createWorker();
                this.worker.onmessage = (e) => this.#answer(e.data);
                this.worker.onerror = (e) => this.#failAll(e.message || 'worker failed');
            } catch {
                this.createWorker = null;
                this.worker = null;
            }
        }
        if (!this.worker) {
            return new Promise((resolve) => setTimeout(resolve, 0)).then(() => analyseBeats(samples, sampleRate));
        }
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            this.waiting.set(id, { resolve, reject });
            this.worker.postMessage({ id, samples, sampleRate }, [samples.buffer]);
        });
    }

    #answer({ id, result, error }) {
        const waiter = this.waiting.get(id);
        if (!waiter) return;
        this.waiting.delete(id);
        if (error) waiter.reject(new Error(error));
        else waiter.resolve(result);
    }

    #failAll(message) {
        for (const waiter of this.waiting.values()) waiter.reject(new Error(message));
        this.waiting.clear();
        this.worker = null;
        this.createWorker = null;
    }
}

function defaultWorker() {
    return new Worker(new URL('../workers/beatWorker.js', import.meta.url), { type: 'module' });
}
