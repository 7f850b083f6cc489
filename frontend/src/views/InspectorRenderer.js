// The inspector panel (element inspector-content). `render(clipId)` empties it
// and draws one of four views from the selection: the selected cue, several
// clips, the project settings, or one clip (chooseInspectorView). The panel
// keeps no editing state of its own besides the remembered open or closed
// sections.
//
// It follows the store: `watch(frames)` draws it at the next display frame
// after a change of what it shows (another selection, the shown clip or cue
// changed by a key, a drag, undo or redo, an opened project). Its own edits
// do not redraw it: a field the user types in keeps its focus and caret, and
// the panel takes the edited document as the one it shows (`adopt`). Edits
// that add or remove items redraw the panel at once.
//
// Dependencies are handed in: the store, the panel element, the page's
// document, window and local storage, the audio engine (clip volume), the
// settings edits (controllers/settingsEdits.js) and the timeline and cue
// controllers, which are the write paths of clips and cues.

import { computePatch } from '../core/StateManager.js';
import { APP_EVENTS, sendAppEvent } from '../core/events.js';
import { chooseInspectorView, findCue, formatPropLabel, readCollapsed, writeCollapsed, INSPECTOR_VIEWS } from './inspectorRules.js';
import { findClip } from '../core/clips.js';
import { createSettingsEdits } from '../controllers/settingsEdits.js';

/** Store paths the inspector draws from. */
export const INSPECTOR_PATHS = Object.freeze(['selection', 'ui.selectedCue', 'project', 'autoSaveEnabled']);

/**
 * What the panel shows for a choice of view, as a list of values compared by
 * identity: the panel is drawn again only when one of them changes.
 */
export function shownSubject(state, choice) {
    const project = state?.project;
    switch (choice.view) {
        case INSPECTOR_VIEWS.CLIP:
            return [choice.view, choice.clipId, findClip(project?.tracks, choice.clipId)?.clip, project?.settings?.palettes];
        case INSPECTOR_VIEWS.MULTIPLE:
            return [choice.view, choice.count];
        case INSPECTOR_VIEWS.CUE:
            return [choice.view, choice.cueId, findCue(project, choice.cueId), project?.duration];
        case INSPECTOR_VIEWS.PROJECT:
            return [choice.view, project?.name, project?.duration, project?.settings, project?.propGroups, project?.cues,
                state.ui?.selectedCue, state.autoSaveEnabled];
        default:
            return [choice.view];
    }
}

const sameSubject = (a, b) => Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
import { renderProjectView } from './inspectorProject.js';
import { renderClipView, renderMultipleView, renderCueView } from './inspectorClip.js';
import { openProfileModal, openPaletteModal } from './inspectorDialogs.js';

const pageGlobal = (name) => (typeof globalThis[name] !== 'undefined' ? globalThis[name] : null);

function pageStorage() {
    try {
        return pageGlobal('localStorage');
    } catch {
        return null; // storage refused (sandboxed frames)
    }
}

export class InspectorRenderer {
    /**
     * @param {object} deps
     * @param {object} deps.stateManager
     * @param {HTMLElement} deps.container       the panel (inspector-content)
     * @param {Document} [deps.doc]
     * @param {Window} [deps.win]                 receives page events; timers
     * @param {Storage} [deps.storage]            remembered sections
     * @param {object} [deps.audioService]        setClipVolume(clipId, volume)
     * @param {function(): object} [deps.getTimelineController]  deleteClip, deleteSelected, updateClip, updateClipProps
     * @param {function(): object} [deps.getCueController]       selectCue, setCue, setCueAtPlayhead, toggleCue, clearCue, jumpToCue
     * @param {object} [deps.settings]            the settings edits (a new set over the store when not given)
     * @param {function(): number} [deps.now]     millisecond clock for new identifiers
     */
    constructor({
        stateManager,
        container,
        doc = pageGlobal('document'),
        win = pageGlobal('window'),
        storage = pageStorage(),
        audioService = null,
        getTimelineController = () => null,
        getCueController = () => null,
        settings = null,
        now = () => Date.now(),
    }) {
        this.store = stateManager;
        this.container = container;
        this.doc = doc;
        this.win = win;
        this.storage = storage;
        this.audio = audioService;
        this.getTimelineController = getTimelineController;
        this.getCueController = getCueController;
        this.now = now;
        this.edits = this.#adopting({ ...(settings || createSettingsEdits(stateManager, { now })), ...this.#clipEdits() });
        this.collapsed = readCollapsed(storage);
        this.lastView = INSPECTOR_VIEWS.NONE;
        this.lastChoice = null;
        this.lastSubject = null;
        this.pointerDown = false;
        if (container && typeof container.addEventListener === 'function') {
            container.addEventListener('pointerdown', () => { this.pointerDown = true; }, true);
        }
        win?.addEventListener?.('pointerup', () => { this.pointerDown = false; }, true);
    }

    /**
     * Redraws the project view once the press that moved the focus has ended:
     * a field left by pressing a button in the panel must not replace that
     * button before its click arrives.
     */
    renderAfterPress() {
        if (!this.pointerDown || !this.win) {
            this.render(null);
            return;
        }
        let done = false;
        const run = () => {
            if (done) return;
            done = true;
            this.render(null);
        };
        this.win.addEventListener('click', () => this.win.setTimeout(run, 0), { once: true });
        // A press that ends in no click (dragged off the button) still redraws.
        this.win.addEventListener('pointerup', () => this.win.setTimeout(run, 50), { once: true });
    }

