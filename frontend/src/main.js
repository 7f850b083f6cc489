// Page entry. Importing this module has no side effects, so the effect
// vocabulary, the clip factory and the layout helpers can be used without a
// page (tests, tools); the application starts only when a document is present.
//
// Start-up order: the application object initialises itself (store, services,
// controllers, element map, title), then `start` wires the window frame, the
// pane layout, the preview controls and the other subsystems, and draws the
// first frame.

import { app } from './core/Application.js';
import { EFFECT_TYPES } from './effects.js';
import { initTimeline } from './timeline.js';

export {
    EFFECT_TYPES,
    EFFECT_TYPE_KEYS,
    EFFECT_LABELS,
    EFFECT_SUBTITLES,
    EFFECT_DEFAULTS,
    getDefaultProps,
    createDefaultClip,
} from './effects.js';

// ===========================================================================
// LAYOUT RECORD
// ===========================================================================

/** Local-storage key of the pane layout. */
export const LAYOUT_STORAGE_KEY = 'glowbard:ui';

export const DEFAULT_LAYOUT = Object.freeze({
    paletteOpen: true,
    previewOpen: true,
    inspectorOpen: true,
    previewHeight: null,
});

export const PREVIEW_MIN_HEIGHT = 80;
export const PREVIEW_MAX_HEIGHT = 600;

/** Pane sizes used when the style sheet's variables cannot be read. */
export const FALLBACK_PANE_SIZES = Object.freeze({ paletteWidth: 256, inspectorWidth: 320, previewHeight: 256 });

export const PANE_NAMES = Object.freeze(['palette', 'preview', 'inspector']);

/**
 * Layout from the stored text: its known keys over the defaults. Text that
 * is absent, unreadable or not a JSON object gives the defaults; a key whose
 * value has the wrong type keeps its default.
 */
export function parseLayout(text) {
    const layout = { ...DEFAULT_LAYOUT };
    if (typeof text !== 'string' || text === '') return layout;
    let record;
    try {
        record = JSON.parse(text);
    } catch {
        return layout;
    }
    if (record === null || typeof record !== 'object' || Array.isArray(record)) return layout;
    for (const key of ['paletteOpen', 'previewOpen', 'inspectorOpen']) {
        if (typeof record[key] === 'boolean') layout[key] = record[key];
    }
    const h = record.previewHeight;
    if (h === null || (typeof h === 'number' && Number.isFinite(h) && h >= 0)) layout.previewHeight = h;
    return layout;
}

/** The page's local storage, or null where it cannot be reached. */
export function pageStorage() {
    try {
        return typeof window !== 'undefined' && window.localStorage ? window.localStorage : null;
    } catch {
        return null;
    }
}

export function loadLayout(storage = pageStorage()) {
    let text = null;
    try {
        text = storage ? storage.getItem(LAYOUT_STORAGE_KEY) : null;
    } catch {
        text = null;
    }
    return parseLayout(text);
}

export function saveLayout(layout, storage = pageStorage()) {
    try {
        if (storage) storage.setItem(LAYOUT_STORAGE_KEY, JSON.stringify(layout));
    } catch {
        // Private browsing or a full quota: the layout lasts until the page closes.
    }
}

export function clampPreviewHeight(px) {
    return Math.min(PREVIEW_MAX_HEIGHT, Math.max(PREVIEW_MIN_HEIGHT, px));
}

/** A length variable of the root element in pixels, or `fallback`. */
function readPixelVariable(doc, name, fallback) {
    try {
        const text = getComputedStyle(doc.documentElement).getPropertyValue(name).trim();
        const value = parseFloat(text);
        return Number.isFinite(value) && value > 0 ? value : fallback;
    } catch {
        return fallback;
    }
}

// ===========================================================================
// WINDOW FRAME AND TITLE BAR (desktop window only)
// ===========================================================================

