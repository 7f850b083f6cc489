// An audible click on each beat of the music while the show plays (a
// higher one on downbeats), switched on and off by the user.
//
// The clicks are scheduled on the audio engine's own clock: playback puts
// timeline 0 at `playback.startTime` in audio-context seconds, so the beat
// at t ms sounds at startTime + t / 1000, sample-accurate. A short timer
// looks ahead a little and schedules the clicks that fall in that window;
// pausing, stopping or a new start drops the clicks not yet played.

/** How far ahead clicks are scheduled, seconds; how often the timer looks, ms. */
export const LOOKAHEAD_S = 0.2;
export const TICK_MS = 25;

export class Metronome {
    /**
     * @param {object} deps
     * @param {object} deps.audioService  the audio engine ({ctx, masterGain})
     * @param {object} deps.stateManager
     * @param {function(): {beats: number[], downbeats: Set<number>}} deps.getBeats  beat times on the timeline, ms
     * @param {object} [deps.timers]  {setInterval, clearInterval}
     */
    constructor({ audioService, stateManager, getBeats, timers = globalThis }) {
        Object.assign(this, { audioService, stateManager, getBeats, timers });
        this.enabled = false;
        this.timer = null;
        this.origin = null;
        this.scheduled = new Map(); // beat time (ms) → oscillator
    }

    /** Switches the clicks on or off; returns whether they are on. */
    toggle() {
        return this.setEnabled(!this.enabled);
    }

    setEnabled(flag) {
        this.enabled = Boolean(flag);
        if (this.enabled && this.timer === null) {
            this.timer = this.timers.setInterval(() => this.tick(), TICK_MS);
            this.tick();
        } else if (!this.enabled && this.timer !== null) {
            this.timers.clearInterval(this.timer);
            this.timer = null;
            this.silence();
        }
        return this.enabled;
    }

    /** Schedules the clicks of the next LOOKAHEAD_S seconds (called by the timer). */
    tick() {
        const ctx = this.audioService.ctx;
        const playing = this.stateManager.get('playback.isPlaying') === true;
        const origin = this.stateManager.get('playback.startTime');
        if (!this.enabled || !playing || !ctx || typeof origin !== 'number') {
            this.silence();
            return;
        }
        if (origin !== this.origin) {
            // A new start (or a seek while playing): clicks of the old timing go.
            this.silence();
            this.origin = origin;
        }
        const now = ctx.currentTime;
        const { beats, downbeats } = this.getBeats();
        for (const beat of beats) {
            const at = origin + beat / 1000;
            if (at < now || at > now + LOOKAHEAD_S || this.scheduled.has(beat)) continue;
            this.scheduled.set(beat, this.#click(ctx, at, downbeats.has(beat)));
        }
        for (const [beat, click] of this.scheduled) {
            if (origin + beat / 1000 < now - 1) {
                this.scheduled.delete(beat);
                click.disconnect?.();
            }
        }
    }

    #click(ctx, at, strong) {
        const osc = ctx.createOscillator();
        const gain = ctx.createGain();
        osc.frequency.value = strong ? 1760 : 1100;
        gain.gain.setValueAtTime(strong ? 0.7 : 0.45, at);
        gain.gain.exponentialRampToValueAtTime(0.001, at + 0.05);
        osc.connect(gain);
        gain.connect(this.audioService.masterGain || ctx.destination);
        osc.start(at);
        osc.stop(at + 0.06);
        return osc;
    }

    /** Drops every click not yet played. */
    silence() {
        for (const click of this.scheduled.values()) {
            try {
                click.stop();
            } catch {
                // Already played.
            }
        }
        this.scheduled.clear();
        this.origin = null;
    }
}
