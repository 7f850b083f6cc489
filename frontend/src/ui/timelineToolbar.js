// The timeline toolbar's own controls: the snap checkbox, the grid list and
// the zoom slider, and the look of the cue buttons. They follow the store (a project opened or created, undo
// and redo bring other settings back), drawn through the frame scheduler, so
// they never show something other than what snapping and the view use. The
// buttons run through the action registry (core/actions.js); their enabled
// states are ui/toolbarStates.js's.

import { isBeatGrid } from '../core/snapping.js';
import { cueColor, cueHasTime } from '../controllers/CueController.js';

/** Store paths the controls show. */
export const TOOLBAR_PATHS = Object.freeze(['ui.snapEnabled', 'ui.gridSize']);

/**
 * @param {object} deps
 * @param {Document} [deps.doc]
 * @param {object} deps.stateManager
 * @param {object} deps.frames       the frame scheduler
 * @param {object} deps.controller   TimelineController (the settings' write path)
 * @param {object} deps.timeline     ui/timeline.js (beatGridStatus)
 * @param {object} [deps.notices]    the error handler (a beat grid without beats says why)
 * @returns {{syncControls: function(): void, dispose: function(): void}}
 */
export function initTimelineToolbar({ doc = document, stateManager, frames, controller, timeline, notices = null }) {
    const snap = doc.getElementById('chk-snap');
    const grid = doc.getElementById('sel-grid');
    const zoom = doc.getElementById('zoom-slider');
    const stops = [];
    const on = (node, type, handler) => {
        if (!node) return;
        node.addEventListener(type, handler);
        stops.push(() => node.removeEventListener(type, handler));
    };

    on(snap, 'change', () => controller.setSnapEnabled(snap.checked));
    on(grid, 'change', () => {
        if (isBeatGrid(grid.value)) {
            controller.setGridSize(grid.value);
            const status = timeline.beatGridStatus?.();
            if (status && !status.ok) notices?.warning(status.message);
            return;
        }
        const ms = parseInt(grid.value, 10);
        if (Number.isFinite(ms)) controller.setGridSize(ms);
    });
    on(zoom, 'input', () => {
        const z = parseInt(zoom.value, 10);
        if (Number.isFinite(z)) controller.setZoom(z);
    });

    const syncControls = () => {
        const ui = stateManager.get('ui') || {};
        if (snap) snap.checked = ui.snapEnabled !== false;
        if (grid && [...grid.options].some((o) => o.value === String(ui.gridSize))) grid.value = String(ui.gridSize);
    };
    stops.push(frames.watch(stateManager, TOOLBAR_PATHS, syncControls));
    syncControls();

    // The cue buttons (they run through the action registry) in their cues' colours; a set cue's is tinted.
    const cueButtons = [...doc.querySelectorAll('.cue-btn[data-cue-id]')];
    for (const button of cueButtons) button.style.setProperty('--cue-color', cueColor(button.dataset.cueId));
    const showCues = () => {
        const cues = stateManager.get('project.cues') || [];
        for (const button of cueButtons) button.classList.toggle('is-set', cueHasTime(cues.find((c) => c && c.id === button.dataset.cueId)));
    };
    stops.push(frames.watch(stateManager, ['project.cues'], showCues));
    showCues();

    // Pressed while clips show their own colours (the view setting's default).
    const clipColors = doc.getElementById('btn-clip-colors');
    const showClipColors = () => showPressed(clipColors, stateManager.get('ui.clipColors') !== 'type');
    stops.push(frames.watch(stateManager, ['ui.clipColors'], showClipColors));
    showClipColors();
    return {
        syncControls,
        dispose: () => stops.splice(0).forEach((stop) => stop()),
    };
}

/** A toggle button's pressed state (and its accent) after a toggle. */
export function showPressed(button, on) {
    if (!button) return;
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    button.classList.toggle('is-active', on);
}
