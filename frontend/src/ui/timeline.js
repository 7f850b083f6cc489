// The timeline on the page: its renderer over the store and the element map,
// the input the timeline's elements handle themselves (lanes as drop
// targets, wheel zoom, track headers, cue markers on the ruler), and the
// timeline commands that need the view (zoom to fit or to the selection,
// placing copies on beats).
//
// The timeline follows the store: it watches the paths it draws through the
// frame scheduler and draws at most once per display frame, whatever made the
// change (an edit, undo or redo, an opened project). Nothing outside draws
// it; `revealClip(id)` and the scheduler's `flushNow()` serve callers that
// need the elements at once.
//
// Only the clip boxes near the view exist (views/clipWindow.js): scrolling
// and resizing draw the window anew in the next frame; `revealClip(id)` gives
// any clip's box, scrolling to it first.

import { TimelineRenderer } from '../views/TimelineRenderer.js';
import { editTrackLabel, installHeaderInteractions } from '../views/trackHeaders.js';
import { installTimelineInput } from '../views/timelineInput.js';
import { createCueMarkerPainter, installRulerCues } from '../views/cueMarkers.js';
import { showEnd, zoomForSpan } from '../views/timelineGeometry.js';
import { msToPx } from '../core/timeScale.js';
import { APP_EVENTS, listenAppEvent } from '../core/events.js';
import { isBeatGrid } from '../core/snapping.js';
import { showConfirm } from './confirmDialog.js';

/** Pixels kept free at the right edge when zooming to fit. */
const FIT_MARGIN_PX = 20;

/** Store paths each part of the timeline draws from. */
export const TIMELINE_PATHS = Object.freeze({
    lanes: Object.freeze(['project', 'assets', 'ui.zoom', 'ui.clipColors']),
    selection: Object.freeze(['selection']),
    cues: Object.freeze(['ui.selectedCue']),
    grid: Object.freeze(['ui.gridSize', 'ui.snapEnabled', 'ui.zoom']),
    playhead: Object.freeze(['playback.currentTime', 'ui.zoom']),
});

/**
 * Wires the timeline. `deps`: {stateManager, controller (TimelineController),
 * cueController, frames (FrameScheduler), elements, win, beats (the beat
 * service), errorHandler, confirm}. Returns the timeline's commands and
 * look-ups.
 */
