// The timeline module: creates the timeline's renderers over the store and the
// element map, gives the page one set of functions to redraw them, and redraws
// on the page events that concern the timeline (core/events.js).
//
// Rebuilds asked for by page events are gathered into one per display frame
// (several edits in one frame cost one rebuild); `buildTimeline()` called
// directly draws at once, for callers that need the elements right away.
//
// Only the clip boxes near the view exist (views/clipWindow.js): scrolling
// and resizing draw the window anew in the next frame; `revealClip(id)` gives
// any clip's box, scrolling to it first.
//
// The inspector renderer is created here too: selection and cue events redraw
// it. The preview renderer joins when it exists, with renderPreview and its
// parts of the event reactions.

import { TimelineRenderer } from './views/TimelineRenderer.js';
import { InspectorRenderer } from './views/InspectorRenderer.js';
import { installHeaderInteractions } from './views/trackHeaders.js';
import { installTimelineInput } from './views/timelineInput.js';
import { createCueMarkerPainter, installRulerCues } from './views/cueMarkers.js';
import { showEnd, timeToX, zoomForSpan } from './views/timelineGeometry.js';
import { APP_EVENTS, listenAppEvent } from './core/events.js';
import { showConfirm } from './utils.js';
import { BEAT_GRIDS, getBeatPoints, setBeatGrid } from './controllers/TimelineController.js';

/** Pixels kept free at the right edge when zooming to fit. */
const FIT_MARGIN_PX = 20;

/**
 * Wires the timeline. `deps`: {stateManager, controller (TimelineController),
 * elements, win, audioService, getController(name), confirm, beats (the beat
 * service), errorHandler} (the other
 * controllers are looked up when used, so those built later are reached).
 * Returns the timeline functions.
 */