/** The shell's window operations, when the page runs in the desktop window. */
export function desktopWindow(win = typeof window !== 'undefined' ? window : null) {
    const host = win && win.deskhost && win.deskhost.window;
    if (!host) return null;
    const ok = ['minimise', 'toggleMaximise', 'quit'].every((op) => typeof host[op] === 'function');
    return ok ? host : null;
}

// Double-clicks on these (and on the control groups around them, so that a
// disabled button counts too) are not double-clicks on the title bar itself.
const TITLEBAR_NON_DRAG = 'button, a, input, select, textarea, [contenteditable]:not([contenteditable="false"]), .tb-group, .window-controls';

/**
 * Custom chrome of the frameless desktop window: window buttons, maximise on
 * double-click, frame outline and resize edges. Does nothing in a browser.
 * @returns {{refreshChrome: function(): Promise<void>} | null}
 */
export function initWindowFrame(doc = document) {
    const host = desktopWindow(doc.defaultView);
    if (!host) return null;
    const root = doc.documentElement;
    const frame = doc.getElementById('window-frame');
    const edges = doc.getElementById('resize-handles');
    const controls = doc.getElementById('window-controls');
    const titlebar = doc.getElementById('titlebar');
    const maxButton = doc.getElementById('btn-window-maximize');
    const canAsk = typeof host.isMaximised === 'function';

    root.classList.add('is-desktop');

    async function isMaximised() {
        if (!canAsk) return false;
        try {
            return (await host.isMaximised()) === true;
        } catch {
            return false;
        }
    }

    async function refreshChrome() {
        if (!canAsk) return;
        const maximised = await isMaximised();
        root.classList.toggle('window--maximised', maximised);
        if (frame) frame.hidden = maximised;
        if (maxButton) {
            const icon = maxButton.querySelector('i');
            if (icon) icon.className = maximised ? 'fas fa-window-restore' : 'fas fa-window-maximize';
        }
    }
    const refreshSoon = () => setTimeout(refreshChrome, 50);
    const call = (op, ...args) => {
        try {
            const result = host[op](...args);
            if (result && typeof result.catch === 'function') result.catch(() => {});
        } catch {
            // The shell reports nothing back for window operations.
        }
    };

    if (controls) controls.hidden = false;
    doc.getElementById('btn-window-minimize')?.addEventListener('click', () => call('minimise'));
    maxButton?.addEventListener('click', () => {
        call('toggleMaximise');
        refreshSoon();
    });
    doc.getElementById('btn-window-close')?.addEventListener('click', () => call('quit'));

    titlebar?.addEventListener('dblclick', async (e) => {
        if (e.button !== 0) return;
        if (e.target instanceof Element && e.target.closest(TITLEBAR_NON_DRAG)) return;
        if (await isMaximised()) return;
        call(typeof host.maximise === 'function' ? 'maximise' : 'toggleMaximise');
        refreshSoon();
    });

    if (frame) frame.hidden = false;
    refreshChrome();
    let resizeTimer = null;
    doc.defaultView.addEventListener('resize', () => {
        clearTimeout(resizeTimer);
        resizeTimer = setTimeout(refreshChrome, 100);
    });

    if (edges && typeof host.startResize === 'function') {
        edges.hidden = false;
        for (const handle of edges.querySelectorAll('[data-edge]')) {
            handle.addEventListener('mousedown', (e) => {
                if (e.button !== 0) return;
                e.preventDefault();
                call('startResize', Number(handle.dataset.edge));
            });
        }
    }
    return { refreshChrome };
}

// ===========================================================================
// PANE LAYOUT
// ===========================================================================

const PANE_IDS = { palette: 'pane-palette', preview: 'pane-preview', inspector: 'pane-inspector' };
const TOGGLE_IDS = { palette: 'btn-toggle-palette', preview: 'btn-toggle-preview', inspector: 'btn-toggle-inspector' };

