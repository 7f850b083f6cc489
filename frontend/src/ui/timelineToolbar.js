// The timeline toolbar's own controls: the snap checkbox, the grid list and
// the zoom slider, and the enabled states of the commands that follow the
// selection and the clipboard (copy, paste, duplicate, zoom to selection).
// The buttons themselves run through the action registry (core/actions.js).
//
// The snap box and the grid list are kept in step with the store whenever the
// view settings are replaced (a project opened or created, undo and redo), so
// they never show something other than what snapping uses.

import { CLIPBOARD_ACTION_IDS } from '../core/actions.js';
import { BEAT_GRIDS } from '../controllers/TimelineController.js';

/**
 * @param {object} deps
 * @param {Document} [deps.doc]
 * @param {object} deps.stateManager
 * @param {object} deps.controller   TimelineController
 * @param {object} deps.timeline     the timeline module's functions
 * @param {object} deps.actions      the action registry
 * @param {{update: function(): void}} [deps.statusBar]
 * @param {object} [deps.notices]    the error handler (a beat grid without beats says why)
 * @returns {{refreshButtons: function(): void, syncControls: function(): void, dispose: function(): void}}
 */
export function initTimelineToolbar({ doc = document, stateManager, controller, timeline, actions, statusBar = null, notices = null }) {
    const snap = doc.getElementById('chk-snap');
    const grid = doc.getElementById('sel-grid');
    const zoom = doc.getElementById('zoom-slider');
    const stops = [];
    const on = (node, type, handler) => {
        if (!node) return;
        node.addEventListener(type, handler);
        stops.push(() => node.removeEventListener(type, handler));
    };

    on(snap, 'change', () => {
        controller.setSnapEnabled(snap.checked);
        timeline.updateGridBackground();
        statusBar?.update();
    });
    on(grid, 'change', () => {
        if (BEAT_GRIDS[grid.value]) {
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

    const refreshButtons = () => actions.refreshButtons(doc, CLIPBOARD_ACTION_IDS);
    const syncControls = () => {
        const ui = stateManager.get('ui') || {};
        if (snap) snap.checked = ui.snapEnabled !== false;
        if (grid && [...grid.options].some((o) => o.value === String(ui.gridSize))) grid.value = String(ui.gridSize);
    };
    stops.push(
        stateManager.subscribeTo('selection', refreshButtons),
        stateManager.subscribeTo('clipboard', refreshButtons),
        stateManager.subscribeTo('ui', syncControls),
    );
    refreshButtons();
    syncControls();
    return {
        refreshButtons,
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
