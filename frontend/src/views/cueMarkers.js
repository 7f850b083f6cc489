// Cue markers on the ruler and the ruler's cue menu.
//
// The painter draws one marker per cue that has a time (enabled or not) into
// the ruler's cue layer; the timeline view calls it on every rebuild and on
// `updateCueMarkers`. The ruler input lets a marker be clicked (select its
// cue), dragged with the left button (the marker follows the pointer, the
// document changes once, on release, as one undo step) and sets or moves a
// cue from the menu of a right click. The arithmetic is in the pure helpers
// below; the operations are the cue controller's.

import { getSnappedTime } from '../core/snapping.js';
import { showLength } from '../core/time.js';
import { msToPx, pxToMs } from '../core/timeScale.js';
import { CUE_IDS, cueColor, cueHasTime, clampCueTime } from '../controllers/CueController.js';

/** Time at a pointer x over the ruler: (x − ruler's left) / zoom × 1000, neither clamped nor snapped. */
export const rulerTime = (clientX, rulerLeft, zoom) => pxToMs(clientX - rulerLeft, zoom);

/** Time of a dragged marker: clamped to 0 … duration, then snapped when snapping is on. */
export function markerDragTime(clientX, { rulerLeft, zoom, duration, snapEnabled, gridSize, beats = null }) {
    const t = clampCueTime(rulerTime(clientX, rulerLeft, zoom), duration);
    // The grid's own rule: 1000 ms when unset, a beat grid by its name.
    return getSnappedTime(t, { snapEnabled, gridSize, beats });
}

/** The cue menu's items A–D: "Move Cue A here" for a cue with a time, "Set Cue B here" otherwise. */
export function cueMenuItems(cues) {
    const list = Array.isArray(cues) ? cues : [];
    return CUE_IDS.map((id) => {
        const cue = list.find((c) => c && c.id === id);
        return { id, color: cueColor(id), text: `${cueHasTime(cue) ? 'Move' : 'Set'} Cue ${id} here` };
    });
}

/** Marker painter for the timeline view: (layer, project, zoom) → draws the markers. */
export function createCueMarkerPainter(stateManager) {
    return (layer, project, zoom) => {
        const doc = layer.ownerDocument;
        const selected = stateManager.get('ui.selectedCue');
        const cues = project && Array.isArray(project.cues) ? project.cues : [];
        const markers = [];
        for (const cue of cues) {
            if (!cueHasTime(cue)) continue;
            const marker = doc.createElement('div');
            marker.className = 'cue-marker';
            if (cue.enabled !== true) marker.classList.add('cue-disabled');
            if (cue.id === selected) marker.classList.add('cue-selected');
            marker.dataset.cueId = cue.id;
            marker.style.left = `${msToPx(cue.timeMs, zoom)}px`;
            marker.style.setProperty('--cue-color', cueColor(cue.id));
            marker.title = `Cue ${cue.id}`;
            const label = doc.createElement('span');
            label.className = 'cue-label';
            label.textContent = cue.id;
            const line = doc.createElement('span');
            line.className = 'cue-line';
            marker.append(label, line);
            markers.push(marker);
        }
        layer.replaceChildren(...markers);
    };
}

/**
 * Marker clicks and drags, and the cue menu of the ruler.
 * @param {object} deps  {doc, elements (ruler), stateManager, getCueController, getZoom, getBeatPoints (the beat grid)}
 * @returns {function(): void} removes the listeners
 */
export function installRulerCues({ doc = document, elements, stateManager, getCueController, getZoom, getBeatPoints = () => null }) {
    const ruler = elements.ruler;
    if (!ruler) return () => {};
    const cues = () => getCueController();
    const markerOf = (node) => (node && node.closest ? node.closest('.cue-marker') : null);
    let menu = null;
    let stopWatching = null;

    const closeMenu = () => {
        menu?.remove();
        menu = null;
        stopWatching?.();
        stopWatching = null;
    };

    const onClick = (e) => {
        const marker = markerOf(e.target);
        if (!marker) return;
        e.stopPropagation();
        // With Ctrl or Shift the cue joins the selected clips.
        cues()?.selectCue(marker.dataset.cueId, { keepClips: e.ctrlKey || e.metaKey || e.shiftKey });
    };

    const onMouseDown = (e) => {
        const marker = markerOf(e.target);
        if (!marker || e.button !== 0) return;
        e.stopPropagation();
        e.preventDefault();
        startDrag(marker, e);
    };

    function startDrag(marker, press) {
        const id = marker.dataset.cueId;
        const view = {
            rulerLeft: ruler.getBoundingClientRect().left,
            zoom: getZoom(),
            duration: showLength(stateManager.get('project')),
            snapEnabled: stateManager.get('ui.snapEnabled') === true,
            gridSize: stateManager.get('ui.gridSize'),
            beats: getBeatPoints(),
        };
        let moved = false;
        let t = null;
        const move = (e) => {
            moved = moved || e.clientX !== press.clientX || e.clientY !== press.clientY;
            t = markerDragTime(e.clientX, view);
            marker.style.left = `${msToPx(t, view.zoom)}px`;
        };
        const up = () => {
            doc.removeEventListener('mousemove', move);
            doc.removeEventListener('mouseup', up);
            marker.classList.remove('is-dragging');
            if (moved && t !== null) cues()?.updateCueTime(id, t);
        };
        marker.classList.add('is-dragging');
        doc.addEventListener('mousemove', move);
        doc.addEventListener('mouseup', up);
    }

    const onContextMenu = (e) => {
        e.preventDefault();
        const controller = cues();
        if (!controller) return;
        const t = rulerTime(e.clientX, ruler.getBoundingClientRect().left, getZoom());
        if (t > showLength(stateManager.get('project'))) return;
        closeMenu();
        menu = buildMenu(doc, cueMenuItems(controller.getCues()), (id) => {
            closeMenu();
            controller.setCue(id, t);
        });
        menu.style.left = `${e.clientX}px`;
        menu.style.top = `${e.clientY}px`;
        doc.body.append(menu);
        // The right button's press has already been dispatched when the menu
        // event comes, so the next press anywhere is a new one.
        const outside = (ev) => { if (menu && !menu.contains(ev.target)) closeMenu(); };
        const onKey = (ev) => { if (ev.key === 'Escape') closeMenu(); };
        doc.addEventListener('mousedown', outside, true);
        doc.addEventListener('keydown', onKey, true);
        stopWatching = () => {
            doc.removeEventListener('mousedown', outside, true);
            doc.removeEventListener('keydown', onKey, true);
        };
    };

    ruler.addEventListener('click', onClick);
    ruler.addEventListener('mousedown', onMouseDown);
    ruler.addEventListener('contextmenu', onContextMenu);
    return () => {
        closeMenu();
        ruler.removeEventListener('click', onClick);
        ruler.removeEventListener('mousedown', onMouseDown);
        ruler.removeEventListener('contextmenu', onContextMenu);
    };
}

function buildMenu(doc, items, choose) {
    const menu = doc.createElement('div');
    menu.className = 'cue-context-menu';
    menu.setAttribute('role', 'menu');
    for (const item of items) {
        const button = doc.createElement('button');
        button.type = 'button';
        button.className = 'cue-context-item';
        button.setAttribute('role', 'menuitem');
        button.dataset.cueId = item.id;
        const swatch = doc.createElement('span');
        swatch.className = 'cue-context-color';
        swatch.style.background = item.color;
        button.append(swatch, doc.createTextNode(item.text));
        button.addEventListener('click', () => choose(item.id));
        menu.append(button);
    }
    return menu;
}
