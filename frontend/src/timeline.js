// The timeline module: connects the timeline renderer to the rest of the user
// interface and gives the page one set of functions to redraw it.

import { TimelineRenderer } from './views/TimelineRenderer.js';

/**
 * Wires the timeline. `deps`: {stateManager, timelineController, cueController,
 * audioService, errorHandler, elements}. Returns the timeline functions.
 */
export function initTimeline(deps = {}) {
    const { stateManager, elements = {} } = deps;
    if (!stateManager) console.error('initTimeline: stateManager is required');
    const renderer = stateManager ? new TimelineRenderer({ stateManager, elements }) : null;

    const fns = {
        buildTimeline: () => renderer?.render(stateManager.get('project')),
        updateGridBackground: () => renderer?.updateGridBackground(),
        updateTimeDisplay: () => renderer?.updateTimeDisplay(),
        updatePlayheadUI: () => renderer?.updatePlayheadUI(),
        // Selection marks, the preview and the inspector join here with
        // their renderers.
        updateSelectionUI: () => {},
        renderPreview: () => {},
        populateInspector: () => {},
        getTimelineRenderer: () => renderer,
        getPreviewRenderer: () => null,
        getInspectorRenderer: () => null,
    };

    if (typeof window !== 'undefined') {
        window.addEventListener('app:timeline-changed', () => {
            fns.buildTimeline();
            fns.renderPreview();
        });
        window.addEventListener('app:time-changed', () => {
            fns.updatePlayheadUI();
            fns.updateTimeDisplay();
            fns.renderPreview();
        });
        window.addEventListener('app:zoom-changed', () => {
            fns.buildTimeline();
            fns.updatePlayheadUI();
        });
        window.addEventListener('app:grid-changed', () => fns.updateGridBackground());
    }
    return fns;
}
