// Page entry: the composition root. It builds every piece of the page in one
// place, in one order, and starts them. Nothing here draws: the views follow
// the store through the one frame scheduler. Importing this module has no side
// effects (the effect vocabulary and clip factory serve tests and tools); the
// studio starts only in a page. `window.app` holds the built pieces.

import { StateManager, createInitialState } from './core/StateManager.js';
import { ErrorHandler } from './core/ErrorHandler.js';
import { getBackend } from './core/backend.js';
import { ActionRegistry, studioActions } from './core/actions.js';
import { APP_EVENTS, listenAppEvent } from './core/events.js';
import { AudioService } from './services/AudioService.js';
import { ProjectService } from './services/ProjectService.js';
import { BeatService } from './services/BeatService.js';
import { Metronome } from './services/Metronome.js';
import { AutoSave } from './services/AutoSave.js';
import { UndoController } from './controllers/UndoController.js';
import { TimelineController } from './controllers/TimelineController.js';
import { CueController } from './controllers/CueController.js';
import { KeyboardController } from './controllers/KeyboardController.js';
import { ThemeManager } from './controllers/ThemeManager.js';
import { createSettingsEdits } from './controllers/settingsEdits.js';
import { FrameScheduler } from './views/FrameScheduler.js';
import { InspectorRenderer } from './views/InspectorRenderer.js';
import { buildElementMap } from './ui/elements.js';
import { initWindowTitle } from './ui/windowTitle.js';
import { showStartupFailure } from './ui/startupFailure.js';
import { showConfirm } from './ui/confirmDialog.js';
import { initTimeline } from './ui/timeline.js';
import { initSidebar } from './ui/sidebar.js';
import { initWindowFrame } from './ui/windowFrame.js';
import { initPaneLayout } from './ui/paneLayout.js';
import { initPreviewModeSelector, initPreviewResizeHandle } from './ui/previewControls.js';
import { initEffectPalette } from './ui/effectPalette.js';
import { initStatusBar } from './ui/statusBar.js';
import { initProjectOperations } from './ui/projectOperations.js';
import { initBinaryInspector, reportExport } from './ui/binaryInspector.js';
import { initHelpDialogs, helpDialogChecks } from './ui/helpDialogs.js';
import { initTimelineToolbar, showPressed } from './ui/timelineToolbar.js';
import { initToolbarStates } from './ui/toolbarStates.js';
import { initPreview } from './ui/previewPane.js';
import { initPicoStatus } from './ui/picoStatus.js';
import { initUpload } from './ui/upload.js';
import { initOpenRequests } from './ui/openRequests.js';
import { Transport, initTransport, transportElements } from './ui/transport.js';
import { initTimelinePointer } from './ui/timelinePointer.js';
import { initRecovery } from './ui/recovery.js';
import { warmUpGenerator } from './core/binaryGeneratorWasm.js';
import { initVideoExport } from './ui/videoExportDialog.js';
import { initGenerateShow } from './ui/generateShow.js';

export {
    EFFECT_TYPES, EFFECT_TYPE_KEYS, EFFECT_LABELS, EFFECT_SUBTITLES, EFFECT_DEFAULTS, getDefaultProps, createDefaultClip,
} from './core/effects.js';

const mark = (name) => globalThis.performance?.mark?.(name);

let built = null;

/** Opens or closes the palette, preview or inspector pane; other names are ignored. */
export function togglePane(name) {
    built?.panes.toggle(name);
}

/** Opens the binary inspector dialog (the sidebar menu's "Inspect Binary"). */
export function openBinaryInspector() {
    built?.binaryInspector.open();
}

/** Builds the studio in the page and starts it; resolves to {success} or {success: false, error}. */
export async function start(doc = document) {
    mark('glowbard:start');
    try {
        const app = compose(doc);
        built = app;
        doc.defaultView.app = app;
        // Everything drawn once from the store as it stands; then the page is ready.
        app.frames.flushNow();
        mark('glowbard:first-render');
        const root = doc.documentElement;
        root.dataset.ready = 'true';
        // Panes take their saved sizes without animating at start-up.
        requestAnimationFrame(() => requestAnimationFrame(() => root.classList.remove('is-starting')));
        app.beats.watch();
        initOpenRequests({ events: doc.defaultView.deskhost?.events, openRequested: app.project.openRequested });
        app.recovery.offerAtStart();
        setTimeout(() => warmUpGenerator(), 3000); // the first compile then runs optimised code
        return { success: true };
    } catch (error) {
        console.error('Start-up failed:', error);
        showStartupFailure(doc, error);
        return { success: false, error };
    }
}

