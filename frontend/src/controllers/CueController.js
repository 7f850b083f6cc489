// The four cue points A–D: setting, clearing, enabling, moving and selecting
// them, and jumping the playhead to one.
//
// Contract:
// - `project.cues` is the list A, B, C, D of {id, timeMs, enabled}. Times are
//   whole milliseconds within 0 … project duration (60000 when the project
//   has none); setting a time enables the cue; clearing removes the time and
//   disables it; only a cue with a time can be toggled.
// - Each document change is one store update (one undo step) that declares
//   its paths; the views follow the store. A refused call changes nothing and
//   records no step.
//   Selection (`ui.selectedCue`) and the playhead change without a step.
// - A project read from a file may lack the list: the first set creates the
//   four defaults.

import { createDefaultCues } from '../core/StateManager.js';
import { formatCueTime, showLength } from '../core/time.js';

export const CUE_IDS = Object.freeze(['A', 'B', 'C', 'D']);
/** Marker colours by cue id; the inspector's dots and headings use them too. */
export const CUE_COLORS = Object.freeze({ A: '#ef4444', B: '#22c55e', C: '#3b82f6', D: '#f97316' });
const OTHER_CUE_COLOR = '#888';

export const cueColor = (id) => (Object.hasOwn(CUE_COLORS, id) ? CUE_COLORS[id] : OTHER_CUE_COLOR);
export const isCueId = (id) => CUE_IDS.includes(id);
export const cueHasTime = (cue) => Boolean(cue) && typeof cue.timeMs === 'number' && Number.isFinite(cue.timeMs);

export const clampCueTime = (ms, duration) => Math.min(duration, Math.max(0, Number(ms) || 0));

const CUE_PATHS = Object.freeze(['project.cues', 'isDirty']);

export class CueController {
    /**
     * @param {object} stateManager  the state store
     * @param {object} errorHandler  notices
     */
    constructor(stateManager, errorHandler) {
        this.stateManager = stateManager;
        this.errorHandler = errorHandler;
    }

    getCues() {
        const cues = this.stateManager.get('project.cues');
        return Array.isArray(cues) ? cues : [];
    }

    getCue(id) {
        return this.getCues().find((c) => c && c.id === id) || null;
    }

    #duration() {
        return showLength(this.stateManager.get('project'));
    }

    // One undo step over the cue list; `change(cue, cues)` edits the draft's
    // cue of `id` (null when the list lacks it). `create` makes the list (and
    // the cue) when missing.
    #edit(id, change, { create = false } = {}) {
        this.stateManager.update((s) => {
            if (!Array.isArray(s.project.cues)) {
                if (!create) return;
                s.project.cues = createDefaultCues();
            }
            let cue = s.project.cues.find((c) => c && c.id === id) || null;
            if (!cue && create) {
                cue = { id, timeMs: null, enabled: false };
                s.project.cues.push(cue);
            }
            if (change(cue) !== false) s.isDirty = true;
        }, { paths: CUE_PATHS });
    }

    setCue(id, timeMs) {
        const duration = this.#duration();
        if (!isCueId(id)) {
            this.errorHandler.handle(`Invalid cue ID: ${id}`, { prefix: 'Set Cue' });
            return false;
        }
        const t = Number(timeMs);
        // A time that is not a number would be stored as garbage and break show.bin.
        if (timeMs === null || timeMs === undefined || timeMs === '' || !Number.isFinite(t)) {
            this.errorHandler.handle(`Invalid cue time: ${timeMs}`, { prefix: 'Set Cue', log: false });
            return false;
        }
        if (t > duration) {
            this.errorHandler.handle(`Cue time cannot exceed show duration (${formatCueTime(duration)})`, { prefix: 'Set Cue', log: false });
            return false;
        }
        const stored = Math.round(Math.max(0, t));
        this.#edit(id, (cue) => {
            cue.timeMs = stored;
            cue.enabled = true;
        }, { create: true });
        this.errorHandler.success(`Cue ${id} set at ${formatCueTime(stored)}`);
        return true;
    }

    setCueAtPlayhead(id) {
        const now = this.stateManager.get('playback.currentTime');
        return this.setCue(id, typeof now === 'number' && Number.isFinite(now) ? now : 0);
    }

    clearCue(id) {
        if (!isCueId(id)) return false;
        this.#edit(id, (cue) => {
            if (!cue) return false;
            cue.timeMs = null;
            cue.enabled = false;
            return true;
        });
        if (this.getSelectedCue() === id) this.selectCue(null);
        this.errorHandler.success(`Cue ${id} cleared`);
        return true;
    }

    toggleCue(id) {
        const cue = this.getCue(id);
        if (!cue) return false;
        if (!cueHasTime(cue)) {
            this.errorHandler.handle(`Cue ${id} has no time set`, { prefix: 'Toggle Cue', log: false });
            return false;
        }
        this.#edit(id, (draft) => { draft.enabled = !draft.enabled; });
        return true;
    }

    /**
     * Selects a cue for the inspector (any id; null deselects). A cue
     * selection empties the clip selection, unless `keepClips` (a cue added
     * to the selected clips with Ctrl or Shift).
     */
    selectCue(id, { keepClips = false } = {}) {
        const cueId = id === undefined || id === null ? null : id;
        const hadClips = cueId !== null && !keepClips && (this.stateManager.get('selection') || []).length > 0;
        if (!hadClips && this.getSelectedCue() === cueId) return;
        this.stateManager.update((s) => {
            if (hadClips) s.selection = [];
            s.ui.selectedCue = cueId;
        }, { skipHistory: true, paths: hadClips ? ['selection', 'ui.selectedCue'] : ['ui.selectedCue'] });
    }

    getSelectedCue() {
        return this.stateManager.get('ui.selectedCue') ?? null;
    }

    /** Moves the playhead to an active cue (not clamped to the duration); false when it has no time or is disabled. */
    jumpToCue(id) {
        const cue = this.getCue(id);
        if (!cue || !cueHasTime(cue) || cue.enabled !== true) return false;
        this.stateManager.update((s) => { s.playback.currentTime = cue.timeMs; }, { skipHistory: true, paths: ['playback.currentTime'] });
        return true;
    }

    /** The time of a dragged marker: clamped, rounded; only an enabled cue takes it. One step, always. */
    updateCueTime(id, timeMs) {
        const t = Math.round(clampCueTime(timeMs, this.#duration()));
        this.#edit(id, (cue) => {
            if (cue && cue.enabled === true) cue.timeMs = t;
        });
        return true;
    }
}

export default CueController;