export function initTimeline(deps = {}) {
    const {
        stateManager, controller = null, elements = {}, win = typeof window !== 'undefined' ? window : null,
        audioService = null, getController = () => null, confirm = showConfirm, beats = null,
        errorHandler = null,
    } = deps;
    const getBeatGrid = (bufferId) => (beats ? beats.get(bufferId) : null);
    if (!stateManager) console.error('initTimeline: stateManager is required');
    const renderer = stateManager
        ? new TimelineRenderer({ stateManager, elements, paintCueMarkers: createCueMarkerPainter(stateManager), getBeatGrid })
        : null;
    const inspector = stateManager && elements.inspector
        ? new InspectorRenderer({
            stateManager,
            container: elements.inspector,
            doc: win?.document,
            win,
            audioService,
            getTimelineController: () => getController('timeline'),
            getCueController: () => getController('cue'),
        })
        : null;
    const selectedClipId = () => {
        const selection = stateManager?.get('selection');
        return Array.isArray(selection) && selection.length === 1 ? selection[0] : null;
    };

    const raf = win && typeof win.requestAnimationFrame === 'function' ? (fn) => win.requestAnimationFrame(fn) : null;
    let pendingBuild = false;
    // Snapping to beats follows the beats drawn.
    const updateBeatGrid = () => {
        const { beats, downbeats } = renderer ? renderer.beatTimes() : { beats: null, downbeats: null };
        setBeatGrid(beats, downbeats ? [...downbeats] : null);
    };
    const build = () => {
        pendingBuild = false;
        renderer?.render(stateManager.get('project'));
        updateBeatGrid();
    };
    const scheduleBuild = () => {
        if (!raf) return build();
        if (pendingBuild) return undefined;
        pendingBuild = true;
        raf(() => { if (pendingBuild) build(); });
        return undefined;
    };
    let waveFrame = false;
    const onScroll = () => {
        if (!raf || waveFrame) return;
        waveFrame = true;
        raf(() => {
            waveFrame = false;
            renderer?.updateWindow();
            renderer?.updateVisibleWaveforms();
        });
    };

    const fns = {
        buildTimeline: build,
        updateGridBackground: () => renderer?.updateGridBackground(),
        updateTimeDisplay: () => renderer?.updateTimeDisplay(),
        updatePlayheadUI: () => renderer?.updatePlayheadUI(),
        updateAudioClipWaveform: (clipId, durationMs) => renderer?.updateAudioClipWaveform(clipId, durationMs),
        updateCueMarkers: () => renderer?.updateCueMarkers(),
        getTimelineRenderer: () => renderer,
        /** The box of a clip, scrolled into view and drawn if it was not; null for an unknown clip. */
        revealClip: (clipId) => renderer?.revealClip(clipId) ?? null,
        getInspectorRenderer: () => inspector,
        populateInspector: (clipId = null) => inspector?.render(clipId),
        selectClip: (id) => controller?.selectClips([id]),
        /** Selection marks, then the inspector for the one selected clip (or none). */
        updateSelectionUI: () => {
            renderer?.updateSelectionUI();
            inspector?.render(selectedClipId());
        },
        /** Whether snapping can follow beats now: {ok} or {ok: false, message} saying why not. */
        beatGridStatus: () => {
            if (renderer?.beatSource()) return { ok: true };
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
            const points = getBeatPoints(over);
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
            controller.setZoom(zoomForSpan(showEnd(stateManager.get('project')), scroll.clientWidth - FIT_MARGIN_PX));
            build();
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
            build();
            scroll.scrollLeft = Math.max(0, timeToX(start, renderer.getZoom()) - room);
        },
    };

    if (renderer && controller && elements.trackHeaders) {
        installHeaderInteractions({
            headers: elements.trackHeaders, controller, stateManager, confirm, win,
            beats: beats && {
                source: () => renderer.beatSource(),
                correct: (bufferId, fields) => beats.correct(bufferId, fields),
                tap: (bufferId) => beats.tap(bufferId, win?.performance?.now()),
            },
        });
    }
    if (renderer) {
        installRulerCues({
            doc: win?.document, elements, stateManager, getCueController: () => getController('cue'), getZoom: () => renderer.getZoom(),
        });
    }
    if (renderer && controller) {
        installTimelineInput({ elements, controller, getZoom: () => renderer.getZoom(), win, onScroll });
    }
    if (renderer && elements.timelineScroll && typeof win?.ResizeObserver === 'function') {
        new win.ResizeObserver(onScroll).observe(elements.timelineScroll);
    }

    listenAppEvent(win, APP_EVENTS.TIMELINE_CHANGED, () => {
        scheduleBuild();
        inspector?.refreshIfStale();
    });
    listenAppEvent(win, APP_EVENTS.TIME_CHANGED, () => {
        fns.updatePlayheadUI();
        fns.updateTimeDisplay();
    });
    listenAppEvent(win, APP_EVENTS.ZOOM_CHANGED, () => {
        scheduleBuild();
        fns.updatePlayheadUI();
        fns.updateGridBackground();
    });
    listenAppEvent(win, APP_EVENTS.GRID_CHANGED, () => fns.updateGridBackground());
    listenAppEvent(win, APP_EVENTS.BEATS_CHANGED, (e) => {
        renderer?.drawBeats();
        updateBeatGrid();
        const grid = getBeatGrid(e.detail?.bufferId);
        if (grid?.error && BEAT_GRIDS[stateManager.get('ui.gridSize')]) errorHandler?.warning(`${grid.error}: the grid follows seconds`);
    });
    listenAppEvent(win, APP_EVENTS.SELECTION_CHANGED, () => fns.updateSelectionUI());
    const cuesRedraw = () => {
        fns.updateCueMarkers();
        fns.populateInspector(null);
    };
    listenAppEvent(win, APP_EVENTS.CUES_CHANGED, cuesRedraw);
    listenAppEvent(win, APP_EVENTS.CUE_SELECTED, cuesRedraw);
    return fns;
}
