// The studio's keyboard: page-wide shortcuts and the keys of a focused clip
// box. A page-wide key runs the command whose keys it is (the action
// registry, core/actions.js), so a key does exactly what the button or menu
// item of the same command does. Escape first closes the topmost open dialog.
// What a key on a clip asks for is core/keymap.js.
//
// Clip keys arrive as the clip-keydown page event (sent by the clip box while
// it has focus, before the key reaches the page). A key that the clip's table
// stops goes no further; the others go on to the page-wide shortcuts, where a
// key already handled (default prevented) is left alone.
//
// The controller writes nothing: selection, nudges, resizes and deletion go
// through the timeline controller, and the views follow the store. It only
// reads the selection and the tracks when a key arrives, and moves the focus
// (`revealClip` draws a clip's box at once and scrolls it into view, since
// boxes far off screen are not drawn).

import { APP_EVENTS, listenAppEvent } from '../core/events.js';
import { adjacentClip, clipKeyCommand, clipOrder, isTypingTarget, neighbourTrackClip } from '../core/keymap.js';

/** What `handlePageKey` returns when Escape closed a dialog. */
export const DIALOG_CLOSE = 'close-dialog';

export class KeyboardController {
    /**
     * @param {object} stateManager  the state store (read only)
     * @param {object} [errorHandler]  notices (the operations called report their own)
     */
    constructor(stateManager, errorHandler = null) {
        this.stateManager = stateManager;
        this.errorHandler = errorHandler;
        this.stops = [];
        this.pointerClip = null; // the clip whose box the mouse focused
    }

    /**
     * Starts listening.
     * @param {object} options
     * @param {object} options.actions  the action registry
     * @param {object} options.timelineController  selectClips, clearSelection, nudgeSelected,
     *        resizeSelected, deleteSelected
     * @param {object} [options.cueController]  getSelectedCue, selectCue
     * @param {{isOpen: function(): boolean, close: function(): void}[]} [options.modalChecks]
     *        the dialogs Escape closes, in the order it tries them
     * @param {function(string): ?object} [options.revealClip]  the clip's box, drawn now and
     *        scrolled into view; null when there is none
     */
    init({
        actions, timelineController, cueController = null, modalChecks = [], revealClip = null,
        doc = typeof document !== 'undefined' ? document : null, win = doc?.defaultView ?? null,
    } = {}) {
        this.actions = actions;
        this.timeline = timelineController;
        this.cues = cueController;
        this.modalChecks = modalChecks;
        this.revealClip = revealClip ?? ((clipId) => doc?.getElementById(`clip-${clipId}`) ?? null);
        this.doc = doc;
        this.win = win;
        const onKey = (e) => this.handlePageKey(e);
        const onFocus = (e) => this.noteFocus(e.target);
        doc?.addEventListener('keydown', onKey);
        doc?.addEventListener('focusin', onFocus);
        this.stops.push(
            () => doc?.removeEventListener('keydown', onKey),
            () => doc?.removeEventListener('focusin', onFocus),
            listenAppEvent(win, APP_EVENTS.CLIP_KEYDOWN, (e) => this.handleClipKey(e.detail.event, e.detail.clipId)),
            // The box a press lands on takes the focus right after the press.
            listenAppEvent(win, APP_EVENTS.CLIP_MOUSEDOWN, (e) => { this.pointerClip = e.detail.clipId; }),
        );
        return this;
    }

    destroy() {
        this.stops.splice(0).forEach((stop) => stop());
    }

    /** Page-wide shortcuts; returns the id of the command that acted (DIALOG_CLOSE for Escape), or null. */
    handlePageKey(e) {
        if (e.defaultPrevented) return null;
        if (e.key === 'Escape') {
            const open = this.modalChecks.find((check) => check.isOpen());
            if (!open) return null;
            e.preventDefault();
            open.close();
            return DIALOG_CLOSE;
        }
        const action = this.actions.forKey(e, { typing: isTypingTarget(e.target) });
        if (!action) return null;
        e.preventDefault();
        // A held Space would start and stop playback on every repetition.
        if (action.id === 'play-pause' && e.repeat) return action.id;
        this.actions.run(action.id);
        return action.id;
    }

    // ---- clip keys ---------------------------------------------------------

    /**
     * Remembers how the focus came to a clip box: a box focused after a
     * press on its clip is the mouse's (its box may be drawn anew and
     * focused again, as after a nudge); any other focus is the keyboard's.
     */
    noteFocus(target) {
        const clipId = target?.dataset?.clipId ?? null;
        if (clipId === null || clipId !== this.pointerClip) this.pointerClip = null;
    }

    handleClipKey(e, clipId) {
        const selection = this.stateManager.get('selection') || [];
        const command = clipKeyCommand(e, {
            byPointer: this.pointerClip === clipId,
            onlySelected: selection.length === 1 && selection[0] === clipId,
        });
        if (!command) return;
        if (command.op !== 'release') e.preventDefault();
        if (command.stop) e.stopPropagation();
        switch (command.op) {
            case 'select': this.timeline.selectClips([clipId]); break;
            case 'toggle': this.timeline.selectClips(clipId, true); break;
            case 'tab': this.#focusAndSelect(adjacentClip(this.#tracks(), clipId, command.dir)); break;
            case 'track': this.#focusAndSelect(neighbourTrackClip(this.#tracks(), clipId, command.dir)); break;
            case 'nudge':
                // Arrows on a clip that is not selected leave the selection where it is.
                if (!(this.stateManager.get('selection') || []).includes(clipId)) break;
                this.timeline.nudgeSelected(clipId, command.dir);
                this.#refocus(clipId);
                break;
            case 'resize':
                this.timeline.resizeSelected(clipId, command.dir);
                this.#refocus(clipId);
                break;
            case 'delete':
                this.timeline.deleteSelected();
                this.#box(clipOrder(this.#tracks())[0])?.focus();
                break;
            case 'release': this.#release(e.target); break;
            default: break;
        }
    }

    #tracks() {
        return this.stateManager.get('project.tracks') || [];
    }

    #box(clipId) {
        return clipId ? this.revealClip(clipId) ?? null : null;
    }

    #focusAndSelect(clipId) {
        if (!clipId) return;
        this.#box(clipId)?.focus();
        this.timeline.selectClips([clipId]);
    }

    // The focus comes back to the clip's box after the views have redrawn the change.
    #refocus(clipId) {
        const focus = () => this.#box(clipId)?.focus();
        if (this.win && typeof this.win.requestAnimationFrame === 'function') this.win.requestAnimationFrame(focus);
        else focus();
    }

    #release(target) {
        this.timeline.clearSelection();
        if (this.cues && this.cues.getSelectedCue()) this.cues.selectCue(null);
        if (target && typeof target.blur === 'function') target.blur();
    }
}

export default KeyboardController;
