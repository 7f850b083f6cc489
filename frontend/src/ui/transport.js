// The transport in the title bar: to-start, play/pause and stop, the master
// volume slider with its speaker symbol, and the playback loop that moves the
// playhead from the audio clock (core/playbackLoop.js).
//
// Play: wait for the audio engine's startPlayback (creates or resumes the
// output, schedules the audio clips from the playhead), show "fas fa-pause",
// start the loop. Pause and the page event app:stop-playback: stopPlayback,
// show "fas fa-play"; the playhead stays. Stop: pause and return to 0.
// To start: return to 0 without changing whether the show plays (while it
// plays, the next frame takes the playhead back to the audio clock).
// Volume: every movement of the slider sets the master volume; the speaker is
// "fa-volume-mute" at 0, "fa-volume-down" below 0.5, else "fa-volume-up".

import { PlaybackLoop } from '../core/playbackLoop.js';
import { APP_EVENTS, listenAppEvent } from '../core/events.js';

export const STOP_PLAYBACK_EVENT = APP_EVENTS.STOP_PLAYBACK;

export const PLAY_ICON = 'fas fa-play';
export const PAUSE_ICON = 'fas fa-pause';

const VOLUME_ICONS = Object.freeze(['fa-volume-mute', 'fa-volume-down', 'fa-volume-up']);

/** Speaker symbol for a volume: muted at exactly 0, low below 0.5, high from 0.5. */
export function volumeIconClass(value) {
    const v = Number(value);
    if (v === 0) return 'fa-volume-mute';
    return v < 0.5 ? 'fa-volume-down' : 'fa-volume-up';
}

export class Transport {
    /**
     * @param {object} deps
     * @param {object} deps.stateManager
     * @param {object} deps.audioService  startPlayback, stopPlayback, setVolume, getVolume, ctx
     * @param {(ms: number) => void} deps.setCurrentTime  the timeline controller's
     * @param {() => void} [deps.afterFrame]  after each playback step has moved the playhead: the frame
     *   scheduler's flushNow, so the views that follow the playhead draw in this display frame
     * @param {object} [deps.elements]  btnPlay, volSlider, volIcon
     * @param {object} [deps.errorHandler]  reports a start that failed
     * @param {Function} [deps.requestFrame]  display-frame callback (requestAnimationFrame)
     * @param {Function} [deps.cancelFrame]
     */
    constructor({ stateManager, audioService, setCurrentTime, afterFrame = () => {}, elements = {}, errorHandler = null, requestFrame, cancelFrame }) {
        this.stateManager = stateManager;
        this.audioService = audioService;
        this.setCurrentTime = setCurrentTime;
        this.elements = elements;
        this.errorHandler = errorHandler;
        this.starting = null;
        this.cancelStart = false;
        const frames = {};
        if (requestFrame) frames.requestFrame = requestFrame;
        if (cancelFrame) frames.cancelFrame = cancelFrame;
        this.loop = new PlaybackLoop({
            stateManager,
            audioService,
            setCurrentTime,
            onFrame: afterFrame,
            onEnd: () => this.#showPlaying(false),
            ...frames,
        });
    }

    isPlaying() {
        return this.stateManager.get('playback.isPlaying') === true;
    }

    /** The play/pause button: starts when stopped or paused, pauses when playing. */
    togglePlay() {
        if (this.starting) {
            // A second press before the output has started takes the first back.
            this.cancelStart = true;
            return this.starting;
        }
        if (this.isPlaying()) {
            this.pause();
            return Promise.resolve(false);
        }
        return this.play();
    }

    /** Starts playback from the playhead; resolves to whether the show is playing. */
    play() {
        if (this.starting) return this.starting;
        if (this.isPlaying() && this.loop.running) return Promise.resolve(true);
        this.cancelStart = false;
        this.starting = (async () => {
            try {
                await this.audioService.startPlayback();
            } catch (err) {
                this.#showPlaying(false);
                this.errorHandler?.handle?.(err, { prefix: 'Playback failed' });
                return false;
            } finally {
                this.starting = null;
            }
            if (this.cancelStart) {
                this.cancelStart = false;
                this.audioService.stopPlayback();
                this.#showPlaying(false);
                return false;
            }
            this.#showPlaying(true);
            this.loop.start();
            return true;
        })();
        return this.starting;
    }

    /** Stops the sound; the playhead stays where the loop last put it. */
    pause() {
        if (this.starting) this.cancelStart = true;
        this.loop.stop();
        this.audioService.stopPlayback();
        this.#showPlaying(false);
    }

    /** Pauses and returns to 0. */
    stop() {
        this.pause();
        this.#moveTo(0);
    }

    /** Returns to 0 and keeps playing or not. */
    toStart() {
        this.#moveTo(0);
    }

    /** Master volume from the slider (0..1). */
    setVolume(value) {
        const v = Number(value);
        this.audioService.setVolume(v);
        this.#showVolume(v);
    }

    #moveTo(ms) {
        this.setCurrentTime(ms);
    }

    #showPlaying(playing) {
        const button = this.elements.btnPlay;
        if (!button) return;
        const icon = button.querySelector('i');
        if (icon) icon.className = playing ? PAUSE_ICON : PLAY_ICON;
        button.setAttribute('aria-label', playing ? 'Pause' : 'Play');
        button.classList.toggle('is-playing', playing);
    }

    #showVolume(value) {
        const icon = this.elements.volIcon;
        if (!icon) return;
        icon.classList.remove(...VOLUME_ICONS);
        icon.classList.add(volumeIconClass(value));
    }

    /** Shows the current state: play symbol, slider at the stored volume. */
    refresh() {
        this.#showPlaying(this.isPlaying() && this.loop.running);
        const slider = this.elements.volSlider;
        const volume = this.audioService.getVolume();
        if (slider) slider.value = String(volume);
        this.#showVolume(volume);
    }
}

/** The transport's controls of the element map, with the speaker symbol. */
export function transportElements(doc, elements) {
    const { btnPlay, btnStop, btnToStart, volSlider } = elements;
    return { btnPlay, btnStop, btnToStart, volSlider, volIcon: doc.getElementById('vol-icon') };
}

/**
 * Wires the transport's controls to a Transport. `elements` holds btnPlay,
 * btnStop, btnToStart, volSlider and volIcon (missing ones are skipped);
 * `eventTarget` hears app:stop-playback. Returns the transport.
 */
export function initTransport({ transport, elements = {}, eventTarget = typeof window !== 'undefined' ? window : null, bindButtons = true }) {
    if (bindButtons) {
        elements.btnPlay?.addEventListener('click', () => transport.togglePlay());
        elements.btnStop?.addEventListener('click', () => transport.stop());
        elements.btnToStart?.addEventListener('click', () => transport.toStart());
    }
    elements.volSlider?.addEventListener('input', (e) => transport.setVolume(e.target.value));
    listenAppEvent(eventTarget, APP_EVENTS.STOP_PLAYBACK, () => transport.pause());
    transport.refresh();
    return transport;
}

// Space is one of the keyboard controller's shortcuts (controllers/KeyboardController.js).
export { isTypingTarget } from '../core/keymap.js';
