// The studio's keyboard: page-wide shortcuts and the keys of a focused clip
// box. Which key asks for what is core/keymap.js; every page-wide command runs
// through the action registry (core/actions.js), so a key does exactly what
// the button or menu item of the same command does.
//
// Clip keys arrive as the clip-keydown page event (sent by the clip box while
// it has focus, before the key reaches the page). A key that the clip's table
// stops goes no further; the others go on to the page-wide shortcuts, where a
// key already handled (default prevented) is left alone.
//
// The controller owns no data: it reads the selection, the tracks and the
// snapping settings from the store when a key arrives. A nudge or resize is
// one store change (one undo step); the focus comes back to the clip's box in
// the next display frame, after the rebuild.

import { APP_EVENTS, listenAppEvent, sendAppEvent } from '../core/events.js';
import {
    DIALOG_CLOSE, adjacentClip, clipKeyCommand, clipOrder, isTypingTarget, keyStep, neighbourTrackClip, nudgedClip, pageCommand,
    resizedClip,
} from '../core/keymap.js';

const noop = () => {};

export class KeyboardController {
    /**
     * @param {object} stateManager  the state store
     * @param {object} [errorHandler]  notices (the operations called report their own)
     */
    constructor(stateManager, errorHandler = null) {
        this.stateManager = stateManager;
        this.errorHandler = errorHandler;
        this.stops = [];
    }

    /**
     * Starts listening. `options`: {actions (ActionRegistry), timelineController,
     * cueController, modalChecks: [{isOpen(), close()}] in the order Escape
     * tries them, callbacks: {onBuildTimeline, onUpdateSelectionUI,
     * onUpdateClipboardUI, onRevealClip(clipId) → the clip's box, scrolled
     * into view (boxes far off screen are not drawn)}, doc, win}.
     */
    init({
        actions, timelineController, cueController = null, modalChecks = [], callbacks = {},
        doc = typeof document !== 'undefined' ? document : null, win = doc?.defaultView ?? null,
    } = {}) {
        this.actions = actions;
        this.timeline = timelineController;
        this.cues = cueController;
        this.modalChecks = modalChecks;
        this.callbacks = {
            onBuildTimeline: noop,
            onUpdateSelectionUI: noop,
            onUpdateClipboardUI: noop,
            onRevealClip: (clipId) => this.doc?.getElementById(`clip-${clipId}`) ?? null,
            ...callbacks,
        };
        this.doc = doc;
        this.win = win;
        const onKey = (e) => this.handlePageKey(e);
        doc?.addEventListener('keydown', onKey);
        this.stops.push(
            () => doc?.removeEventListener('keydown', onKey),
            listenAppEvent(win, APP_EVENTS.CLIP_KEYDOWN, (e) => this.handleClipKey(e.detail.event, e.detail.clipId)),
        );
        return this;
    }

    destroy() {
        this.stops.splice(0).forEach((stop) => stop());
    }

    /** Page-wide shortcuts; returns the command that acted, or null. */
    handlePageKey(e) {
        if (e.defaultPrevented) return null;
        const id = pageCommand(e, isTypingTarget(e.target));
        if (id === null) return null;
        if (id === DIALOG_CLOSE) {
            const open = this.modalChecks.find((check) => check.isOpen());
            if (!open) return null;
            e.preventDefault();
            open.close();
            return id;
        }
        if (!this.actions.has(id)) return null;
        e.preventDefault();
        // A held Space would start and stop playback on every repetition.
        if (id === 'play-pause' && e.repeat) return id;
        this.actions.run(id);
        return id;
    }

    // ---- clip keys ---------------------------------------------------------

    handleClipKey(e, clipId) {
        const command = clipKeyCommand(e);
        if (!command) return;
        if (command.op !== 'release') e.preventDefault();
        if (command.stop) e.stopPropagation();
        switch (command.op) {
            case 'select':
            case 'toggle':
                this.timeline.selectClips(command.op === 'toggle' ? clipId : [clipId], command.op === 'toggle');
                this.#refreshSelection();
                break;
            case 'tab': this.#focusAndSelect(adjacentClip(this.#tracks(), clipId, command.dir)); break;
            case 'track': this.#focusAndSelect(neighbourTrackClip(this.#tracks(), clipId, command.dir)); break;
            case 'nudge':
                if ((this.stateManager.get('selection') || []).includes(clipId)) this.#changeSelected(clipId, nudgedClip, command.dir);
                break;
            case 'resize': this.#changeSelected(clipId, resizedClip, command.dir); break;
            case 'delete': this.#deleteSelected(); break;
            case 'release': this.#release(e.target); break;
            default: break;
        }
    }

    #tracks() {
        return this.stateManager.get('project.tracks') || [];
    }

    #refreshSelection() {
        this.callbacks.onUpdateSelectionUI();
        this.callbacks.onUpdateClipboardUI();
    }

    #box(clipId) {
        return clipId ? this.callbacks.onRevealClip(clipId) ?? null : null;
    }

    #focusAndSelect(clipId) {
        if (!clipId) return;
        this.#box(clipId)?.focus();
        this.timeline.selectClips([clipId]);
        this.#refreshSelection();
    }

    // One store change over every selected clip, on whatever track; then the
    // rebuild and the focus back on the clip's box in the next frame.
    #changeSelected(focusedId, change, dir) {
        const selected = new Set(this.stateManager.get('selection') || []);
        if (selected.size === 0) return;
        const focused = this.#tracks().flatMap((t) => t.clips || []).find((c) => c.id === focusedId);
        const amount = keyStep(this.stateManager.get('ui'), dir, focused ? focused.startTime : 0);
        this.stateManager.update((s) => {
            for (const track of s.project.tracks) {
                if (!Array.isArray(track.clips) || !track.clips.some((c) => selected.has(c.id))) continue;
                track.clips = track.clips.map((c) => (selected.has(c.id) ? change(c, amount) : c));
            }
            s.isDirty = true;
        });
        this.callbacks.onBuildTimeline();
        sendAppEvent(this.win, APP_EVENTS.TIMELINE_CHANGED);
        this.#nextFrame(() => this.#box(focusedId)?.focus());
    }

    #deleteSelected() {
        this.timeline.deleteSelected();
        this.callbacks.onBuildTimeline();
        this.callbacks.onUpdateSelectionUI();
        this.#box(clipOrder(this.#tracks())[0])?.focus();
    }

    #release(target) {
        this.timeline.clearSelection();
        this.callbacks.onUpdateSelectionUI();
        if (this.cues && this.cues.getSelectedCue()) this.cues.selectCue(null);
        if (target && typeof target.blur === 'function') target.blur();
    }

    #nextFrame(fn) {
        if (this.win && typeof this.win.requestAnimationFrame === 'function') this.win.requestAnimationFrame(fn);
        else fn();
    }
}

export default KeyboardController;
