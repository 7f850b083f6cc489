// Which clip boxes the timeline draws. A show of thousands of clips is drawn
// as the boxes within the visible time span and lanes, plus one screen on
// each side; the other clips stay records until the view comes near them.
// The browser's own frame work (style, layout, layering, paint) grows with
// the number of elements on the page, so this is what keeps edits, selection
// changes and drags of a large show within a frame.
//
// Pure functions over the scroll area's metrics: {scrollLeft, scrollTop,
// width, height} in px; zoom in px per second; lane height in px.

import { pxToMs } from '../core/timeScale.js';

/** Screens drawn beyond the visible part on each side. */
export const MARGIN_SCREENS = 1;

/**
 * The span drawn for a view: {from, to} in ms, {firstLane, lastLane} lane
 * indexes, and the metrics it was made for. Null when the view has no size
 * (not laid out yet): then everything is drawn.
 */
export function viewWindow(metrics, zoom, laneHeight) {
    const { scrollLeft = 0, scrollTop = 0, width = 0, height = 0 } = metrics || {};
    if (!(width > 0) || !(height > 0) || !(zoom > 0)) return null;
    const marginX = width * MARGIN_SCREENS;
    const marginY = height * MARGIN_SCREENS;
    const lanes = laneHeight > 0
        ? { firstLane: Math.max(0, Math.floor((scrollTop - marginY) / laneHeight)), lastLane: Math.ceil((scrollTop + height + marginY) / laneHeight) }
        : { firstLane: 0, lastLane: Infinity };
    return {
        from: pxToMs(Math.max(0, scrollLeft - marginX), zoom),
        to: pxToMs(scrollLeft + width + marginX, zoom),
        ...lanes,
        zoom,
        metrics: { scrollLeft, scrollTop, width, height },
    };
}

/** Whether a clip on lane `laneIndex` is drawn in window `win` (null: all are). */
export function inWindow(win, laneIndex, clip) {
    if (!win) return true;
    if (laneIndex < win.firstLane || laneIndex > win.lastLane) return false;
    return clip.startTime <= win.to && clip.startTime + clip.duration >= win.from;
}

/**
 * Whether the view has moved far enough from the one `win` was made for to
 * draw again: half a screen either way, or a new size.
 */
export function windowStale(win, metrics) {
    const { scrollLeft = 0, scrollTop = 0, width = 0, height = 0 } = metrics || {};
    if (!win) return width > 0 && height > 0;
    const was = win.metrics;
    return width !== was.width || height !== was.height
        || Math.abs(scrollLeft - was.scrollLeft) > was.width / 2
        || Math.abs(scrollTop - was.scrollTop) > was.height / 2;
}

/**
 * Where the scroll area should go so that the span `left`…`right` (px) is
 * visible: the same position when it already is, else the span a quarter of
 * a screen from the left edge (or its start, when it is wider than that).
 */
export function scrollToShow(scrollLeft, width, left, right) {
    if (!(width > 0)) return scrollLeft;
    if (left >= scrollLeft && right <= scrollLeft + width) return scrollLeft;
    if (right - left > width * 0.75) return Math.max(0, left);
    return Math.max(0, left - width / 4);
}