/**
 * The three panes and the preview height. While a pane is open at its default
 * size its variable is left to the style sheet, which also adapts it to
 * narrow windows; a closed pane's variable is 0 and a custom preview height
 * is set on the root element.
 */
export class PaneLayout {
    constructor({ doc = document, storage = pageStorage(), onApplied = null } = {}) {
        this.doc = doc;
        this.storage = storage;
        this.onApplied = onApplied;
        this.defaults = {
            paletteWidth: readPixelVariable(doc, '--palette-width', FALLBACK_PANE_SIZES.paletteWidth),
            inspectorWidth: readPixelVariable(doc, '--inspector-width', FALLBACK_PANE_SIZES.inspectorWidth),
            previewHeight: readPixelVariable(doc, '--preview-height', FALLBACK_PANE_SIZES.previewHeight),
        };
        this.layout = loadLayout(storage);
    }

    isOpen(name) {
        return this.layout[`${name}Open`] === true;
    }

    /** Current preview height in pixels: the custom one or the default. */
    previewHeight() {
        if (this.layout.previewHeight !== null) return this.layout.previewHeight;
        // With no custom height the root carries none, so this reads the
        // style sheet's value for the current window size.
        return readPixelVariable(this.doc, '--preview-height', this.defaults.previewHeight);
    }

    setPreviewHeight(px) {
        this.layout.previewHeight = px;
        this.doc.documentElement.style.setProperty('--preview-height', `${px}px`);
    }

    apply() {
        const style = this.doc.documentElement.style;
        const setOrDefault = (name, open, custom) => {
            if (!open) style.setProperty(name, '0px');
            else if (custom !== null && custom !== undefined) style.setProperty(name, `${custom}px`);
            else style.removeProperty(name);
        };
        setOrDefault('--palette-width', this.isOpen('palette'), null);
        setOrDefault('--inspector-width', this.isOpen('inspector'), null);
        setOrDefault('--preview-height', this.isOpen('preview'), this.layout.previewHeight);

        for (const name of PANE_NAMES) {
            const open = this.isOpen(name);
            const button = this.doc.getElementById(TOGGLE_IDS[name]);
            if (button) button.setAttribute('aria-pressed', open ? 'true' : 'false');
            const pane = this.doc.getElementById(PANE_IDS[name]);
            if (pane) {
                pane.classList.toggle('pane-collapsed', !open);
                pane.setAttribute('aria-hidden', open ? 'false' : 'true');
                pane.inert = !open;
            }
        }
        const handle = this.doc.getElementById('preview-resize-handle');
        if (handle) handle.classList.toggle('is-disabled', !this.isOpen('preview'));
        if (typeof this.onApplied === 'function') this.onApplied();
    }

    save() {
        saveLayout(this.layout, this.storage);
    }

    toggle(name) {
        if (!PANE_NAMES.includes(name)) return;
        this.layout[`${name}Open`] = !this.isOpen(name);
        this.apply();
        this.save();
    }
}

let activeLayout = null;

/** Opens or closes the palette, preview or inspector pane (buttons and Alt+1/2/3). */
export function togglePane(name) {
    if (activeLayout) activeLayout.toggle(name);
}

function initLayoutToggles(doc) {
    for (const name of PANE_NAMES) {
        doc.getElementById(TOGGLE_IDS[name])?.addEventListener('click', () => togglePane(name));
    }
}

// ===========================================================================
// PREVIEW CONTROLS
// ===========================================================================

export const PREVIEW_MODES = Object.freeze(['track', 'field', 'off']);

