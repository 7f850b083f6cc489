// The inspector panel (element inspector-content). `render(clipId)` empties it
// and draws one of four views from the selection: the selected cue, several
// clips, the project settings, or one clip (chooseInspectorView). The panel
// keeps no editing state of its own besides the remembered open or closed
// sections; it is drawn anew from the document whenever it is asked.
//
// Dependencies are handed in: the store, the panel element, the page's
// document, window and local storage, the audio engine (clip volume) and
// getters for the timeline and cue controllers, which are looked up at the
// moment of use so that controllers built later are still reached.

import { computePatch } from '../core/StateManager.js';
import { APP_EVENTS, sendAppEvent } from '../core/events.js';
import { chooseInspectorView, findClip, formatPropLabel, readCollapsed, writeCollapsed, INSPECTOR_VIEWS } from './inspectorRules.js';
import { createInspectorEdits } from './inspectorEdits.js';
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
     * @param {function(): object} [deps.getTimelineController]  deleteClip, deleteSelected
     * @param {function(): object} [deps.getCueController]       selectCue, setCue, setCueAtPlayhead, toggleCue, clearCue, jumpToCue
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
        this.edits = createInspectorEdits(stateManager, { now });
        this.collapsed = readCollapsed(storage);
        this.lastView = INSPECTOR_VIEWS.NONE;
        this.lastChoice = null;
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
        return choice.view;
    }

    /**
     * After a document change made elsewhere: redraws only when the panel
     * shows what is gone (a deleted clip, a multiple selection that changed).
     * A clip's own controls change the clip, which stays, so they never
     * trigger a redraw here.
     */
    refreshIfStale() {
        const shown = this.lastChoice;
        if (!shown || (shown.view !== INSPECTOR_VIEWS.CLIP && shown.view !== INSPECTOR_VIEWS.MULTIPLE)) return false;
        const now = chooseInspectorView(this.store.state, null);
        const same = shown.view === INSPECTOR_VIEWS.CLIP
            ? Boolean(findClip(this.store.get('project'), shown.clipId))
            : now.view === INSPECTOR_VIEWS.MULTIPLE && now.count === shown.count;
        if (same) return false;
        this.render(null);
        return true;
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
