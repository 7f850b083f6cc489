// Beat grids of the decoded audio: each buffer in the store's `assets` is
// analysed once (core/beatAnalysis.js) in a worker, and the result is kept
// beside the buffer, outside the state tree, so undo and redo never drop or
// bring back an analysis. When the analysis of a buffer finishes, the page
// hears APP_EVENTS.BEATS_CHANGED with its buffer id.
//
// The structure of a buffer's music (sections, energy, accents, silences:
// core/musicStructure.js) is worked out on request, in the same worker, over
// the buffer's beat grid as it stands; it is kept per grid, so a corrected
// grid gets a structure of its own. The worker keeps the samples of the songs
// it analysed last, so asking for a structure copies no audio again; right
// after the worker found a grid it works out the structure too.
//
// A worker with nothing left to do is ended after IDLE_WORKER_MS: what an
// analysis leaves in its heap (the samples and its working memory) weighs
// about as much as the decoded song, and only a corrected grid would use the
// samples again (they are then sent anew to a new worker).
//
// Without workers (or when one cannot start) the analysis runs on the page's
// thread after the current task; it then blocks the page while it runs.

import { analyseBeats } from '../core/beatAnalysis.js';
import { analyseStructure } from '../core/musicStructure.js';
import { beatPointsOf, beatSourcesOf } from '../core/beatGrid.js';
import { APP_EVENTS, sendAppEvent } from '../core/events.js';

/** Shortest audio worth analysing, seconds. */
export const MIN_ANALYSIS_SECONDS = 4;
/** How long a worker with nothing to do is kept, ms. */
export const IDLE_WORKER_MS = 2000;

export class BeatService {
    /**
     * @param {object} deps  {stateManager, win, createWorker (() => Worker, or null to analyse in the page),
     *   setTimer / clearTimer (for ending an idle worker)}
     */
    constructor({
        stateManager, win = typeof window !== 'undefined' ? window : null, createWorker = defaultWorker,
        setTimer = (fn, ms) => setTimeout(fn, ms), clearTimer = (t) => clearTimeout(t),
    }) {
        this.stateManager = stateManager;
        this.win = win;
        this.createWorker = createWorker;
        this.setTimer = setTimer;
        this.clearTimer = clearTimer;
        this.idleTimer = null;
        this.results = new WeakMap(); // buffer → result or {error}
        this.pending = new WeakSet();
        this.worker = null;
        this.nextId = 1;
        this.waiting = new Map(); // message id → resolve
        this.presets = new Map(); // buffer id → grid read from a project file, used instead of analysing
        this.version = 0; // counts the grids found or corrected, for the memo below
        this.memo = { tracks: null, assets: null, version: -1, sources: [], points: null };
        this.structures = new WeakMap(); // grid → promise of its music's structure
        this.keys = new WeakMap(); // buffer → the worker's name for its samples
    }

    /** The first clip whose beats the timeline follows ({clip, trackId, grid}), or null (core/beatGrid.js). */
    source(project = this.stateManager.get('project')) {
        return this.#memo(project).sources[0] ?? null;
    }

    /** Every clip whose beats the timeline follows, each over its own span (core/beatGrid.js). */
    sources(project = this.stateManager.get('project')) {
        return this.#memo(project).sources;
    }

    /** The beat grid for snapping and drawing: {beats, bars, downbeats} in ms (empty lists while unknown). */
    points(project = this.stateManager.get('project')) {
        return this.#memo(project).points;
    }

