// The timeline module: creates the timeline's renderers over the store and the
// element map, gives the page one set of functions to redraw them, and redraws
// on the page events that concern the timeline (core/events.js).
//
// The preview renderer and the inspector renderer join here when they exist,
// with their functions (renderPreview, populateInspector, updateSelectionUI)
// and their parts of the event reactions.

import { TimelineRenderer } from './views/TimelineRenderer.js';
import { APP_EVENTS, listenAppEvent } from './core/events.js';

/**
 * Wires the timeline. `deps`: {stateManager, elements, win}. Returns the
 * timeline functions.
 */
export function initTimeline(deps = {}) {
    const { stateManager, elements = {}, win = typeof window !== 'undefined' ? window : null } = deps;
    if (!stateManager) console.error('initTimeline: stateManager is required');
    const renderer = stateManager ? new TimelineRenderer({ stateManager, elements }) : null;

    const fns = {
        buildTimeline: () => renderer?.render(stateManager.get('project')),
        updateGridBackground: () => renderer?.updateGridBackground(),
        updateTimeDisplay: () => renderer?.updateTimeDisplay(),
        updatePlayheadUI: () => renderer?.updatePlayheadUI(),
        getTimelineRenderer: () => renderer,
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
    return fns;
}
