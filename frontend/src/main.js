// Page entry: the composition root. It creates the pieces of the page, hands
// each its dependencies and starts them, in the start-up order below; the
// pieces themselves live in core/, ui/, controllers/, services/ and views/.
// Importing this module has no side effects, so the effect vocabulary and the
// clip factory can be used without a page (tests, tools); the application
// starts only when a document is present.
//
// Start-up order: the application object initialises itself (store, services,
// undo controller, element map, title), then `start` wires the window frame,
// the pane layout, the preview controls, the timeline module, the effect
// palette, the status bar and the project commands, binds the toolbar buttons
// to the action registry, draws the first frame and then opens a project file
// handed to the desktop program.

import { app } from './core/Application.js';
import { ActionRegistry, CLIPBOARD_ACTION_IDS, studioActions } from './core/actions.js';
import { initTimeline } from './timeline.js';
import { initWindowFrame } from './ui/windowFrame.js';
import { initPaneLayout } from './ui/paneLayout.js';
import { initPreviewModeSelector, initPreviewResizeHandle } from './ui/previewControls.js';
import { initEffectPalette } from './ui/effectPalette.js';
import { initStatusBar } from './ui/statusBar.js';
import { initProjectOperations } from './ui/projectOperations.js';
import { initBinaryInspector } from './ui/BinaryInspector.js';
import { initHelpDialogs } from './ui/helpDialogs.js';
import { ThemeManager } from './controllers/ThemeManager.js';
import { SidebarModeManager } from './controllers/SidebarModeManager.js';
import { MenuRenderer, MENU_PAGES } from './views/MenuRenderer.js';
import { initTimelineToolbar, showPressed } from './ui/timelineToolbar.js';
import { initPreview } from './ui/previewPane.js';
import { initPicoStatus } from './ui/picoStatus.js';
import { initUpload } from './ui/upload.js';
import { initOpenRequests } from './ui/openRequests.js';
import { showConfirm } from './utils.js';
import { Transport, initTransport } from './ui/transport.js';
import { initTimelinePointer } from './ui/timelinePointer.js';
import { BeatService } from './services/BeatService.js';
import { Metronome } from './services/Metronome.js';

export {
    EFFECT_TYPES,
    EFFECT_TYPE_KEYS,
    EFFECT_LABELS,
    EFFECT_SUBTITLES,
    EFFECT_DEFAULTS,
    getDefaultProps,
    createDefaultClip,
} from './core/effects.js';

let paneLayout = null;
let binaryInspector = null;

/** Opens or closes the palette, preview or inspector pane; other names are ignored. */
export function togglePane(name) {
    paneLayout?.toggle(name);
}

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

const mark = (name) => {
    if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(name);
};

/** Opens the binary inspector dialog (the sidebar menu's "Inspect Binary"). */
export function openBinaryInspector() {
    binaryInspector?.open();
}