    // Worked out again only when the tracks or a grid changed: snapping asks on every pointer move.
    #memo(project) {
        const tracks = project?.tracks ?? null;
        const assets = this.stateManager.get('assets');
        if (this.memo.tracks !== tracks || this.memo.assets !== assets || this.memo.version !== this.version) {
            const sources = beatSourcesOf(project, (bufferId) => this.get(bufferId));
            this.memo = { tracks, assets, version: this.version, sources, points: beatPointsOf(sources) };
        }
        return this.memo;
    }

    /** A buffer's grid as saved in a project file, or null. */
    export(bufferId) {
        const grid = this.get(bufferId);
        if (!grid || !Array.isArray(grid.beats)) return null;
        const round = (x) => Math.round(x * 10000) / 10000;
        return {
            bpm: grid.bpm,
            beats: grid.beats.map(round),
            downbeats: (grid.downbeats || []).map(round),
            firstBeat: round(grid.firstBeat ?? grid.beats[0] ?? 0),
            confidence: grid.confidence,
            ...(grid.corrected ? { corrected: true } : {}),
        };
    }

    /** Takes a grid read from a project file for a buffer about to be loaded; a malformed one is ignored. */
    import(bufferId, grid) {
        const clean = sanitizeGrid(grid);
        if (clean) this.presets.set(bufferId, clean);
        return clean !== null;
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
        if (this.presets.has(bufferId)) {
            result = this.presets.get(bufferId);
            this.presets.delete(bufferId);
        } else if (buffer.duration < MIN_ANALYSIS_SECONDS) {
            result = { error: 'Audio too short for a beat grid' };
        } else {
            try {
                result = await this.#run({ samples: await copyChannel(buffer), sampleRate: buffer.sampleRate, key: this.#key(buffer) });
            } catch (error) {
                result = { error: `Beat analysis failed: ${error && error.message ? error.message : error}` };
            }
        }
        this.pending.delete(buffer);
        this.results.set(buffer, result);
        this.version++;
        sendAppEvent(this.win, APP_EVENTS.BEATS_CHANGED, { bufferId });
        // The worker still holds the song: its structure follows at once, ready when a show is drafted.
        if (this.worker && Array.isArray(result?.beats)) this.structure(bufferId).catch(() => {});
        return result;
    }

    /**
     * Corrects a buffer's beat grid by hand: a regular grid at `bpm` from
     * `firstBeat` (seconds; moved back by whole beats to the start of the
     * audio), every fourth beat a downbeat. Either field may be left out and
     * keeps its value. Returns the new grid, or null for an unknown buffer.
     */
    correct(bufferId, { bpm, firstBeat } = {}) {
        const buffer = (this.stateManager.get('assets') || {})[bufferId];
        if (!buffer || typeof buffer !== 'object') return null;
        const old = this.results.get(buffer);
        const tempo = Number.isFinite(bpm) && bpm > 0 ? bpm : old?.bpm;
        if (!(tempo > 0)) return null;
        const period = 60 / tempo;
        let first = Number.isFinite(firstBeat) ? firstBeat : old?.firstBeat ?? 0;
        first = ((first % period) + period) % period;
        // The downbeat phase stays where the old grid had it, near the new first beat.
        const oldDown = old?.downbeats?.[0];
        const phase = Number.isFinite(oldDown) ? Math.round((oldDown - first) / period) : 0;
        const beats = [];
        const downbeats = [];
        for (let i = 0, t = first; t <= buffer.duration; i++, t = first + i * period) {
            beats.push(t);
            if ((((i - phase) % 4) + 4) % 4 === 0) downbeats.push(t);
        }
        const result = { bpm: tempo, beats, downbeats, firstBeat: first, confidence: 1, corrected: true };
        this.results.set(buffer, result);
        this.version++;
        sendAppEvent(this.win, APP_EVENTS.BEATS_CHANGED, { bufferId });
        return result;
    }

    /**
     * One tap of the tempo at `now` (ms). Taps more than 2 s apart start
     * again; from the fourth tap on the grid takes the tapped tempo.
     * Returns the tapped BPM, or null while there are too few taps.
     */
    tap(bufferId, now = Date.now()) {
        const taps = this.taps && this.taps.bufferId === bufferId && now - this.taps.times.at(-1) <= 2000
            ? this.taps
            : { bufferId, times: [] };
        taps.times.push(now);
        if (taps.times.length > 16) taps.times.shift();
        this.taps = taps;
        if (taps.times.length < 4) return null;
        const bpm = (60000 * (taps.times.length - 1)) / (taps.times.at(-1) - taps.times[0]);
        this.correct(bufferId, { bpm: Math.round(bpm * 10) / 10 });
        return bpm;
    }

    /**
     * The structure of a buffer's music over its current beat grid (seconds
     * within the audio): a promise, kept per grid. Rejects when the buffer has
     * no grid yet or the analysis fails.
     */
    structure(bufferId) {
        const buffer = (this.stateManager.get('assets') || {})[bufferId];
        const grid = this.get(bufferId);
        if (!buffer || typeof buffer.getChannelData !== 'function' || !Array.isArray(grid?.beats)) {
            return Promise.reject(new Error('The music has no beat grid yet'));
        }
        if (!this.structures.has(grid)) {
            const bars = { beats: grid.beats, downbeats: grid.downbeats || [] };
            const key = this.#key(buffer);
            // The worker's own copy when it still has one; otherwise a new copy goes along.
            const promise = this.#run({ sampleRate: buffer.sampleRate, key, grid: bars }).catch(async (error) => {
                if (error.message !== NO_SAMPLES) throw error;
                return this.#run({ samples: await copyChannel(buffer), sampleRate: buffer.sampleRate, key, grid: bars });
            });
            // A failure is not kept: the next request tries again.
            promise.catch(() => this.structures.delete(grid));
            this.structures.set(grid, promise);
        }
        return this.structures.get(grid);
    }

    #key(buffer) {
        if (!this.keys.has(buffer)) this.keys.set(buffer, this.nextKey = (this.nextKey ?? 0) + 1);
        return this.keys.get(buffer);
    }

    // The beat grid of the samples, or with `grid` given the structure over it;
    // without samples the worker uses those it keeps under `key`.
    #run({ samples = null, sampleRate, key, grid = null }) {
        if (this.idleTimer !== null) this.clearTimer(this.idleTimer);
        this.idleTimer = null;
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
            if (!samples) return Promise.reject(new Error(NO_SAMPLES));
            return new Promise((resolve) => setTimeout(resolve, 0))
                .then(() => (grid ? analyseStructure(samples, sampleRate, grid) : analyseBeats(samples, sampleRate)));
        }
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            this.waiting.set(id, { resolve, reject });
            const message = { id, key, sampleRate, ...(samples ? { samples } : {}), ...(grid ? { kind: 'structure', grid } : {}) };
            this.worker.postMessage(message, samples ? [samples.buffer] : []);
        });
    }

    #answer({ id, result, error }) {
        const waiter = this.waiting.get(id);
        if (!waiter) return;
        this.waiting.delete(id);
        if (error) waiter.reject(new Error(error));
        else waiter.resolve(result);
        if (this.waiting.size === 0 && this.worker && this.idleTimer === null) {
            this.idleTimer = this.setTimer(() => this.#endIdleWorker(), IDLE_WORKER_MS);
            this.idleTimer?.unref?.(); // node: an idle worker's timer keeps no test alive
        }
    }

    #endIdleWorker() {
        this.idleTimer = null;
        if (this.waiting.size > 0 || !this.worker) return;
        this.worker.terminate?.();
        this.worker = null;
    }

    #failAll(message) {
        for (const waiter of this.waiting.values()) waiter.reject(new Error(message));
        this.waiting.clear();
        this.worker = null;
        this.createWorker = null;
    }
}

