// The status bar's read-outs: project name with its unsaved-changes mark, the
// selection, snap and grid. (The history read-out is the undo controller's
// and the device status is its own module's.) Every text is set as plain text.

import { selectionSummary } from '../core/clipSelection.js';
import { formatClock } from '../core/time.js';

/**
 * "Selection: ..." for the status bar: what is selected (the one clip's
 * type, or the count), the time it spans and its length, and the selected
 * cue: "Selection: 3 clips · 00:02.00–00:07.00 (5.00 s) + Cue A".
 */
export function formatSelectionStatus(selection, project, selectedCue = null) {
    const ids = Array.isArray(selection) ? selection : [];
    const cue = selectedCue ? `Cue ${selectedCue}` : '';
    if (ids.length === 0) return `Selection: ${cue || 'none'}`;
    const { count, start, end, type } = selectionSummary(project?.tracks, ids);
    let text = ids.length > 1 ? `${ids.length} clips` : type ?? 'clip';
    if (count > 0) text += ` · ${formatClock(start)}–${formatClock(end)} (${((end - start) / 1000).toFixed(2)} s)`;
    return `Selection: ${text}${cue ? ` + ${cue}` : ''}`;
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

/** Store paths the read-outs show. */
export const STATUS_PATHS = Object.freeze(['project', 'isDirty', 'filePath', 'selection', 'ui.selectedCue', 'ui.snapEnabled', 'ui.gridSize']);

/**
 * Keeps the read-outs current: they follow the store, drawn at most once per
 * display frame through the frame scheduler (`frames`).
 * @returns {{update: function(): void}}
 */
export function initStatusBar({ doc = document, stateManager, frames, projectService = null }) {
    const el = Object.fromEntries(Object.entries(STATUS_IDS).map(([key, id]) => [key, doc.getElementById(id)]));

    function update() {
        const state = stateManager?.state;
        if (!state) return;
        const name = projectService?.getProjectName?.() || state.project?.name || 'Untitled';
        if (el.project) el.project.textContent = name;
        if (el.dirty) el.dirty.hidden = state.isDirty !== true;
        if (el.selection) el.selection.textContent = formatSelectionStatus(state.selection, state.project, state.ui?.selectedCue);
        if (el.snap) el.snap.textContent = `Snap: ${state.ui?.snapEnabled ? 'On' : 'Off'}`;
        if (el.grid) el.grid.textContent = formatGridStatus(state.ui?.gridSize ?? 1000);
    }

    frames.watch(stateManager, STATUS_PATHS, update);
    update();
    return { update };
}
