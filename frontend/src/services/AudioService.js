// The page's only owner of sound: the audio context and master gain, decoding of
// audio files (kept as decoded buffers and by their source, shared by every
// state snapshot), and scheduling of the show's audio clips against the audio
// clock.
//
// An audio file's source (state.audioLibrary[bufferId]) is what saving and the
// recovery journal hand on: a data URL holding the file, or the address at
// which the desktop back end holds a file it opened (fetched once to decode,
// handed back by address when saved). Sources given up (a new or another
// project) go to `releaseSource`, so that the back end lets go of them too.

import { messageOf } from '../core/ErrorHandler.js';
import { dataUrlToBytes } from '../core/dataUrl.js';

const RESUME_TIMEOUT_MS = 5000;
const READ_TIMEOUT_MS = 30000;
const DECODE_TIMEOUT_MS = 60000;
const KEEP_TIMEOUT_MS = 30000;

const QUIET = { skipHistory: true, skipNotify: true };

/**
 * Settles with the operation's outcome if it settles within `timeoutMs`;
 * otherwise fails with `${errorMessage} (after ${timeoutMs}ms)`. The operation
 * is not cancelled; a late outcome is ignored.
 */
export function withTimeout(operation, timeoutMs, errorMessage = 'Operation timed out') {
    let timer;
    const timeout = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${errorMessage} (after ${timeoutMs}ms)`)), timeoutMs);
    });
    return Promise.race([Promise.resolve(operation), timeout]).finally(() => clearTimeout(timer));
}

/**
 * Runs `fn` up to maxRetries + 1 times, waiting min(base * 2^k + jitter, max)
 * between attempts. Errors that `shouldRetry` rejects, and the last one, pass on.
 */
export async function withRetry(fn, options = {}) {
    const { maxRetries = 3, baseDelayMs = 100, maxDelayMs = 2000, shouldRetry = () => true } = options;
    for (let attempt = 0; ; attempt++) {
        try {
            return await fn(attempt);
        } catch (err) {
            if (attempt >= maxRetries || !shouldRetry(err)) throw err;
            const delay = Math.min(baseDelayMs * 2 ** attempt + Math.random() * 100, maxDelayMs);
            console.warn('Retry attempt', attempt + 1, '/', maxRetries, 'after', `${Math.round(delay)}ms:`, err?.message);
            await new Promise((resolve) => setTimeout(resolve, delay));
        }
    }
}

const clamp01 = (v) => {
    const n = Number(v);
    if (Number.isNaN(n)) return 1;
    return Math.min(1, Math.max(0, n));
};

// A format error is final; timeouts and other transient failures are retried.
// Besides the two texts, the platform's EncodingError (what a decoder raises for
// data it cannot read, whatever its wording) counts as a format error.
function isTransientDecodeError(err) {
    const msg = messageOf(err);
    if (msg.includes('Unable to decode') || msg.includes('invalid')) return false;
    return !(err && err.name === 'EncodingError');
}

function bytesToBase64(bytes) {
    let binary = '';
    const chunk = 0x8000;
    for (let i = 0; i < bytes.length; i += chunk) {
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
    }
    return btoa(binary);
}

// Encoded bytes as a base64 data URL carrying the MIME type.
function blobToDataURL(blob) {
    if (typeof FileReader === 'undefined') {
        return blob.arrayBuffer().then((buf) =>
            `data:${blob.type || 'application/octet-stream'};base64,${bytesToBase64(new Uint8Array(buf))}`);
    }
    return new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.onerror = () => reject(new Error('Failed to read blob'));
        reader.onabort = () => reject(new Error('Blob read was aborted'));
        reader.readAsDataURL(blob);
    });
}

/**
 * The show's audio clips as heard from `playheadSec` on: for each clip with a
 * decoded buffer that has not ended by then, {clipId, buffer, volume (0..1),
 * delay (s until it starts), offset (s into the buffer), length (s to play)}.
 * Playback and the video export's mix both schedule sources from it, so the
 * export sounds as the studio plays.
 */
export function audioClipPlan(project, assets, playheadSec) {
    const out = [];
    const buffers = assets || {};
    for (const track of project?.tracks || []) {
        if (track.type !== 'audio') continue;
        for (const clip of track.clips || []) {
            if (!clip.bufferId || !buffers[clip.bufferId]) continue;
            const start = clip.startTime / 1000;
            const length = clip.duration / 1000;
            if (start + length <= playheadSec) continue;
            const volume = clamp01(clip.props?.volume ?? 1.0);
            const buffer = buffers[clip.bufferId];
            if (playheadSec < start) out.push({ clipId: clip.id, buffer, volume, delay: start - playheadSec, offset: 0, length });
            else out.push({ clipId: clip.id, buffer, volume, delay: 0, offset: playheadSec - start, length: length - (playheadSec - start) });
        }
    }
    return out;
}

export class AudioService {
    /**
     * @param {import('../core/StateManager.js').StateManager} stateManager
     * @param {{createContext?: () => AudioContext, fetch?: (url: string) => Promise<Response>,
     *   releaseSource?: (url: string) => unknown, keepFile?: (file: Blob) => Promise<string>}} [options]
     *   how the audio context is made, how a source that is not a data URL is read, who is told
     *   when one is given up, and what a loaded file's source becomes (its data URL by default;
     *   the desktop keeps the bytes in the back end and answers their address)
     */
    constructor(stateManager, options = {}) {
        this.stateManager = stateManager;
        this.ctx = null;
        this.masterGain = null;
        this.activeSources = [];
        this._createContext = options.createContext
            || (() => new (globalThis.AudioContext || globalThis.webkitAudioContext)());
        this._fetch = options.fetch || ((url, init) => globalThis.fetch(url, init));
        this._releaseSource = options.releaseSource || (() => {});
        this._keepFile = options.keepFile || blobToDataURL;
    }

    init() {
        if (this.ctx) return;
        let ctx;
        let gain;
        try {
            ctx = this._createContext();
            gain = ctx.createGain();
            gain.connect(ctx.destination);
        } catch (err) {
            console.error('Audio init failed:', err);
            throw new Error(`Failed to initialize audio: ${messageOf(err)}`);
        }
        const stored = this.stateManager.get('audio.masterVolume');
        gain.gain.value = typeof stored === 'number' ? stored : 1.0;
        this.ctx = ctx;
        this.masterGain = gain;
        this.stateManager.update((s) => {
            s.audio = s.audio || {};
            s.audio.ctx = ctx;
            s.audio.masterGain = gain;
        }, QUIET);
    }

    async ensureInit({ resume = true } = {}) {
        this.init();
        if (resume && this.ctx.state === 'suspended') {
            try {
                await withTimeout(this.ctx.resume(), RESUME_TIMEOUT_MS, 'Audio context resume timed out');
            } catch (err) {
                console.warn('Audio context resume failed (will remain suspended):', err);
            }
        }
    }

    /**
     * Decodes with retries. `bytesFor(attempt)` gives (or promises) the bytes of
     * each attempt as an ArrayBuffer the decoder may take over, so a song is not
     * copied only to keep it for a retry that seldom comes.
     */
    _decode(bytesFor, timeoutMessage) {
        return withRetry(
            (attempt) => withTimeout(Promise.resolve(bytesFor(attempt)).then((bytes) => this.ctx.decodeAudioData(bytes)),
                DECODE_TIMEOUT_MS, timeoutMessage),
            { maxRetries: 2, baseDelayMs: 200, maxDelayMs: 2000, shouldRetry: isTransientDecodeError },
        );
    }

    // Keeps a file's source, with its decoded buffer when there is one; the
    // source it replaces is let go.
    _store(bufferId, buffer, source) {
        const before = this.getAudioSource(bufferId);
        this.stateManager.update((s) => {
            if (buffer) s.assets = { ...(s.assets || {}), [bufferId]: buffer };
            s.audioLibrary = { ...(s.audioLibrary || {}), [bufferId]: source };
        }, { skipHistory: true });
        if (before !== undefined && before !== source) this.release([before]);
    }

    /**
     * Tells the back end that these sources are no longer used here (data URLs
     * need no telling). A failure only leaves the bytes held until the program ends.
     */
    release(sources) {
        for (const source of sources) {
            if (typeof source !== 'string' || source.startsWith('data:')) continue;
            try {
                Promise.resolve(this._releaseSource(source)).catch(() => {});
            } catch {
                // As above.
            }
        }
    }

    async _sourceBytes(url) {
        // Data URLs are decoded here rather than fetched: the web view's loader
        // refuses those of songs past a few tens of megabytes.
        if (url.startsWith('data:')) return dataUrlToBytes(url);
        // Read once into the decoder: nothing is to keep a copy of it.
        const response = await this._fetch(url, { cache: 'no-store' });
        if (!response.ok) throw new Error(`the audio could not be read (${response.status})`);
        return new Uint8Array(await response.arrayBuffer());
    }

    async loadAudioFile(file, bufferId) {
        await this.ensureInit({ resume: false });
        try {
            const bytes = await withTimeout(file.arrayBuffer(), READ_TIMEOUT_MS, `Reading file "${file.name}" timed out`);
            // The file is kept (as its source) before decoding starts, and decoding
            // works on its own copy of the bytes (a decoder may take over the buffer
            // it is given), so the two run side by side; a failure to keep it still
            // comes first.
            const blob = typeof Blob !== 'undefined' && file instanceof Blob ? file : new Blob([bytes], { type: file.type || '' });
            const keptDone = withTimeout(this._keepFile(blob), KEEP_TIMEOUT_MS, 'Keeping the audio file timed out');
            const decoded = this._decode(() => bytes.slice(0), `Decoding audio "${file.name}" timed out`);
            decoded.catch(() => {}); // observed below, after the keeping
            const source = await keptDone;
            let buffer;
            try {
                buffer = await decoded;
            } catch (err) {
                this.release([source]);
                throw err;
            }
            this._store(bufferId, buffer, source);
            return buffer;
        } catch (err) {
            console.error('Audio decode failed:', err);
            throw new Error(`Failed to load audio: ${messageOf(err)}`);
        }
    }

    /** Decodes the audio file at `url` (a source, see the module head) and keeps it as `bufferId`. */
    async loadAudioFromUrl(bufferId, url) {
        await this.ensureInit({ resume: false });
        try {
            if (typeof url !== 'string' || url === '') throw new Error('no audio source');
            const read = () => withTimeout(this._sourceBytes(url), READ_TIMEOUT_MS, 'Reading audio data timed out')
                .then((bytes) => bytes.buffer);
            // The first attempt decodes the bytes as read; a retry reads them again.
            let first = await read();
            const buffer = await this._decode((attempt) => {
                const bytes = attempt === 0 ? first : read();
                first = null;
                return bytes;
            }, 'Decoding audio timed out');
            this._store(bufferId, buffer, url);
            return buffer;
        } catch (err) {
            console.error('Audio decode from its source failed:', err);
            throw new Error(`Failed to load audio from data: ${messageOf(err)}`);
        }
    }

    /**
     * Keeps the source of an audio file that could not be decoded here, without
     * a buffer: it is not heard, but saving carries it on instead of dropping
     * the user's music from the file.
     */
    keepSource(bufferId, source) {
        if (typeof source === 'string' && source !== '') this._store(bufferId, null, source);
    }

    getAudioSource(bufferId) {
        return this.stateManager.get('audioLibrary')?.[bufferId];
    }

    getBuffer(bufferId) {
        return this.stateManager.get('assets')?.[bufferId];
    }

    removeBuffer(bufferId) {
        const source = this.getAudioSource(bufferId);
        this.stateManager.update((s) => {
            if (s.assets) delete s.assets[bufferId];
            if (s.audioLibrary) delete s.audioLibrary[bufferId];
        }, { skipHistory: true });
        this.release([source]);
    }

    clearAll() {
        this.stopAll();
        const sources = Object.values(this.stateManager.get('audioLibrary') || {});
        this.stateManager.update((s) => {
            s.assets = {};
            s.audioLibrary = {};
        }, { skipHistory: true });
        this.release(sources);
    }

    async startPlayback() {
        await this.ensureInit({ resume: true });
        this.stopAll();

        const ctx = this.ctx;
        const state = this.stateManager.state;
        const playhead = (state.playback?.currentTime || 0) / 1000;
        const now = ctx.currentTime;
        const origin = now - playhead;
        this.stateManager.update((s) => {
            s.playback = { ...(s.playback || {}), isPlaying: true };
        }, QUIET);

        for (const part of audioClipPlan(state.project, state.assets, playhead)) {
            try {
                const source = ctx.createBufferSource();
                source.buffer = part.buffer;
                const gain = ctx.createGain();
                gain.gain.value = part.volume;
                source.connect(gain);
                gain.connect(this.masterGain);
                const entry = { clipId: part.clipId, source, gain };
                source.onended = () => {
                    const i = this.activeSources.indexOf(entry);
                    if (i >= 0) this.activeSources.splice(i, 1);
                };
                source.start(now + part.delay, part.offset, part.length);
                this.activeSources.push(entry);
            } catch (err) {
                console.error('Failed to start audio source:', err);
            }
        }

        this.stateManager.update((s) => {
            s.playback = { ...(s.playback || {}), startTime: origin };
        }, QUIET);
    }

    stopAll() {
        for (const { source } of this.activeSources) {
            try {
                source.onended = null;
                source.stop();
            } catch {
                // Already stopped.
            }
        }
        this.activeSources = [];
        this.stateManager.update((s) => {
            s.activeAudioSources = [];
        }, QUIET);
    }

    stopPlayback() {
        this.stopAll();
        this.stateManager.update((s) => {
            s.playback = { ...(s.playback || {}), isPlaying: false };
        }, QUIET);
    }

    setClipVolume(clipId, volume) {
        if (!clipId || !this.ctx) return;
        const v = clamp01(volume);
        for (const entry of this.activeSources) {
            if (entry.clipId !== clipId) continue;
            try {
                entry.gain.gain.setValueAtTime(v, this.ctx.currentTime);
            } catch {
                // A source that has gone keeps no gain worth setting.
            }
        }
    }

    setVolume(volume) {
        const v = clamp01(volume);
        if (this.masterGain) this.masterGain.gain.value = v;
        this.stateManager.update((s) => {
            s.audio = { ...(s.audio || {}), masterVolume: v };
        }, QUIET);
    }

    getVolume() {
        const v = this.stateManager.get('audio.masterVolume');
        return typeof v === 'number' ? v : 1.0;
    }

    isPlaying() {
        return this.stateManager.get('playback.isPlaying') === true;
    }
}

export default AudioService;