/** Mode buttons of the preview; the chosen mode is kept in `ui.previewMode`. */
export function initPreviewModeSelector({ doc = document, stateManager, onModeChange = null }) {
    const group = doc.getElementById('preview-mode');
    if (!group || !stateManager) return;
    const buttons = [...group.querySelectorAll('button[data-mode]')];
    const current = () => {
        const mode = stateManager.get('ui.previewMode');
        return PREVIEW_MODES.includes(mode) ? mode : 'track';
    };
    const show = () => {
        const mode = current();
        for (const button of buttons) {
            const active = button.dataset.mode === mode;
            button.classList.toggle('active', active);
            button.setAttribute('aria-pressed', active ? 'true' : 'false');
        }
    };
    for (const button of buttons) {
        button.addEventListener('click', () => {
            stateManager.set('ui.previewMode', button.dataset.mode, { skipHistory: true });
            show();
            if (typeof onModeChange === 'function') onModeChange(button.dataset.mode);
        });
    }
    // Undo, redo and opened projects can bring another mode back.
    stateManager.subscribeTo('ui.previewMode', show);
    show();
}

/** Drag handle under the preview: height follows the pointer within 80..600 px. */
export function initPreviewResizeHandle({ doc = document, layout }) {
    const handle = doc.getElementById('preview-resize-handle');
    if (!handle || !layout) return;
    handle.addEventListener('mousedown', (e) => {
        if (e.button !== 0 || !layout.isOpen('preview')) return;
        e.preventDefault();
        const startY = e.clientY;
        const startHeight = layout.previewHeight();
        doc.body.classList.add('is-resizing-preview');
        const onMove = (ev) => {
            layout.setPreviewHeight(clampPreviewHeight(startHeight + (ev.clientY - startY)));
        };
        const onUp = () => {
            doc.removeEventListener('mousemove', onMove);
            doc.removeEventListener('mouseup', onUp);
            doc.body.classList.remove('is-resizing-preview');
            layout.save();
            if (typeof layout.onApplied === 'function') layout.onApplied();
        };
        doc.addEventListener('mousemove', onMove);
        doc.addEventListener('mouseup', onUp);
    });
}

// ===========================================================================
// EFFECT PALETTE
// ===========================================================================

/** One card per effect type, in palette order. */
export function renderEffectPalette(doc = document) {
    const list = doc.getElementById('palette-list');
    if (!list) return;
    const cards = EFFECT_TYPES.map((effect) => {
        const item = doc.createElement('div');
        item.className = 'palette-item';
        item.draggable = true;
        item.dataset.type = effect.type;
        item.title = `${effect.label}: ${effect.subtitle}`;
        const swatch = doc.createElement('div');
        swatch.className = `palette-swatch bg-${effect.type}`;
        const text = doc.createElement('div');
        text.className = 'palette-text';
        const title = doc.createElement('span');
        title.className = 'palette-title';
        title.textContent = effect.label;
        const subtitle = doc.createElement('span');
        subtitle.className = 'palette-subtitle';
        subtitle.textContent = effect.subtitle;
        text.append(title, subtitle);
        item.append(swatch, text);
        return item;
    });
    list.replaceChildren(...cards);
}

// ===========================================================================
// PROJECT OPERATIONS
// ===========================================================================

/** The web site the online version's title links to. */
export const PRODUCT_SITE_URL = 'https://glowbard.example/';

/** "Selection: ..." for the status bar. */
export function formatSelectionStatus(selection, project) {
    const ids = Array.isArray(selection) ? selection : [];
    if (ids.length === 0) return 'Selection: none';
    if (ids.length > 1) return `Selection: ${ids.length} clips`;
    for (const track of project?.tracks || []) {
        const clip = (track.clips || []).find((c) => c.id === ids[0]);
        if (clip) return `Selection: ${clip.type}`;
    }
    return 'Selection: clip';
}

/** "Grid: 1s", "Grid: 250ms", or "Grid: —" for an unusable size. */
export function formatGridStatus(gridSize = 1000) {
    const g = Number(gridSize);
    if (!Number.isFinite(g) || g <= 0) return 'Grid: —';
    if (g % 1000 === 0) return `Grid: ${g / 1000}s`;
    return `Grid: ${g}ms`;
}

const STATUS_IDS = Object.freeze({
    statusProject: 'status-project',
    statusDirty: 'status-dirty',
    statusSelection: 'status-selection',
    statusSnap: 'status-snap',
    statusGrid: 'status-grid',
});