export function initTimeline(deps = {}) {
    const {
        stateManager, controller, cueController = null, frames, elements = {},
        win = typeof window !== 'undefined' ? window : null, confirm = showConfirm, beats = null, errorHandler = null,
    } = deps;
    const getBeatGrid = (bufferId) => (beats ? beats.get(bufferId) : null);
    const beatSource = () => (beats ? beats.source() : null);
    const renderer = new TimelineRenderer({
        stateManager, elements, paintCueMarkers: createCueMarkerPainter(stateManager),
        getBeatSources: (project) => (beats ? beats.sources(project) : []),
    });
    const project = () => stateManager.get('project');

    const drawLanes = () => renderer.render(project());
    const drawPlayhead = () => {
        renderer.updatePlayheadUI();
        renderer.updateTimeDisplay();
    };
    const drawZoom = () => showZoom(elements, stateManager.get('ui.zoom'));
    frames.watch(stateManager, TIMELINE_PATHS.lanes, drawLanes);
    frames.watch(stateManager, TIMELINE_PATHS.selection, () => renderer.drawSelection());
    frames.watch(stateManager, TIMELINE_PATHS.cues, () => renderer.updateCueMarkers());
    frames.watch(stateManager, TIMELINE_PATHS.grid, () => renderer.updateGridBackground());
    frames.watch(stateManager, TIMELINE_PATHS.playhead, drawPlayhead);
    frames.watch(stateManager, ['ui.zoom'], drawZoom);
    // Colours of the waveforms and marks come from the theme: a new theme draws everything anew.
    watchTheme(win, () => frames.schedule(() => renderer.rebuildAll(project())));

    let scrolled = false;
    const onScroll = () => {
        if (scrolled) return;
        scrolled = true;
        frames.schedule(() => {
            scrolled = false;
            renderer.updateWindow();
            renderer.updateVisibleWaveforms();
        });
    };

    const fns = {
        getZoom: () => renderer.getZoom(),
        getTimelineRenderer: () => renderer,
        /** The box of a clip, scrolled into view and drawn if it was not; null for an unknown clip. */
        revealClip: (clipId) => {
            frames.flushNow();
            return renderer.revealClip(clipId) ?? null;
        },
        /** The id of the clip whose box has the keyboard focus, or null. */
        focusedClip: () => {
            const active = win?.document?.activeElement;
            return active && elements.tracksContainer?.contains(active) ? active.dataset?.clipId ?? null : null;
        },
        /** Opens a track's name for editing, its lane scrolled into view; the name field, or null. */
        editTrackName: (trackId) => {
            frames.flushNow();
            const lane = renderer.getLaneElement(trackId);
            const scroll = elements.timelineScroll;
            if (lane && scroll) {
                const top = lane.offsetTop - scroll.scrollTop;
                if (top < 0 || top + lane.offsetHeight > scroll.clientHeight) scroll.scrollTop = Math.max(0, lane.offsetTop - scroll.clientHeight / 2);
                if (elements.trackHeaders) elements.trackHeaders.scrollTop = scroll.scrollTop;
            }
            return controller ? editTrackLabel(renderer.lanes.getHeaderElement(trackId), controller) : null;
        },
        /** Whether snapping can follow beats now: {ok} or {ok: false, message} saying why not. */
        beatGridStatus: () => {
            if (beatSource()) return { ok: true };
            const tracks = stateManager.get('project.tracks') || [];
            const clip = tracks.filter((t) => t.type === 'audio').flatMap((t) => t.clips || []).find((c) => c.bufferId);
            if (!clip) return { ok: false, message: 'No audio to find beats in: the grid follows seconds' };
            const grid = getBeatGrid(clip.bufferId);
            if (grid?.error) return { ok: false, message: `${grid.error}: the grid follows seconds` };
            return { ok: false, message: 'Finding the beats: the grid follows seconds until then' };
        },
        /**
         * Copies of the one selected clip on every beat or bar ('beats' or
         * 'bars') from cue A to cue B (a cue that is not set leaves that side
         * open), in one step.
         */
        placeOnBeats: (over = 'beats') => {
            const [clipId] = stateManager.get('selection') || [];
            const points = beats ? [...beats.points()[over]] : [];
            if (!controller || !clipId) return;
            if (points.length === 0) {
                errorHandler?.warning(over === 'bars' && fns.beatGridStatus().ok ? 'No bars found in the music' : 'No beats found in the music yet');
                return;
            }
            const cues = stateManager.get('project.cues') || [];
            const cueTime = (id) => {
                const cue = cues.find((c) => c.id === id);
                return cue && cue.enabled !== false && typeof cue.timeMs === 'number' ? cue.timeMs : null;
            };
            const from = cueTime('A') ?? -Infinity;
            const to = cueTime('B') ?? Infinity;
            const result = controller.placeCopies(clipId, points.filter((t) => t >= from && t <= to));
            if (!result.success) errorHandler?.warning(result.message);
        },
        /** The whole show in the visible width, from its start. */
        zoomToFit: () => {
            const scroll = elements.timelineScroll;
            if (!controller || !scroll) return;
            controller.setZoom(zoomForSpan(showEnd(project()), scroll.clientWidth - FIT_MARGIN_PX));
            // The content takes its new width before the view scrolls over it.
            frames.flushNow();
            scroll.scrollLeft = 0;
        },
        /** The selected clips in the visible width, with a little room around them. */
        zoomToSelection: () => {
            const scroll = elements.timelineScroll;
            const clips = controller ? controller.getSelectedClips() : [];
            if (!scroll || clips.length === 0) return;
            const start = Math.min(...clips.map((c) => c.startTime));
            const end = Math.max(...clips.map((c) => c.startTime + c.duration));
            const room = scroll.clientWidth * 0.05;
            controller.setZoom(zoomForSpan(end - start, scroll.clientWidth - 2 * room));
            frames.flushNow();
            scroll.scrollLeft = Math.max(0, msToPx(start, renderer.getZoom()) - room);
        },
    };

    if (controller && elements.trackHeaders) {
        installHeaderInteractions({
            headers: elements.trackHeaders, controller, stateManager, confirm, win,
            beats: beats && {
                source: beatSource,
                correct: (bufferId, fields) => beats.correct(bufferId, fields),
                tap: (bufferId) => beats.tap(bufferId, win?.performance?.now()),
            },
        });
    }
    installRulerCues({
        doc: win?.document, elements, stateManager, getCueController: () => cueController, getZoom: () => renderer.getZoom(),
        getBeatPoints: () => beats?.points() ?? null,
    });
    if (controller) installTimelineInput({ elements, controller, getZoom: () => renderer.getZoom(), win, onScroll });
    if (elements.timelineScroll && typeof win?.ResizeObserver === 'function') {
        new win.ResizeObserver(onScroll).observe(elements.timelineScroll);
    }

    // Beat grids live beside the store (the beat service's): found or corrected, they are drawn.
    listenAppEvent(win, APP_EVENTS.BEATS_CHANGED, (e) => {
        frames.schedule(() => renderer.drawBeats(project()));
        const grid = getBeatGrid(e.detail?.bufferId);
        if (grid?.error && isBeatGrid(stateManager.get('ui.gridSize'))) errorHandler?.warning(`${grid.error}: the grid follows seconds`);
    });

    // Everything once, as the store stands now.
    for (const draw of [drawLanes, drawPlayhead, drawZoom]) frames.schedule(draw);
    return fns;
}

/** The zoom slider and its read-out. */
function showZoom(elements, zoom) {
    if (elements.zoomSlider && elements.zoomSlider.value !== String(zoom)) elements.zoomSlider.value = String(zoom);
    if (elements.zoomDisplay) elements.zoomDisplay.textContent = `${zoom}px/s`;
}

function watchTheme(win, changed) {
    const doc = win?.document;
    if (!doc || typeof win.MutationObserver !== 'function') return;
    // The theme manager sets the root's data-theme.
    new win.MutationObserver(changed).observe(doc.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
}
