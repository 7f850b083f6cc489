// The playhead: its line across the lanes and its handle on the ruler, moved
// by a transform (no layout), the view following it while the show plays,
// and the time read-out beside the transport.
//
// `elements`: playheadLine, playheadHandle, timelineScroll, timeDisplay; a
// missing one is skipped.

import { formatClock } from '../core/time.js';
import { msToPx } from '../core/timeScale.js';

/** How close to the right edge the playing playhead may come before the view follows, px. */
const FOLLOW_MARGIN_PX = 50;

/** Puts the playhead at `timeMs`; while playing, scrolls the view on once it nears the right edge. */
export function drawPlayhead(elements, timeMs, zoom, playing) {
    const x = msToPx(Number(timeMs) || 0, zoom);
    for (const node of [elements.playheadLine, elements.playheadHandle]) {
        if (node) node.style.transform = `translateX(${x}px)`;
    }
    const scroll = elements.timelineScroll;
    if (scroll && playing && x > scroll.scrollLeft + scroll.clientWidth - FOLLOW_MARGIN_PX) {
        scroll.scrollLeft = x - FOLLOW_MARGIN_PX;
    }
}

/** The time read-out beside the transport (formatClock). */
export function drawTimeDisplay(elements, timeMs) {
    if (elements.timeDisplay) elements.timeDisplay.textContent = formatClock(timeMs);
}