let statusElements = {};

/** Project name, dirty mark, selection, snap and grid read-outs. */
export function updateStatusBar(application = app, el = statusElements) {
    const state = application.stateManager?.state;
    if (!state) return;
    const name = application.projectService?.getProjectName?.() || state.project?.name || 'Untitled';
    if (el.statusProject) el.statusProject.textContent = name;
    if (el.statusDirty) el.statusDirty.hidden = state.isDirty !== true;
    if (el.statusSelection) el.statusSelection.textContent = formatSelectionStatus(state.selection, state.project);
    if (el.statusSnap) el.statusSnap.textContent = `Snap: ${state.ui?.snapEnabled ? 'On' : 'Off'}`;
    if (el.statusGrid) el.statusGrid.textContent = formatGridStatus(state.ui?.gridSize ?? 1000);
}

/** Wires the project buttons, the status bar and the online title link. */
export function initProjectOperations({ doc = document, application = app, timeline }) {
    const { projectService, errorHandler, stateManager } = application;
    const el = application.elements || {};
    statusElements = Object.fromEntries(Object.entries(STATUS_IDS).map(([key, id]) => [key, doc.getElementById(id)]));
    const showFailure = (message) => errorHandler.handle(message, { prefix: '' });
    const clearSelection = () => stateManager.update((s) => { s.selection = []; }, { skipHistory: true });

    const refresh = () => {
        clearSelection();
        timeline.populateInspector(null);
        timeline.buildTimeline();
        timeline.updatePlayheadUI();
        timeline.updateGridBackground();
        try {
            timeline.renderPreview();
        } catch {
            // A preview that cannot draw the new project yet is redrawn later.
        }
        updateStatusBar(application);
    };

    const on = (element, handler) => element?.addEventListener('click', handler);

    on(el.btnNew, async () => {
        const r = await projectService.createNew(true);
        if (!r.success) return;
        errorHandler.success(r.message);
        refresh();
    });
    on(el.btnSave, async () => {
        const r = await projectService.save();
        if (r.success) {
            if (r.message) errorHandler.success(r.message);
        } else {
            showFailure(r.message);
        }
        updateStatusBar(application);
    });
    on(el.btnSaveAs, async () => {
        const r = await projectService.save(null, true);
        if (r.success) errorHandler.success(r.message);
        else showFailure(r.message);
        updateStatusBar(application);
    });
    on(el.btnOpen, async () => {
        const r = await projectService.load();
        if (r.success) {
            errorHandler.success(r.message);
            refresh();
        } else if (r.message !== 'Load cancelled') {
            showFailure(r.message);
        }
    });
    on(el.btnExportBin, async () => {
        const r = await projectService.exportBinary();
        if (r.success) errorHandler.success(r.message);
        else showFailure(r.message);
    });
    on(el.btnSettings, () => {
        clearSelection();
        timeline.updateSelectionUI();
        if (stateManager.get('ui.selectedCue')) {
            stateManager.update((s) => { s.ui.selectedCue = null; }, { skipHistory: true });
        }
        timeline.populateInspector(null);
        updateStatusBar(application);
    });

    const win = doc.defaultView;
    for (const name of ['app:timeline-changed', 'app:selection-changed', 'app:grid-changed']) {
        win?.addEventListener(name, () => updateStatusBar(application));
    }
    // The dirty mark and the name follow every change of the document.
    stateManager.subscribeTo('isDirty', () => updateStatusBar(application));
    stateManager.subscribeTo('project', () => updateStatusBar(application));

    const title = doc.getElementById('app-title');
    if (title && projectService.backend?.kind === 'online') {
        title.style.cursor = 'pointer';
        title.title = `Visit ${PRODUCT_SITE_URL}`;
        title.addEventListener('click', () => {
            win?.open(PRODUCT_SITE_URL, '_blank', 'noopener,noreferrer');
        });
    }
    updateStatusBar(application);
    return { refresh, updateStatusBar: () => updateStatusBar(application) };
}

