// The playback loop: once per display frame while the show plays, the
// playhead is set from the audio clock (nothing else advances it), the views
// follow, and the show stops by itself at its end.
//
//   T = (audio clock now − playback.startTime) × 1000 ms, the clock read at the
//       speakers (audibleClock), never below the playhead the run started from
//   setCurrentTime(T)            (limits it to the show; the views that follow the playhead hear it)
//   onFrame()                    (the views draw what the step changed, in this frame)
//   T ≥ project.duration  →  audioService.stopPlayback(), loop ends, onEnd()
//   playback.isPlaying false at a step (paused, stopped, another project) → loop ends, onEnd()
//
// Runs on the page's event thread, paced by `requestFrame` (display frames,
// with a timer where frames do not come); it only reads the audio clock.

import { showLength } from './time.js';

/**
 * The audio clock's time, in seconds, of the sound leaving the speakers at
 * `perfNowMs` (the page's monotonic clock): the output's last time stamp
 * carried forward to now. The context's own `currentTime` moves in steps of
 * one audio buffer (about 10 ms) and runs ahead of what is heard by the
 * output latency; this reading is smooth and matches the sound. It never
 * passes `currentTime` (so it stands still with a suspended output) and is
 * `currentTime` itself where the output gives no time stamp.
 */
export function audibleClock(ctx, perfNowMs) {
    const current = ctx.currentTime;
    if (ctx.state !== 'running' || typeof ctx.getOutputTimestamp !== 'function') return current;
    let stamp;
    try {
        stamp = ctx.getOutputTimestamp();
    } catch {
        return current;
    }
    if (!stamp || !(stamp.performanceTime > 0) || !Number.isFinite(stamp.contextTime)) return current;
    const heard = stamp.contextTime + (perfNowMs - stamp.performanceTime) / 1000;
    // A stamp on another time line than the page's clock (WebKitGTK gives
    // one) would hold the playhead still or far behind: only an output
    // latency that makes sense is taken.
    if (!(heard <= current && current - heard <= MAX_OUTPUT_LATENCY_S)) return current;
    return heard;
}

/** The most that the sound at the speakers may lag the context's clock. */
export const MAX_OUTPUT_LATENCY_S = 0.5;

/** Wait for a display frame before a timer runs the step instead. */
export const FRAME_FALLBACK_MS = 50;

/**
 * The next display frame, or, when none has come within `fallbackMs`, a
 * timer: a window whose frames do not run (hidden or minimised, or a web
 * view that gets no display refresh) still moves the playhead and still
 * stops the show at its end. Returns the handle for `cancelFrameOrTimeout`.
 */
export function requestFrameOrTimeout(cb, fallbackMs = FRAME_FALLBACK_MS) {
    const handle = { frame: null, timer: null, done: false };
    const run = (t) => {
        if (handle.done) return;
        handle.done = true;
        cancelFrameOrTimeout(handle);
        cb(t);
    };
    if (typeof requestAnimationFrame === 'function') handle.frame = requestAnimationFrame(run);
    handle.timer = setTimeout(() => run(performance.now()), fallbackMs);
    return handle;
}

export function cancelFrameOrTimeout(handle) {
    if (!handle) return;
    if (handle.frame !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(handle.frame);
    if (handle.timer !== null) clearTimeout(handle.timer);
    handle.frame = null;
    handle.timer = null;
}

let frameTime = null;

/**
 * Time stamp of the display frame whose playback step is running, or null
 * outside a step. Redraws asked for during a step can be counted per frame
 * by it rather than by when, inside the frame, they happen to run.
 */
export function currentFrameTime() {
    return frameTime;
}

export class PlaybackLoop {
    /**
     * @param {object} deps
     * @param {object} deps.stateManager   the store (playback, project)
     * @param {object} deps.audioService   `ctx` (its clock) and `stopPlayback()`
     * @param {(ms: number) => void} deps.setCurrentTime  moves the playhead (limits it to the show)
     * @param {() => void} [deps.onFrame]  after the playhead moved: the views draw it
     * @param {() => void} [deps.onEnd]    after the loop ended by itself: the show reached its
     *   end (playback is stopped first) or playback was stopped elsewhere
     * @param {(cb: FrameRequestCallback) => *} [deps.requestFrame]  default requestFrameOrTimeout
     * @param {(id: number) => void} [deps.cancelFrame]
     * @param {() => number} [deps.now]  time stamp for the first step (the page's monotonic clock)
     */
    constructor({
        stateManager, audioService, setCurrentTime, onFrame = () => {}, onEnd = () => {},
        requestFrame = (cb) => requestFrameOrTimeout(cb), cancelFrame = (handle) => cancelFrameOrTimeout(handle),
        now = () => performance.now(),
    }) {
        this.stateManager = stateManager;
        this.audioService = audioService;
        this.setCurrentTime = setCurrentTime;
        this.onFrame = onFrame;
        this.onEnd = onEnd;
        this.requestFrame = requestFrame;
        this.cancelFrame = cancelFrame;
        this.now = now;
        this.pending = null;
        this.running = false;
        this.floorMs = 0;
    }

    /** Starts the loop with a step at once; a loop already running is left as it is. */
    start() {
        if (this.running) return;
        this.running = true;
        // Sound started from the playhead is heard only after the output's
        // latency; until then the playhead waits where it was rather than
        // stepping back.
        this.floorMs = Number(this.stateManager.get('playback.currentTime')) || 0;
        this.#step(this.now());
    }

    /** Ends the loop without touching playback (pause and stop do that). */
    stop() {
        if (this.pending !== null) this.cancelFrame(this.pending);
        this.pending = null;
        this.running = false;
        this.floorMs = 0;
    }

    #step(timestamp) {
        this.pending = null;
        if (!this.running) return;
        if (this.stateManager.get('playback.isPlaying') !== true) {
            this.running = false;
            this.onEnd();
            return;
        }
        frameTime = timestamp;
        let goOn = true;
        try {
            goOn = this.#advance();
        } catch (err) {
            // A view that fails to follow must not stop the show.
            console.error('Playback frame failed:', err);
        } finally {
            frameTime = null;
        }
        if (!this.running) return;
        if (goOn) {
            this.pending = this.requestFrame((t) => this.#step(t));
        } else {
            this.running = false;
            this.onEnd();
        }
    }

    // One frame: returns false when the show reached its end.
    #advance() {
        const ctx = this.audioService.ctx;
        const origin = this.stateManager.get('playback.startTime');
        if (!ctx || typeof origin !== 'number' || !Number.isFinite(origin)) return true;
        const t = Math.max(this.floorMs, (audibleClock(ctx, this.now()) - origin) * 1000);
        this.setCurrentTime(t);
        this.onFrame(t);
        if (t < showLength(this.stateManager.get('project'))) return true;
        this.audioService.stopPlayback();
        return false;
    }
}
