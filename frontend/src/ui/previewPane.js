// The preview pane around its renderer: the canvas sized to the pane at the
// device pixel ratio, and dragging props in the field view. The preview
// follows the store: it draws at the next display frame after a change of
// the document, the playhead, the preview mode or a clip drag under way
// (`ui.drag`), at most once per frame; a theme or a size change draws too.
//
// A field-view drag moves the prop on screen only (the renderer's layout
// override) until the mouse is released; the release places the prop through
// the settings edits (`settings.fieldLayout`) as one undo step, so undo puts
// the prop back where it was.

import { PreviewRenderer } from '../views/PreviewRenderer.js';
import { FIELD_DRAG_INSET } from '../views/previewScene.js';

/** Store paths the preview draws from. */
export const PREVIEW_PATHS = Object.freeze(['project', 'ui.previewMode', 'ui.drag', 'playback.currentTime']);

/** Canvas point (CSS pixels of the drawing) under a pointer at clientX/clientY. */
export function pointerToCanvas(clientX, clientY, rect, view) {
    const sx = rect.width > 0 ? view.width / rect.width : 1;
    const sy = rect.height > 0 ? view.height / rect.height : 1;
    return { x: (clientX - rect.left) * sx, y: (clientY - rect.top) * sy };
}

/** Where a dragged prop goes: its place at the press moved by the pointer, kept 20 px inside the canvas. */
export function dragTarget(origin, pressPoint, point, view) {
    const limit = (v, size) => Math.min(Math.max(v, FIELD_DRAG_INSET), size - FIELD_DRAG_INSET);
    return {
        x: limit(origin.x + (point.x - pressPoint.x), view.width),
        y: limit(origin.y + (point.y - pressPoint.y), view.height),
    };
}

/**
 * Field-view drag on the canvas. `draw()` redraws at once; `placeProp(propId,
 * position)` writes the place (the settings edits'). Returns a function that
 * removes the listeners.
 */
export function initFieldDrag({ canvas, renderer, stateManager, placeProp, draw, win }) {
    let drag = null;

    const onDown = (e) => {
        if (e.button !== 0 || renderer.mode() !== 'field') return;
        const view = renderer.view();
        const point = pointerToCanvas(e.clientX, e.clientY, canvas.getBoundingClientRect(), view);
        const propId = renderer.hitTestProp(point.x, point.y);
        if (propId === null || propId === undefined) return;
        e.preventDefault();
        const project = stateManager.get('project');
        const props = renderer._getUsedProps(project);
        const index = props.indexOf(propId);
        const origin = renderer._getPropPosition(propId, index, renderer.fieldLayout(project), view.width, view.height, props.length);
        drag = { propId, pressPoint: point, origin, moved: false, position: origin };
        canvas.style.cursor = 'grabbing';
        win.addEventListener('mousemove', onMove);
        win.addEventListener('mouseup', onUp);
    };

    const onMove = (e) => {
        if (!drag) return;
        const view = renderer.view();
        const point = pointerToCanvas(e.clientX, e.clientY, canvas.getBoundingClientRect(), view);
        drag.position = dragTarget(drag.origin, drag.pressPoint, point, view);
        drag.moved = true;
        renderer.layoutOverride = { [String(drag.propId)]: drag.position };
        draw();
    };

    const onUp = () => {
        win.removeEventListener('mousemove', onMove);
        win.removeEventListener('mouseup', onUp);
        canvas.style.cursor = '';
        const done = drag;
        drag = null;
        renderer.layoutOverride = null;
        if (!done || !done.moved) return;
        placeProp(done.propId, done.position);
    };

    canvas.addEventListener('mousedown', onDown);
    return () => {
        canvas.removeEventListener('mousedown', onDown);
        win.removeEventListener('mousemove', onMove);
        win.removeEventListener('mouseup', onUp);
    };
}

/**
 * Sizes the canvas to `pane` now and whenever the pane's size or the device
 * pixel ratio changes; a change of size redraws at once (setting a canvas's
 * size clears it).
 */
export function initPreviewSizing({ pane, renderer, draw, win }) {
    const apply = () => {
        const rect = pane.getBoundingClientRect();
        if (renderer.setSize(rect.width, rect.height, win.devicePixelRatio || 1)) draw();
    };
    let ratioQuery = null;
    const watchRatio = () => {
        ratioQuery?.removeEventListener?.('change', onRatio);
        if (typeof win.matchMedia !== 'function') return;
        ratioQuery = win.matchMedia(`(resolution: ${win.devicePixelRatio || 1}dppx)`);
        ratioQuery.addEventListener?.('change', onRatio);
    };
    function onRatio() {
        watchRatio();
        apply();
    }
    const observer = typeof win.ResizeObserver === 'function' ? new win.ResizeObserver(apply) : null;
    // The content box, not the device-pixel box: the latter is rounded and
    // misses the last fraction of a pixel of an animated height. A change of
    // ratio (zoom, another screen) comes as a media change or a resize.
    observer?.observe(pane);
    win.addEventListener('resize', apply);
    watchRatio();
    apply();
    return apply;
}

/**
 * Creates the preview renderer over the store and wires its pane.
 * @param {object} deps
 * @param {Document} [deps.doc]
 * @param {object} deps.stateManager
 * @param {object} deps.frames    the frame scheduler (views/FrameScheduler.js)
 * @param {object} deps.settings  the settings edits (placeProp)
 * @param {object} deps.elements  the element map (previewCanvas)
 * @returns {{renderer: PreviewRenderer}}
 */
export function initPreview({ doc = document, stateManager, frames, settings, elements = {} }) {
    const win = doc.defaultView;
    const renderer = new PreviewRenderer({ stateManager, elements, doc });
    const watchesTheme = typeof win.MutationObserver === 'function';
    const draw = () => {
        if (!watchesTheme) renderer.themeChanged();
        renderer.render();
    };

    const canvas = elements.previewCanvas;
    const pane = canvas ? canvas.parentElement : null;
    if (canvas && pane) {
        initPreviewSizing({ pane, renderer, draw, win });
        initFieldDrag({ canvas, renderer, stateManager, placeProp: (propId, at) => settings.placeProp(propId, at), draw, win });
    }

    frames.watch(stateManager, PREVIEW_PATHS, draw);
    // A theme is a class or data attribute on the root or the body (the theme
    // manager sets the root's data-theme); its colours are read again at the
    // next draw, and once more when the page's style sheets have all loaded.
    // Without an observer to say so, they are read at every draw.
    const themeChanged = () => {
        renderer.themeChanged();
        frames.schedule(draw);
    };
    if (doc.readyState && doc.readyState !== 'complete') win.addEventListener('load', themeChanged, { once: true });
    if (watchesTheme) {
        const themeWatch = new win.MutationObserver(themeChanged);
        const filter = { attributes: true, attributeFilter: ['class', 'data-theme'] };
        themeWatch.observe(doc.documentElement, filter);
        if (doc.body) themeWatch.observe(doc.body, filter);
    }
    draw();
    return { renderer };
}