    // Clip edits go through the timeline controller, the write path of clips.
    // A slider takes one undo step per gesture (its first movement records it).
    #clipEdits() {
        const clips = (operation, ...args) => this.timeline(operation, ...args);
        return {
            setClipTiming: (clipId, field, ms) => clips('updateClip', clipId, { [field]: ms }),
            setClipParam: (clipId, key, value, { record = true } = {}) => clips('updateClipProps', clipId, { [key]: value }, { record }),
            setClipVolume: (clipId, volume, { record = false } = {}) => clips('updateClipProps', clipId, { volume }, { record }),
            setPaletteMemory: (clipId, key, index) => clips('updateClipProps', clipId, { [key]: index }, { record: false }),
        };
    }

    // Every edit made from the panel is taken as what the panel shows.
    #adopting(edits) {
        const out = {};
        for (const [name, edit] of Object.entries(edits)) {
            out[name] = (...args) => {
                const result = edit(...args);
                this.adopt();
                return result;
            };
        }
        return out;
    }

    /** Takes the document as it stands as the one the panel shows, without drawing. */
    adopt() {
        if (!this.lastChoice) return;
        const choice = chooseInspectorView(this.store.state, null);
        if (choice.view === this.lastChoice.view) this.lastSubject = shownSubject(this.store.state, choice);
    }

    /** Draws the panel in the next frame, and again whenever what it shows changes in the store. */
    watch(frames) {
        const draw = () => this.update();
        const stop = frames.watch(this.store, INSPECTOR_PATHS, draw);
        frames.schedule(draw);
        return stop;
    }

    /** Draws the panel when the selection or what it shows differs from the last drawing; returns whether it drew. */
    update() {
        const choice = chooseInspectorView(this.store.state, null);
        if (sameSubject(shownSubject(this.store.state, choice), this.lastSubject)) return false;
        this.render(null);
        return true;
    }

    /** Draws the panel for the selection (or `clipId`); returns the view drawn. */
    render(clipId = null) {
        if (!this.container) return INSPECTOR_VIEWS.NONE;
        this.container.replaceChildren();
        let choice = chooseInspectorView(this.store.state, clipId);
        if (choice.view === INSPECTOR_VIEWS.PROJECT) {
            // A repaired document is drawn from its new state.
            if (this._ensureDefaultProfiles()) choice = chooseInspectorView(this.store.state, clipId);
        }
        this.container.dataset.view = choice.view;
        switch (choice.view) {
            case INSPECTOR_VIEWS.CUE: renderCueView(this, this.container, choice.cueId); break;
            case INSPECTOR_VIEWS.MULTIPLE: renderMultipleView(this, this.container, choice.count); break;
            case INSPECTOR_VIEWS.PROJECT: renderProjectView(this, this.container); break;
            case INSPECTOR_VIEWS.CLIP: renderClipView(this, this.container, choice.clipId); break;
            default: break;
        }
        this.lastView = choice.view;
        this.lastChoice = choice;
        this.lastSubject = shownSubject(this.store.state, choice);
        return choice.view;
    }

    /** {scrollTop, collapsedSections} for the sidebar to restore later. */
    captureSnapshot() {
        return { scrollTop: this.container ? this.container.scrollTop : 0, collapsedSections: { ...this.collapsed } };
    }

    /** Brings back a snapshot: the sections (stored), the view, then the scroll offset on the next frame. */
    restoreSnapshot(snapshot) {
        if (!snapshot) return;
        if (snapshot.collapsedSections && typeof snapshot.collapsedSections === 'object') {
            this.collapsed = { ...this.collapsed, ...snapshot.collapsedSections };
            writeCollapsed(this.storage, this.collapsed);
        }
        this.render(null);
        const top = snapshot.scrollTop;
        if (top && this.container) {
            const frame = this.win && typeof this.win.requestAnimationFrame === 'function'
                ? (fn) => this.win.requestAnimationFrame(fn)
                : (fn) => setTimeout(fn, 0);
            frame(() => { this.container.scrollTop = top; });
        }
    }

    /** Remembers a section's state, across runs. */
    setCollapsed(key, collapsed) {
        this.collapsed = { ...this.collapsed, [key]: collapsed };
        writeCollapsed(this.storage, this.collapsed);
    }

    _formatPropLabel(key) {
        return formatPropLabel(key);
    }

    _computePatch(profiles) {
        return computePatch(profiles);
    }

    _ensureDefaultProfiles() {
        return this.edits.ensureDefaultProfiles();
    }

    _openProfileModal(profileId) {
        return openProfileModal(this, profileId);
    }

    _openPaletteModal(paletteId) {
        return openPaletteModal(this, paletteId);
    }

    // ---- helpers for the views -------------------------------------------

    toast(message) {
        sendAppEvent(this.win, APP_EVENTS.TOAST, message);
    }

    /** Runs a cue operation on the cue controller; nothing while there is none. */
    cues(operation, ...args) {
        const controller = this.getCueController();
        if (controller && typeof controller[operation] === 'function') return controller[operation](...args);
        console.warn(`Inspector: no cue controller for ${operation}`);
        return undefined;
    }

    /** Runs a timeline operation on the timeline controller; nothing while there is none. */
    timeline(operation, ...args) {
        const controller = this.getTimelineController();
        if (controller && typeof controller[operation] === 'function') return controller[operation](...args);
        console.warn(`Inspector: no timeline controller for ${operation}`);
        return undefined;
    }
}

export default InspectorRenderer;
