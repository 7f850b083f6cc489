// Redraws once per display frame. Views register what they draw with
// `watch(store, paths, draw)`: a change of any of those store paths asks for
// `draw` at the next frame, and however many changes arrive in one frame,
// each draw runs once, in the order first asked. `flushNow()` runs what is
// waiting at once, for the few callers that need the elements now (a drop
// that selects the new clip's box, keyboard focus on a clip far off screen).
//
// The frame source is handed in (`requestFrame`), so node tests run frames by
// hand; without one, draws run at the end of the current task.

export class FrameScheduler {
    #pending = new Set();
    #asked = false;
    #requestFrame;

    /** @param {{requestFrame?: function(function): void}} [deps] */
    constructor({ requestFrame = defaultFrame() } = {}) {
        this.#requestFrame = requestFrame;
    }

    /** Asks for `draw` at the next frame (once, however often asked). */
    schedule(draw) {
        this.#pending.add(draw);
        if (this.#asked) return;
        this.#asked = true;
        this.#requestFrame(() => {
            this.#asked = false;
            this.flushNow();
        });
    }

    /** Whether a draw is waiting for the next frame. */
    get pending() {
        return this.#pending.size > 0;
    }

    /** Runs every waiting draw now; a draw that fails is reported and the others still run. */
    flushNow() {
        // A draw may ask for another (a view that reveals a clip): it runs in this flush too.
        for (let rounds = 0; this.#pending.size > 0 && rounds < 8; rounds++) {
            const draws = [...this.#pending];
            this.#pending.clear();
            for (const draw of draws) {
                try {
                    draw();
                } catch (error) {
                    console.error('Error while drawing:', error);
                }
            }
        }
    }

    /**
     * Draws `draw` at the next frame whenever one of `paths` changes in the
     * store. Returns the function that stops watching.
     */
    watch(store, paths, draw) {
        const ask = () => this.schedule(draw);
        const stops = paths.map((path) => store.subscribeTo(path, ask));
        return () => stops.forEach((stop) => stop());
    }
}

function defaultFrame() {
    if (typeof requestAnimationFrame === 'function') return (fn) => requestAnimationFrame(fn);
    return (fn) => queueMicrotask(fn);
}
