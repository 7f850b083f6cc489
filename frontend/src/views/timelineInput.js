// Input on the timeline's elements that the view itself handles: lanes as
// drop targets, clip boxes sending their presses and keys on as page events,
// the wheel (zoom with Ctrl, horizontal scrolling without, vertical over the
// headers) and the header column following the scroll area. What a drop or a
// press on a clip then does is the pointer editing's (it hears the events).
//
// Listeners sit once on the containers, not on each lane or box.

import { APP_EVENTS, sendAppEvent } from '../core/events.js';
import { clampZoom } from '../core/timeScale.js';

/** Zoom after one Ctrl+wheel step: 10 down for a positive vertical amount, else 10 up, within the limits. */
export function wheelZoom(zoom, deltaY) {
    return clampZoom(deltaY > 0 ? zoom - 10 : zoom + 10);
}

/**
 * @param {object} deps  {elements, controller, getZoom, win, onScroll}
 * @returns {function(): void} removes the listeners
 */
export function installTimelineInput({ elements, controller, getZoom, win, onScroll = () => {} }) {
    const { tracksContainer: lanes, timelineScroll: scroll, trackHeaders: headers } = elements;
    const stops = [];
    const on = (node, type, handler, options) => {
        if (!node) return;
        node.addEventListener(type, handler, options);
        stops.push(() => node.removeEventListener(type, handler, options));
    };
    const laneOf = (node) => (node && node.closest ? node.closest('.track-lane') : null);
    const clipOf = (node) => (node && node.closest ? node.closest('.clip') : null);

    // Lanes: highlight while a drag is over them, send the drop on.
    on(lanes, 'dragenter', (e) => {
        const lane = laneOf(e.target);
        if (lane) lane.classList.add('drag-over');
    });
    on(lanes, 'dragover', (e) => {
        const lane = laneOf(e.target);
        if (!lane) return;
        e.preventDefault();
        lane.classList.add('drag-over');
    });
    on(lanes, 'dragleave', (e) => {
        const lane = laneOf(e.target);
        if (lane && !lane.contains(e.relatedTarget)) lane.classList.remove('drag-over');
    });
    on(lanes, 'drop', (e) => {
        const lane = laneOf(e.target);
        if (!lane) return;
        e.preventDefault();
        lane.classList.remove('drag-over');
        sendAppEvent(win, APP_EVENTS.DROP_CLIP, { event: e, trackId: lane.dataset.trackId });
    });

    // Clip boxes: a press goes to the pointer editing and no further; a key
    // goes to the keyboard handling and on to the page-wide shortcuts.
    on(lanes, 'mousedown', (e) => {
        const box = clipOf(e.target);
        if (!box) return;
        e.stopPropagation();
        sendAppEvent(win, APP_EVENTS.CLIP_MOUSEDOWN, { event: e, clipId: box.dataset.clipId });
    });
    on(lanes, 'keydown', (e) => {
        const box = clipOf(e.target);
        if (box) sendAppEvent(win, APP_EVENTS.CLIP_KEYDOWN, { event: e, clipId: box.dataset.clipId });
    });

    on(scroll, 'wheel', (e) => {
        if (e.ctrlKey) {
            e.preventDefault();
            const zoom = getZoom();
            const next = wheelZoom(zoom, e.deltaY);
            if (next !== zoom) controller.setZoom(next);
        } else if (!e.shiftKey) {
            e.preventDefault();
            scroll.scrollLeft += e.deltaY;
        }
    }, { passive: false });
    on(headers, 'wheel', (e) => {
        e.preventDefault();
        if (scroll) scroll.scrollTop += e.deltaY;
    }, { passive: false });
    on(scroll, 'scroll', () => {
        if (headers) headers.scrollTop = scroll.scrollTop;
        onScroll();
    }, { passive: true });

    return () => stops.splice(0).forEach((stop) => stop());
}
