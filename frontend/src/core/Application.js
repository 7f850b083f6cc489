// The application object: builds the state store around a fresh project,
// creates the services and controllers in a fixed order, looks up the page's
// controls once and keeps the document title and the zoom read-out current.
// The page entry (main.js) wires the rest once `init` has finished.

import { StateManager, createInitialState } from './StateManager.js';
import { ErrorHandler } from './ErrorHandler.js';
import { UndoController } from '../controllers/UndoController.js';
import { TimelineController } from '../controllers/TimelineController.js';
import { CueController } from '../controllers/CueController.js';
import { KeyboardController } from '../controllers/KeyboardController.js';
import { AudioService } from '../services/AudioService.js';
import { ProjectService } from '../services/ProjectService.js';
import { getBackend } from './Backend.js';
import { showConfirm } from '../utils.js';
import { APP_EVENTS, listenAppEvent, sendAppEvent } from './events.js';

export const APP_NAME = 'Glowbard Studio';

/** Ids of the controls that the element map holds, each also under its camel-case name. */
export const ELEMENT_IDS = Object.freeze([
    'timeline-scroll-area', 'timeline-content', 'tracks-container', 'track-headers', 'ruler',
    'playhead-handle', 'playhead-line', 'time-display', 'inspector-content', 'preview-canvas',
    'btn-play', 'btn-undo', 'btn-redo', 'btn-copy', 'btn-paste', 'zoom-slider', 'zoom-display',
    'vol-slider', 'toast', 'status-history', 'btn-add-track-led', 'btn-add-track-audio',
    'btn-settings', 'btn-export-bin', 'btn-upload', 'btn-save', 'btn-save-as', 'btn-export',
    'btn-open', 'btn-new', 'btn-window-minimize', 'btn-window-maximize', 'btn-window-close',
    'btn-stop', 'btn-to-start', 'chk-snap', 'sel-grid', 'btn-duplicate',
]);

/** Extra names for two often-used elements. */
export const ELEMENT_ALIASES = Object.freeze({ inspector: 'inspector-content', timelineScroll: 'timeline-scroll-area' });

/** "btn-add-track-led" → "btnAddTrackLed". */
export function toCamelCase(id) {
    return String(id).replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());
}

/** Element map over `lookup(id)`; ids without an element are left out. */
export function buildElementMap(lookup) {
    const elements = {};
    for (const id of ELEMENT_IDS) {
        const el = lookup(id);
        if (!el) continue;
        elements[id] = el;
        elements[toCamelCase(id)] = el;
    }
    for (const [alias, id] of Object.entries(ELEMENT_ALIASES)) {
        if (elements[id]) elements[alias] = elements[id];
    }
    return elements;
}

/** Window title for a project name and its unsaved-changes flag. */
export function formatWindowTitle(name, isDirty) {
    const shown = typeof name === 'string' && name !== '' ? name : 'Untitled';
    return `${shown}${isDirty ? '*' : ''} - ${APP_NAME}`;
}

function pageWindow() {
    return typeof window !== 'undefined' ? window : null;
}

/** Auto-save waits this long after the last change. */
export const AUTO_SAVE_DELAY_MS = 2000;
/** At most one auto-save failure notice in this time. */
export const AUTO_SAVE_NOTICE_INTERVAL_MS = 15000;

function pageDocument() {
    return typeof document !== 'undefined' ? document : null;
}

export class Application {
    constructor() {
        this.stateManager = null;
        this.errorHandler = null;
        this.audioService = null;
        this.projectService = null;
        this.undoController = null;
        this.timelineController = null;
        this.cueController = null;
        this.keyboardController = null;
        // The theme manager, the
        // sidebar mode manager and the menu renderer become members here as
        // they are built (see init, step 4).
        this.elements = {};
        // Auto-save bookkeeping, used by the project service.
        this.autoSaveTimer = null;
        this.autoSaveInFlight = false;
        this.lastAutoSaveErrorAt = null; // time of the last failure notice; none yet

        this.initialized = false;
        this.unsubscribers = [];
    }