function compose(doc) {
    const win = doc.defaultView;
    // Store, notices and the frame scheduler every view draws through.
    const stateManager = new StateManager(createInitialState());
    const frames = new FrameScheduler({ requestFrame: (fn) => win.requestAnimationFrame(fn) });
    const elements = buildElementMap((id) => doc.getElementById(id));
    const errorHandler = new ErrorHandler();
    errorHandler.init(elements.toast || null);
    listenAppEvent(win, APP_EVENTS.TOAST, (e) => errorHandler.showToast(e.detail, 'info'));

    // Services.
    const backend = getBackend();
    const audioService = new AudioService(stateManager, { keepFile: backend.keepAudio, releaseSource: backend.releaseAudio });
    const beats = new BeatService({ stateManager, win });
    const projectService = new ProjectService(stateManager, audioService, backend, { showConfirm, beatGrids: beats });
    const autoSave = new AutoSave({ stateManager, projectService, errorHandler }).start();
    const recovery = initRecovery({ doc, win, stateManager, projectService, audioService, errorHandler, autoSave });

    // Controllers: the only writers of the document.
    const undoController = new UndoController(stateManager, errorHandler);
    undoController.init({ undoButton: elements.btnUndo, redoButton: elements.btnRedo, statusElement: elements.statusHistory });
    const timelineController = new TimelineController(stateManager, errorHandler, { getBeatPoints: () => beats.points() });
    const cueController = new CueController(stateManager, errorHandler);
    const settings = createSettingsEdits(stateManager);

    // Window, dialogs, panes.
    initWindowFrame(doc, { onClose: recovery.requestClose });
    initWindowTitle({ doc, stateManager, frames, projectService });
    const binaryInspector = initBinaryInspector({
        doc,
        getProject: () => stateManager.get('project'),
        saveExport: (name, text, type) => projectService.backend.saveTextFile(name, text, type),
        onExportResult: (result) => reportExport(errorHandler, result),
    });
    const helpDialogs = initHelpDialogs({ doc });
    const panes = initPaneLayout({ doc });
    initPreviewModeSelector({ doc, stateManager });
    const preview = initPreview({ doc, stateManager, frames, settings, elements });
    initPreviewResizeHandle({ doc, layout: panes });
    const themes = new ThemeManager({ doc }).init({ toggleButton: doc.getElementById('btn-theme-toggle') });

    // Views of the timeline and the inspector, following the store.
    const timeline = initTimeline({ stateManager, controller: timelineController, cueController, frames, elements, win, beats, errorHandler });
    const inspector = new InspectorRenderer({
        stateManager, container: elements.inspector, doc, win, audioService, settings,
        getTimelineController: () => timelineController, getCueController: () => cueController,
    });
    inspector.watch(frames);
    initEffectPalette({ doc });
    initStatusBar({ doc, stateManager, frames, projectService });
    initPicoStatus({ doc, backend: projectService.backend });

    // Commands: one registry for buttons, keys and the menu.
    const project = initProjectOperations({ doc, projectService, errorHandler, timelineController, cueController });
    const upload = initUpload({ doc, projectService, errorHandler, showConfirm, events: win.deskhost?.events });
    const metronome = new Metronome({ audioService, stateManager, getBeats: () => beats.points() });
    const transport = new Transport({
        stateManager, audioService, errorHandler, elements: transportElements(doc, elements),
        setCurrentTime: (ms) => timelineController.setCurrentTime(ms),
        // The views that follow the playhead draw in the frame the playback step ran in.
        afterFrame: () => frames.flushNow(),
    });
    const actions = new ActionRegistry().register(studioActions({
        project, undoController, panes,
        timeline: {
            controller: timelineController, stateManager, view: timeline,
            metronome: { toggle: () => showPressed(doc.getElementById('btn-metronome'), metronome.toggle()) },
        },
        transport,
        upload,
        dialogs: {
            inspect: () => binaryInspector.open(), about: helpDialogs.openAbout, manual: helpDialogs.openManual,
            recover: recovery.openDialog, quit: win.deskhost ? recovery.requestClose : undefined,
        },
        themes,
        cues: cueController,
        video: initVideoExport({ doc, stateManager, audioService, backend: projectService.backend, notices: errorHandler }),
        generate: initGenerateShow({ doc, stateManager, beats, controller: timelineController, notices: errorHandler }),
    }));
    actions.bindButtons(doc);
    initSidebar({ doc, inspector, themes, actions });
    initToolbarStates({ doc, stateManager, actions, frames });

    // Input: pointer editing and drops, keys, transport controls, toolbar.
    initTimelinePointer({ doc, stateManager, controller: timelineController, cueController, timeline, elements, errorHandler, audioService });
    const keyboardController = new KeyboardController(stateManager, errorHandler).init({
        actions, timelineController, cueController, modalChecks: helpDialogChecks(doc, helpDialogs),
        revealClip: (clipId) => timeline.revealClip(clipId), doc,
    });
    initTransport({ transport, elements: transportElements(doc, elements), eventTarget: win, bindButtons: false });
    initTimelineToolbar({ doc, controller: timelineController, stateManager, frames, timeline, notices: errorHandler });

    return {
        stateManager, frames, elements, errorHandler, audioService, beats, projectService, autoSave, undoController,
        timelineController, cueController, settings, keyboardController, timeline, inspector, preview, actions, project,
        transport, themes, panes, binaryInspector, recovery,
    };
}

if (typeof document !== 'undefined') {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => { start(); }, { once: true });
    else start();
}