// ===========================================================================
// START-UP
// ===========================================================================

function showStartupFailure(doc, error) {
    const box = doc.createElement('div');
    box.className = 'startup-error';
    box.setAttribute('role', 'alert');
    const title = doc.createElement('strong');
    title.textContent = 'Glowbard Studio could not start';
    const detail = doc.createElement('span');
    detail.textContent = error && error.message ? error.message : String(error);
    box.append(title, detail);
    doc.body.append(box);
}

/** Starts the application in the page. */
export async function start(doc = document) {
    if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark('glowbard:start');
    const result = await app.init();
    if (!result.success) {
        showStartupFailure(doc, result.error);
        return result;
    }
    const { stateManager, undoController } = app;

    // The timeline functions exist from step 6 on; layout changes before
    // then redraw nothing.
    let timeline = null;
    const redrawAfterLayout = () => {
        timeline?.updatePlayheadUI();
        timeline?.updateGridBackground();
    };

    // 1. Window frame and title bar.
    initWindowFrame(doc);

    // 2. Layout toggles; manual, about, upload and binary inspector dialogs
    //    are wired here too; then the saved layout is applied.
    initLayoutToggles(doc);
    activeLayout = new PaneLayout({ doc, onApplied: redrawAfterLayout });
    activeLayout.apply();

    // 3. Preview mode selector.
    initPreviewModeSelector({ doc, stateManager, onModeChange: () => timeline?.renderPreview() });

    // 4. Preview canvas sizing and the field-view drag go here.

    // 5. Preview height handle.
    initPreviewResizeHandle({ doc, layout: activeLayout });

    // 6. Controllers: theme manager and the menu action table; then the
    //    timeline module.
    timeline = initTimeline({
        stateManager,
        timelineController: app.timelineController,
        cueController: app.cueController,
        audioService: app.audioService,
        errorHandler: app.errorHandler,
        elements: app.elements,
    });

    // 7. Sidebar mode manager and menu renderer.

    // 8. Effect palette (dragging onto lanes is wired with the timeline).
    renderEffectPalette(doc);

    // 9. Project operations and status bar; device status joins here.
    initProjectOperations({ doc, application: app, timeline });

    // 10. Undo and redo buttons; the keyboard controller.
    const afterHistoryStep = () => {
        timeline.buildTimeline();
        timeline.updateSelectionUI();
    };
    app.elements.btnUndo?.addEventListener('click', () => {
        undoController.undo();
        afterHistoryStep();
    });
    app.elements.btnRedo?.addEventListener('click', () => {
        undoController.redo();
        afterHistoryStep();
    });

    // 11. Clip keyboard navigation, clipboard, pointer editing and drops.
    // 12. Transport and volume.
    // 13. Zoom, grid, track buttons and timeline scrolling.

    // 14. First render.
    firstRender(timeline);
    return result;
}

/** Timeline, playhead, time, grid, clipboard buttons and the inspector. */
function firstRender(timeline) {
    timeline.buildTimeline();
    timeline.updatePlayheadUI();
    timeline.updateTimeDisplay();
    timeline.updateGridBackground();
    // The clipboard buttons are refreshed here once the clipboard is wired.
    timeline.populateInspector(null);
    if (typeof performance !== 'undefined' && typeof performance.mark === 'function') {
        performance.mark('glowbard:first-render');
    }
    document.documentElement.dataset.ready = 'true';
    // Panes take their saved sizes without animating at start-up.
    requestAnimationFrame(() => requestAnimationFrame(() => document.documentElement.classList.remove('is-starting')));
    window.dispatchEvent(new CustomEvent('app:ready'));
}

if (typeof document !== 'undefined') {
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', () => { start(); }, { once: true });
    } else {
        start();
    }
}