    /**
     * Start-up. Resolves to {success: true}, or {success: false, error} when a
     * step failed (the steps after it are not run).
     */
    async init() {
        if (this.initialized) return { success: true };
        try {
            // 1-2. Notification service and the state store.
            this.errorHandler = new ErrorHandler();
            this.stateManager = new StateManager(createInitialState());

            // 3. Audio engine, then the project service on the store and the
            //    audio engine with the back-end adapter of this page.
            this.audioService = new AudioService(this.stateManager);
            this.projectService = new ProjectService(this.stateManager, this.audioService, getBackend(), { showConfirm });

            // 4. Controllers, in this order: undo, timeline, cue (each on the
            //    store and the error handler), theme manager, keyboard
            //    controller, sidebar mode manager, menu renderer.
            this.undoController = new UndoController(this.stateManager, this.errorHandler);
            this.timelineController = new TimelineController(this.stateManager, this.errorHandler);
            this.cueController = new CueController(this.stateManager, this.errorHandler);
            this.keyboardController = new KeyboardController(this.stateManager, this.errorHandler);

            // 5. Element map.
            const doc = pageDocument();
            this.elements = doc ? buildElementMap((id) => doc.getElementById(id)) : {};

            // 6. Notices.
            this.errorHandler.init(this.elements.toast || null);

            // 7. Undo and redo buttons with the history read-out.
            this.undoController.init({
                undoButton: this.elements.btnUndo || null,
                redoButton: this.elements.btnRedo || null,
                statusElement: this.elements.statusHistory || null,
            });

            // 8. State listeners: title and zoom read-out.
            const refreshTitle = () => this.updateTitle();
            this.unsubscribers.push(
                this.stateManager.subscribeTo('project', refreshTitle),
                this.stateManager.subscribeTo('isDirty', refreshTitle),
                this.stateManager.subscribeTo('filePath', refreshTitle),
                this.stateManager.subscribeTo('ui.zoom', (zoom) => this.showZoom(zoom)),
            );

            // 9. Page-wide listeners.
            const win = pageWindow();
            if (win) {
                this.unsubscribers.push(
                    listenAppEvent(win, APP_EVENTS.TOAST, (e) => this.errorHandler.showToast(e.detail, 'info')),
                    listenAppEvent(win, APP_EVENTS.STATE_CHANGED, () => sendAppEvent(win, APP_EVENTS.TIMELINE_CHANGED)),
                );
            }

            // 10. Auto-save: every notified change re-arms it.
            this.unsubscribers.push(this.stateManager.subscribe((state) => this.scheduleAutoSave(state)));

            // 11. Title.
            this.updateTitle();
            this.initialized = true;
            return { success: true };
        } catch (error) {
            console.error('❌ Application initialization failed:', error);
            return { success: false, error };
        }
    }

    // ---- auto-save ---------------------------------------------------------

    /** Whether an auto-save may run now for this state. */
    canAutoSave(state = this.stateManager.state) {
        const backend = this.projectService && this.projectService.backend;
        return Boolean(backend && backend.capabilities && backend.capabilities.fileIO)
            && state.autoSaveEnabled === true
            && state.isDirty === true
            && Boolean(state.filePath);
    }

    cancelAutoSave() {
        if (this.autoSaveTimer !== null) clearTimeout(this.autoSaveTimer);
        this.autoSaveTimer = null;
    }

    /** Called on every notified change: (re)starts the wait, or cancels it. */
    scheduleAutoSave(state = this.stateManager.state) {
        if (state.autoSaveEnabled !== true || state.isDirty !== true || !this.canAutoSave(state)) {
            this.cancelAutoSave();
            return;
        }
        this.cancelAutoSave();
        this.autoSaveTimer = setTimeout(() => this.runAutoSave(), AUTO_SAVE_DELAY_MS);
    }

    async runAutoSave() {
        this.autoSaveTimer = null;
        if (!this.canAutoSave() || this.autoSaveInFlight) return;
        this.autoSaveInFlight = true;
        try {
            let result;
            try {
                result = await this.projectService.save(this.stateManager.get('filePath'), false, true, { allowPrompt: false });
            } catch (error) {
                // Reported like any other failed auto-save, never as an unhandled rejection.
                result = { success: false, message: error && error.message };
            }
            if (!result.success) {
                const now = Date.now();
                if (this.lastAutoSaveErrorAt === null || now - this.lastAutoSaveErrorAt > AUTO_SAVE_NOTICE_INTERVAL_MS) {
                    this.errorHandler.showToast(result.message || 'Auto-save failed', 'info');
                    this.lastAutoSaveErrorAt = now;
                }
            }
        } finally {
            this.autoSaveInFlight = false;
            const state = this.stateManager.state;
            if (state.autoSaveEnabled === true && state.isDirty === true) this.scheduleAutoSave(state);
        }
    }

    /** Project name, "*" while unsaved, then the program's name. */
    computeTitle() {
        const state = this.stateManager ? this.stateManager.state : null;
        if (!state) return APP_NAME;
        const name = this.projectService && typeof this.projectService.getProjectName === 'function'
            ? this.projectService.getProjectName()
            : state.project && state.project.name;
        return formatWindowTitle(name, state.isDirty === true);
    }

    updateTitle() {
        const doc = pageDocument();
        const title = this.computeTitle();
        if (doc) doc.title = title;
        return title;
    }

    showZoom(zoom) {
        if (this.elements.zoomSlider) this.elements.zoomSlider.value = String(zoom);
        if (this.elements.zoomDisplay) this.elements.zoomDisplay.textContent = `${zoom}px/s`;
    }

    getService(name) {
        switch (name) {
            case 'audio': return this.audioService;
            case 'project': return this.projectService;
            default: return null;
        }
    }

    /** The named controller once it is built (undefined before), null for an unknown name. */
    getController(name) {
        const member = CONTROLLER_MEMBERS[name];
        return member ? this[member] : null;
    }
}

const CONTROLLER_MEMBERS = Object.freeze({
    undo: 'undoController',
    timeline: 'timelineController',
    cue: 'cueController',
    theme: 'themeManager',
    keyboard: 'keyboardController',
});

/** The one application object of the page. */
export const app = new Application();

if (typeof window !== 'undefined') window.app = app;

export default app;
