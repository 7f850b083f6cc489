// The preview pane around its renderer: the one throttled entry the page
// draws through (`renderPreview`), the canvas sized to the pane at the device
// pixel ratio, the redraws on time, document, theme, mode and size changes,
// and dragging props in the field view.
//
// Redraws other than the playhead's are gathered into one draw at the end of
// the current task, so an edit that both changes the document and sends
// app:timeline-changed draws once. While the show plays the time changes
// draw through the throttle (one draw per 16 ms of display frames).
//
// A field-view drag moves the prop on screen only (the renderer's layout
// override) until the mouse is released; the release writes the new place
// into `settings.fieldLayout` as one undo step and marks the document as
// changed, so undo puts the prop back where it was.

import { PreviewRenderer, createPreviewThrottle } from '../views/PreviewRenderer.js';
import { FIELD_DRAG_INSET } from '../views/previewScene.js';
import { currentFrameTime } from '../core/playbackLoop.js';
import { APP_EVENTS, listenAppEvent } from '../core/events.js';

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

/** The document's field layout with one prop placed: a new map, the old one untouched. */
export function withPropPlaced(fieldLayout, propId, position) {
    return { ...(fieldLayout || {}), [String(propId)]: { x: position.x, y: position.y } };
}

/**
 * Field-view drag on the canvas. `draw()` redraws at once. Returns a
 * function that removes the listeners.
 */
export function initFieldDrag({ canvas, renderer, stateManager, draw, win }) {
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
        stateManager.update((s) => {
            s.project.settings = s.project.settings || {};
            s.project.settings.fieldLayout = withPropPlaced(s.project.settings.fieldLayout, done.propId, done.position);
            s.isDirty = true;
        }, { paths: ['project.settings', 'isDirty'] });
        // The store's listeners redraw; draw here too in case none is wired.
        draw();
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
 * @param {object} deps.elements  the element map (previewCanvas)
 * @returns {{renderer: PreviewRenderer, renderPreview: function(): boolean, redraw: function(): void}}
 *   renderPreview: the throttled entry; redraw: one draw at the end of this task.
 */
export function initPreview({ doc = document, stateManager, elements = {} }) {
    const win = doc.defaultView;
    const renderer = new PreviewRenderer({ stateManager, elements, doc });
    const watchesTheme = typeof win.MutationObserver === 'function';
    const draw = () => {
        if (!watchesTheme) renderer.themeChanged();
        renderer.render();
    };
    const renderPreview = createPreviewThrottle({
        draw,
        isPlaying: () => stateManager.get('playback.isPlaying') === true,
        // Inside a playback step, the display frame's time: the two requests
        // of one frame count as one.
        now: () => currentFrameTime() ?? win.performance.now(),
    });

    let queued = false;
    const redraw = () => {
        if (queued) return;
        queued = true;
        queueMicrotask(() => {
            queued = false;
            renderPreview();
        });
    };

    const canvas = elements.previewCanvas;
    const pane = canvas ? canvas.parentElement : null;
    if (canvas && pane) {
        initPreviewSizing({ pane, renderer, draw, win });
        initFieldDrag({ canvas, renderer, stateManager, draw, win });
    }

    listenAppEvent(win, APP_EVENTS.TIME_CHANGED, () => renderPreview());
    // Document edits, undo and redo, and theme changes (the theme manager sends it).
    listenAppEvent(win, APP_EVENTS.TIMELINE_CHANGED, redraw);
    stateManager.subscribeTo('project', redraw);
    stateManager.subscribeTo('ui.previewMode', redraw);
    // A theme is a class or data attribute on the root or the body (the theme
    // manager sets the root's data-theme); its colours are read again at the
    // next draw, and once more when the page's style sheets have all loaded.
    // Without an observer to say so, they are read at every draw.
    const themeChanged = () => {
        renderer.themeChanged();
        redraw();
    };
    if (doc.readyState && doc.readyState !== 'complete') win.addEventListener('load', themeChanged, { once: true });
    if (watchesTheme) {
        const themeWatch = new win.MutationObserver(themeChanged);
        const filter = { attributes: true, attributeFilter: ['class', 'data-theme'] };
        themeWatch.observe(doc.documentElement, filter);
        if (doc.body) themeWatch.observe(doc.body, filter);
    }
    draw();
    return { renderer, renderPreview, redraw };
}