/** Starts the application in the page. */
export async function start(doc = document) {
    mark('glowbard:start');
    const result = await app.init();
    if (!result.success) {
        showStartupFailure(doc, result.error);
        return result;
    }
    const { stateManager, undoController, timelineController, projectService, errorHandler, elements } = app;
    const actions = new ActionRegistry();
    // The timeline exists from step 6 on; layout changes before then redraw nothing.
    let timeline = null;

    // 1. Window frame and title bar.
    initWindowFrame(doc);

    // 2. Dialogs (manual, about, upload progress, binary inspector), then the
    //    saved pane layout.
    binaryInspector = initBinaryInspector({
        doc,
        getProject: () => stateManager.get('project'),
        saveExport: (name, text, type) => projectService.backend.saveTextFile(name, text, type),
        onExportResult: (result) => reportExport(errorHandler, result),
    });
    const helpDialogs = initHelpDialogs({ doc });
    paneLayout = initPaneLayout({
        doc,
        onApplied: () => {
            timeline?.updatePlayheadUI();
            timeline?.updateGridBackground();
        },
    });

    // 3. Preview mode selector.
    initPreviewModeSelector({ doc, stateManager });

    // 4. Preview renderer: canvas sizing, redraws and the field-view drag.
    const preview = initPreview({ doc, stateManager, elements });
    app.preview = preview;

    // 5. Preview height handle.
    initPreviewResizeHandle({ doc, layout: paneLayout });

    // 6. Theme manager (the saved theme is already on the root: themeBoot.js);
    //    then the timeline module. A theme change rebuilds the timeline and
    //    redraws the preview.
    const themes = new ThemeManager({ doc }).init({
        toggleButton: doc.getElementById('btn-theme-toggle'),
        onThemeChange: () => {
            timeline?.buildTimeline();
            preview.redraw();
        },
    });
    const beats = new BeatService({ stateManager, win: doc.defaultView });
    projectService.beatGrids = beats;
    const metronome = new Metronome({
        audioService: app.audioService, stateManager, getBeats: () => timeline.getTimelineRenderer().beatTimes(),
    });
    timeline = initTimeline({
        stateManager,
        controller: timelineController,
        beats,
        errorHandler,
        elements,
        win: doc.defaultView,
        audioService: app.audioService,
        getController: (name) => app.getController(name),
    });
    // The timeline module's functions (with the inspector renderer that the
    // sidebar saves and restores) are reachable from the application object.
    app.timeline = timeline;

    // 7. Sidebar mode manager and menu renderer, over the action registry.
    const sidebar = new SidebarModeManager({ doc }).init({
        inspectorRenderer: timeline.getInspectorRenderer?.() ?? null,
        pane: doc.getElementById('pane-inspector'),
        title: doc.getElementById('sidebar-title'),
        icon: doc.getElementById('sidebar-icon'),
        backButton: doc.getElementById('btn-sidebar-back'),
        closeButton: doc.getElementById('btn-sidebar-close'),
        menuButton: doc.getElementById('btn-menu'),
    });
    new MenuRenderer({ doc }).init({
        sidebarManager: sidebar,
        content: doc.getElementById('menu-content'),
        title: doc.getElementById('sidebar-title'),
        backButton: doc.getElementById('btn-sidebar-back'),
        themeManager: themes,
        actions: menuHandlers(actions),
    });

    // 8. Effect palette (dragging onto lanes is the timeline's pointer editing).
    initEffectPalette({ doc });

    // 9. Status bar and project commands; device status.
    const statusBar = initStatusBar({ doc, stateManager, projectService });
    const project = initProjectOperations({ doc, projectService, errorHandler, stateManager, timeline, statusBar });
    initPicoStatus({ doc, backend: projectService.backend });
    const upload = initUpload({ doc, projectService, errorHandler, showConfirm, events: doc.defaultView.deskhost?.events });

    // 10. The studio's commands on the toolbar buttons; the keyboard controller
    //     runs the same registry.
    //     The transport's play, stop and to-start are commands too (12).
    const transport = createTransport(doc, timeline, preview);
    actions.register(studioActions({
        project,
        undoController,
        afterHistoryStep: () => {
            timeline.buildTimeline();
            timeline.updateSelectionUI();
        },
        panes: paneLayout,
        timeline: {
            controller: timelineController, stateManager, view: timeline,
            metronome: { toggle: () => showPressed(doc.getElementById('btn-metronome'), metronome.toggle()) },
        },
        transport,
        upload,
        dialogs: { inspect: openBinaryInspector, about: helpDialogs.openAbout, manual: helpDialogs.openManual },
        themes,
        cues: app.cueController,
    }));
    actions.bindButtons(doc);

    // 11. Clip keyboard navigation, clipboard, pointer editing and drops.
    initTimelinePointer({
        doc, stateManager, controller: timelineController, timeline, elements, errorHandler,
        audioService: app.audioService, getCueController: () => app.getController('cue'),
    });
    app.keyboardController.init({
        actions,
        timelineController,
        cueController: app.cueController,
        modalChecks: [dialogCheck(doc, helpDialogs, 'about'), dialogCheck(doc, helpDialogs, 'manual')],
        callbacks: {
            onBuildTimeline: () => timeline.buildTimeline(),
            onUpdateSelectionUI: () => timeline.updateSelectionUI(),
            onRevealClip: (clipId) => timeline.revealClip(clipId),
            onUpdateClipboardUI: () => actions.refreshButtons(doc, CLIPBOARD_ACTION_IDS),
        },
        doc,
    });
    // 12. Transport and volume; Space plays and pauses (a keyboard shortcut).
    initTransport({ transport, elements: transportElements(doc, elements), eventTarget: doc.defaultView, bindButtons: false });
    // 13. Zoom, grid, track buttons and timeline scrolling.
    initTimelineToolbar({ doc, stateManager, controller: timelineController, timeline, actions, statusBar, notices: errorHandler });

    // 14. First render; then the beats of loaded audio are looked for.
    firstRender(doc, timeline);
    beats.watch();

    // 15. Project files handed to the desktop program (command line, later launches).
    initOpenRequests({ events: doc.defaultView.deskhost?.events, openRequested: project.openRequested });
    return result;
}

// Every action name of the menu runs the registry's command of that name
// (commands that have not joined yet do nothing).
function menuHandlers(actions) {
    const names = new Set();
    for (const page of Object.values(MENU_PAGES)) for (const item of page.items) if (item.action) names.add(item.action);
    return Object.fromEntries([...names].map((name) => [name, (...args) => actions.run(name, ...args)]));
}

// A help dialog as Escape sees it: open while its aria-hidden is "false".
function dialogCheck(doc, helpDialogs, name) {
    return {
        isOpen: () => doc.getElementById(`${name}-modal`)?.getAttribute('aria-hidden') === 'false',
        close: () => helpDialogs.close(name),
    };
}

// Exports of the binary inspector: failures are shown, cancelling is quiet.
function reportExport(errorHandler, result) {
    if (typeof result !== 'string' || result === 'OK' || result === 'Cancelled') return;
    if (result.startsWith('Saved') || result.startsWith('Success')) errorHandler.success(result);
    else errorHandler.handle(new Error(result), { prefix: '' });
}

/** The transport over the audio engine; the playhead moves through the timeline controller. */
function createTransport(doc, timeline, preview) {
    const { stateManager, audioService, errorHandler, elements, timelineController } = app;
    return new Transport({
        stateManager,
        audioService,
        setCurrentTime: (ms) => timelineController.setCurrentTime(ms),
        view: { ...timeline, renderPreview: preview.renderPreview },
        elements: transportElements(doc, elements),
        errorHandler,
    });
}

function transportElements(doc, elements) {
    const { btnPlay, btnStop, btnToStart, volSlider } = elements;
    return { btnPlay, btnStop, btnToStart, volSlider, volIcon: doc.getElementById('vol-icon') };
}

/** Timeline, playhead, time and grid; then the page is marked ready. */
function firstRender(doc, timeline) {
    timeline.buildTimeline();
    timeline.updatePlayheadUI();
    timeline.updateTimeDisplay();
    timeline.updateGridBackground();
    timeline.populateInspector(null);
    mark('glowbard:first-render');
    const root = doc.documentElement;
    root.dataset.ready = 'true';
    // Panes take their saved sizes without animating at start-up.
    requestAnimationFrame(() => requestAnimationFrame(() => root.classList.remove('is-starting')));
}

if (typeof document !== 'undefined') {
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', () => { start(); }, { once: true });
    } else {
        start();
    }
}
