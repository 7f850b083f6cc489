// The frames of a video export: a canvas of the export's size (never the
// screen's) and the preview's own renderer drawing the chosen view into it at
// exact show times, so a video frame has the pixels the preview would show at
// that size.

import { PreviewRenderer } from './PreviewRenderer.js';

function readPath(state, path) {
    let node = state;
    for (const key of path.split('.')) node = node == null ? undefined : node[key];
    return node;
}

/**
 * A canvas of the plan's size and `draw(timeMs)`, which paints the chosen
 * view at that show time as the preview paints it (same renderer, same theme
 * colours). The renderer reads a store of its own, so the studio's playhead
 * and preview are left alone. `readBack`: the sink reads the pixels with
 * getImageData.
 */
export function createFrameDrawer({ project, plan, doc = globalThis.document, readBack = false }) {
    const store = {
        state: { project, playback: { currentTime: 0 }, ui: { previewMode: plan.view, drag: null } },
        get(path) {
            return readPath(this.state, path);
        },
    };
    const canvas = doc.createElement('canvas');
    // Pixels read back on every frame (the desktop's hand-over) come faster from
    // a canvas kept in memory; the renderer then gets this same context.
    if (readBack) canvas.getContext('2d', { willReadFrequently: true });
    const renderer = new PreviewRenderer({ stateManager: store, elements: { previewCanvas: canvas }, doc });
    renderer.setSize(plan.width, plan.height, 1);
    return {
        canvas,
        draw(timeMs) {
            store.state.playback.currentTime = timeMs;
            renderer.render();
        },
    };
}
