// The status bar's read-outs: project name with its unsaved-changes mark, the
// selection, snap and grid. (The history read-out is the undo controller's
// and the device status is its own module's.) Every text is set as plain text.

import { APP_EVENTS, listenAppEvent } from '../core/events.js';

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

const BEAT_GRID_NAMES = Object.freeze({ bar: 'Bars', beat: 'Beats', 'beat/2': '½ beat', 'beat/4': '¼ beat', 'beat/8': '⅛ beat' });

/** "Grid: 1s", "Grid: 250ms", "Grid: Beats", or "Grid: —" for an unusable size. */
export function formatGridStatus(gridSize = 1000) {
    if (typeof gridSize === 'string' && BEAT_GRID_NAMES[gridSize]) return `Grid: ${BEAT_GRID_NAMES[gridSize]}`;
    const g = Number(gridSize);
    if (!Number.isFinite(g) || g <= 0) return 'Grid: —';
    if (g % 1000 === 0) return `Grid: ${g / 1000}s`;
    return `Grid: ${g}ms`;
}

const STATUS_IDS = Object.freeze({
    project: 'status-project',
    dirty: 'status-dirty',
    selection: 'status-selection',
    snap: 'status-snap',
    grid: 'status-grid',
});

/**
 * Keeps the read-outs current: on every change of the document or its dirty
 * flag, and on the timeline, selection and grid events.
 * @returns {{update: function(): void}}
 */
export function initStatusBar({ doc = document, stateManager, projectService = null }) {
    const el = Object.fromEntries(Object.entries(STATUS_IDS).map(([key, id]) => [key, doc.getElementById(id)]));

    function update() {
        const state = stateManager?.state;
        if (!state) return;
        const name = projectService?.getProjectName?.() || state.project?.name || 'Untitled';
        if (el.project) el.project.textContent = name;
        if (el.dirty) el.dirty.hidden = state.isDirty !== true;
        if (el.selection) el.selection.textContent = formatSelectionStatus(state.selection, state.project);
        if (el.snap) el.snap.textContent = `Snap: ${state.ui?.snapEnabled ? 'On' : 'Off'}`;
        if (el.grid) el.grid.textContent = formatGridStatus(state.ui?.gridSize ?? 1000);
    }

    const win = doc.defaultView;
    listenAppEvent(win, APP_EVENTS.TIMELINE_CHANGED, update);
    listenAppEvent(win, APP_EVENTS.SELECTION_CHANGED, update);
    listenAppEvent(win, APP_EVENTS.GRID_CHANGED, update);
    // The dirty mark and the name follow every change of the document.
    stateManager.subscribeTo('isDirty', update);
    stateManager.subscribeTo('project', update);
    update();
    return { update };
}
