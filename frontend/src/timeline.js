// The timeline module: creates the timeline's renderers over the store and the
// element map, gives the page one set of functions to redraw them, and redraws
// on the page events that concern the timeline (core/events.js).
//
// The inspector renderer is created here too: selection and cue events redraw
// it. The preview renderer joins when it exists, with renderPreview and its
// parts of the event reactions.

import { TimelineRenderer } from './views/TimelineRenderer.js';
import { InspectorRenderer } from './views/InspectorRenderer.js';
import { APP_EVENTS, listenAppEvent } from './core/events.js';

/**
 * Wires the timeline. `deps`: {stateManager, elements, win, audioService,
 * getController(name)} (the controllers are looked up when used, so those
 * built later are reached). Returns the timeline functions.
 */
export function initTimeline(deps = {}) {
    const {
        stateManager, elements = {}, win = typeof window !== 'undefined' ? window : null,
        audioService = null, getController = () => null,
    } = deps;
    if (!stateManager) console.error('initTimeline: stateManager is required');
    const renderer = stateManager ? new TimelineRenderer({ stateManager, elements }) : null;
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

    const fns = {
        buildTimeline: () => renderer?.render(stateManager.get('project')),
        updateGridBackground: () => renderer?.updateGridBackground(),
        updateTimeDisplay: () => renderer?.updateTimeDisplay(),
        updatePlayheadUI: () => renderer?.updatePlayheadUI(),
        getTimelineRenderer: () => renderer,
        getInspectorRenderer: () => inspector,
        populateInspector: (clipId = null) => inspector?.render(clipId),
        /** Selection marks, then the inspector for the one selected clip (or none). */
        updateSelectionUI: () => {
            renderer?.updateSelectionUI?.();
            inspector?.render(selectedClipId());
        },
    };

    listenAppEvent(win, APP_EVENTS.TIMELINE_CHANGED, () => fns.buildTimeline());
    listenAppEvent(win, APP_EVENTS.TIME_CHANGED, () => {
        fns.updatePlayheadUI();
        fns.updateTimeDisplay();
    });
    listenAppEvent(win, APP_EVENTS.ZOOM_CHANGED, () => {
        fns.buildTimeline();
        fns.updatePlayheadUI();
    });
    listenAppEvent(win, APP_EVENTS.GRID_CHANGED, () => fns.updateGridBackground());
    listenAppEvent(win, APP_EVENTS.SELECTION_CHANGED, () => fns.updateSelectionUI());
    listenAppEvent(win, APP_EVENTS.CUES_CHANGED, () => fns.populateInspector(null));
    listenAppEvent(win, APP_EVENTS.CUE_SELECTED, () => fns.populateInspector(null));
    return fns;
}