const MAX_SAVED_BEATS = 100000;
/** The worker's answer when it keeps no samples under the key asked for (workers/beatWorker.js). */
const NO_SAMPLES = 'no samples kept';

// A grid from a file: numbers where numbers belong, times ascending and not
// negative, within sizes a song can have; anything else is not a grid.
function sanitizeGrid(grid) {
    if (!grid || typeof grid !== 'object') return null;
    const times = (list) => (Array.isArray(list) && list.length <= MAX_SAVED_BEATS
        && list.every((t, i) => Number.isFinite(t) && t >= 0 && (i === 0 || t >= list[i - 1])) ? [...list] : null);
    const beats = times(grid.beats);
    const downbeats = times(grid.downbeats ?? []);
    const bpm = Number(grid.bpm);
    if (!beats || beats.length < 2 || !downbeats || !(bpm >= 20 && bpm <= 400)) return null;
    const confidence = Number.isFinite(grid.confidence) ? Math.min(1, Math.max(0, grid.confidence)) : 0;
    const firstBeat = Number.isFinite(grid.firstBeat) && grid.firstBeat >= 0 ? grid.firstBeat : beats[0];
    return { bpm, beats, downbeats, firstBeat, confidence, ...(grid.corrected === true ? { corrected: true } : {}) };
}

/** Samples per copying task: a few milliseconds of work each. */
const COPY_CHUNK = 1 << 20;

// The first channel copied in pieces, one task each, so that copying a long
// song never holds the page's thread for long; the copy goes to the worker.
async function copyChannel(buffer) {
    const data = buffer.getChannelData(0);
    const out = new Float32Array(data.length);
    for (let at = 0; at < data.length; at += COPY_CHUNK) {
        out.set(data.subarray(at, Math.min(data.length, at + COPY_CHUNK)), at);
        if (at + COPY_CHUNK < data.length) await new Promise((resolve) => setTimeout(resolve, 0));
    }
    return out;
}

function defaultWorker() {
    return new Worker(new URL('../workers/beatWorker.js', import.meta.url), { type: 'module' });
}
