// Rubber-band selection on the timeline: a press of the left button on empty
// lane space followed by a drag draws a rectangle across the lanes, and the
// clips it touches become the selection while it is drawn (with Ctrl, Meta
// or Shift they are added to the selection of the press). Which clips it
// touches is decided by their times and lanes (core/clipSelection.js), not
// by the boxes drawn, so clips far off screen are taken too. Near the edges
// of the scroll area, and beyond them, the view scrolls and the band follows.
// Escape gives back the selection of the press; the window losing the
// focus ends the band where it is.
//
//   const band = initRubberBand({doc, win, elements, stateManager, controller, getZoom})
//   band.start(press, adding)   from the press on empty space (the pointer editing decides that)
//   band.stop()                 removes the listeners
//
// A press and release without a movement past the threshold draws nothing
// and selects nothing: what the press itself did (clear the selection) stands.

import { bandLanes, clipsInBox } from '../core/clipSelection.js';
import { pxToMs } from '../core/timeScale.js';

/** Movement (px, either way) that turns a press on empty space into a band. */
export const BAND_THRESHOLD_PX = 3;
/** Width (px) of the strip along each edge of the view where the band scrolls it. */
export const EDGE_PX = 32;
/** Most the view scrolls per display frame (px), reached at and beyond the edge. */
export const MAX_SCROLL_STEP_PX = 28;

/**
 * How far to scroll per frame for a pointer at `pos` in a view spanning
 * `min` … `max`: nothing away from the edges, growing towards an edge and
 * at most MAX_SCROLL_STEP_PX at it and beyond; negative towards `min`.
 */
export function edgeScrollStep(pos, min, max, edge = EDGE_PX, most = MAX_SCROLL_STEP_PX) {
    if (!(max - min > 2 * edge)) return 0;
    const speed = (depth) => Math.ceil(most * Math.min(1, depth / edge));
    if (pos < min + edge) return -speed(min + edge - pos);
    if (pos > max - edge) return speed(pos - (max - edge));
    return 0;
}

/** The band's rectangle from two content points: {left, top, width, height}. */
export function bandRect(a, b) {
    return { left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

const sameList = (a, b) => a.length === b.length && a.every((id, i) => id === b[i]);

/**
 * @param {object} deps  {doc, win, elements (timelineScroll, timelineContent, tracksContainer, ruler),
 *   stateManager, controller (TimelineController: selectClips), getZoom}
 */
export function initRubberBand({ doc = document, win = doc.defaultView, elements, stateManager, controller, getZoom }) {
    const { timelineScroll: scroll, timelineContent: content, tracksContainer: lanes } = elements;
    let band = null;

    // A client point as a point of the lanes' content: x from the left of the
    // show, y from the top of the first lane.
    function contentPoint(clientX, clientY) {
        const view = scroll.getBoundingClientRect();
        const top = lanes.getBoundingClientRect().top;
        return { x: clientX - view.left + scroll.scrollLeft, y: clientY - top };
    }

    function start(press, adding) {
        if (!scroll || !lanes || !content || band) return;
        band = {
            pressX: press.clientX,
            pressY: press.clientY,
            client: { x: press.clientX, y: press.clientY },
            from: contentPoint(press.clientX, press.clientY),
            base: adding ? [...(stateManager.get('selection') || [])] : [],
            shown: null,
            element: null,
            frame: null,
        };
        win.addEventListener('mousemove', onMove);
        win.addEventListener('mouseup', onUp);
        win.addEventListener('keydown', onKey, true);
        // A window that loses the focus may never hear the release.
        win.addEventListener('blur', onUp);
    }

    function onMove(e) {
        band.client = { x: e.clientX, y: e.clientY };
        if (!band.element) {
            if (Math.abs(e.clientX - band.pressX) <= BAND_THRESHOLD_PX && Math.abs(e.clientY - band.pressY) <= BAND_THRESHOLD_PX) return;
            band.element = doc.createElement('div');
            band.element.className = 'rubber-band';
            band.element.setAttribute('aria-hidden', 'true');
            content.append(band.element);
        }
        follow();
        keepScrolling();
    }

    // Draws the band to the pointer and selects what it touches.
    function follow() {
        // Every reading of the layout before the band is moved: no layout is forced in between.
        const to = contentPoint(band.client.x, band.client.y);
        const rect = bandRect(band.from, to);
        const laneHeight = lanes.firstElementChild?.offsetHeight ?? 0;
        const lanesTop = lanes.offsetTop;
        // Moved by a transform on a layer of its own: the clips under it are not painted again.
        const style = band.element.style;
        style.transform = `translate(${rect.left}px, ${rect.top + lanesTop}px)`;
        style.width = `${rect.width}px`;
        style.height = `${rect.height}px`;
        const zoom = getZoom();
        const touched = clipsInBox(stateManager.get('project.tracks'), {
            ...bandLanes(rect.top, rect.top + rect.height, laneHeight),
            from: pxToMs(rect.left, zoom),
            to: pxToMs(rect.left + rect.width, zoom),
        });
        const base = new Set(band.base);
        const next = [...band.base, ...touched.filter((id) => !base.has(id))];
        if (band.shown && sameList(band.shown, next)) return;
        band.shown = next;
        controller.selectClips(next);
    }

    // While the pointer is at an edge of the view (or past it), the view
    // scrolls once per display frame and the band follows it.
    function keepScrolling() {
        if (!band || band.frame !== null) return;
        const view = scroll.getBoundingClientRect();
        const rulerHeight = elements.ruler?.offsetHeight ?? 0;
        const dx = edgeScrollStep(band.client.x, view.left, view.left + scroll.clientWidth);
        const dy = edgeScrollStep(band.client.y, view.top + rulerHeight, view.top + scroll.clientHeight);
        if (dx === 0 && dy === 0) return;
        band.frame = win.requestAnimationFrame(() => {
            if (!band) return;
            band.frame = null;
            const left = scroll.scrollLeft;
            const top = scroll.scrollTop;
            scroll.scrollLeft = left + dx;
            scroll.scrollTop = top + dy;
            if (scroll.scrollLeft === left && scroll.scrollTop === top) return;
            follow();
            keepScrolling();
        });
    }

    function end() {
        win.removeEventListener('mousemove', onMove);
        win.removeEventListener('mouseup', onUp);
        win.removeEventListener('keydown', onKey, true);
        win.removeEventListener('blur', onUp);
        if (band.frame !== null) win.cancelAnimationFrame(band.frame);
        band.element?.remove();
        const ended = band;
        band = null;
        return ended;
    }

    function onUp() {
        end();
    }

    function onKey(e) {
        if (e.key !== 'Escape') return;
        e.preventDefault();
        e.stopPropagation();
        const ended = end();
        if (ended.shown) controller.selectClips(ended.base);
    }

    return {
        start,
        /** Whether a band is being drawn (pressed on empty space, button still down). */
        get active() {
            return band !== null;
        },
        stop: () => {
            if (band) end();
        },
    };
}
