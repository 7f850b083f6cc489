// Timeline geometry and texts as pure functions: how wide the content is,
// where a clip box goes, the ruler's ticks and the accessible name of a clip
// box. Zoom is pixels per second; ms ↔ px and the zoom limits are
// core/timeScale.js's, the show's length and time texts core/time.js's.

import { ZOOM_MAX, ZOOM_MIN, msToPx } from '../core/timeScale.js';
import { showLength } from '../core/time.js';

export const DEFAULT_ZOOM = 50;
/** Extra room after the end of the show, in pixels. */
export const TIMELINE_TAIL_PX = 500;

export function effectiveZoom(zoom) {
    return typeof zoom === 'number' && zoom > 0 ? zoom : DEFAULT_ZOOM;
}

/** Width of the content, the ruler and the lane container, px. */
export const contentWidth = (durationMs, zoom) => msToPx(durationMs, zoom) + TIMELINE_TAIL_PX;

/** Left and width of a clip box, px. */
export const clipBox = (clip, zoom) => ({ left: msToPx(clip.startTime, zoom), width: msToPx(clip.duration, zoom) });

/** Seconds between ruler ticks, the first that leaves 10 px between them. */
const TICK_STEPS = Object.freeze([1, 2, 5, 10, 15, 30, 60, 120, 300, 600]);

/**
 * One tick per whole second (at zooms below 10 px/s per step of 2, 5, 10, …
 * seconds, so ticks stay 10 px apart); every fifth is major and labelled
 * ("0s", "5s").
 */
export function rulerTicks(durationMs, zoom) {
    const step = TICK_STEPS.find((s) => s * zoom >= 10) ?? TICK_STEPS.at(-1);
    const seconds = Math.ceil(durationMs / 1000);
    const ticks = [];
    for (let i = 0; i <= seconds; i += step) {
        const major = (i / step) % 5 === 0;
        ticks.push({ x: i * zoom, major, label: major ? `${i}s` : null });
    }
    return ticks;
}

/** "solid clip at 2 seconds, duration 3 seconds, selected" */
export function clipAccessibleName(clip, selected) {
    const start = Math.floor(clip.startTime / 1000);
    const duration = Math.floor(clip.duration / 1000);
    return `${clip.type} clip at ${start} seconds, duration ${duration} seconds${selected ? ', selected' : ''}`;
}

/** Width of an audio clip's waveform canvas, px. */
export const waveformWidth = (durationMs, zoom) => Math.max(10, Math.floor(msToPx(durationMs, zoom)));

/**
 * Zoom that shows `spanMs` in `widthPx` (whole pixels per second, within
 * `min` … `max`).
 */
export function zoomForSpan(spanMs, widthPx, min = ZOOM_MIN, max = ZOOM_MAX) {
    if (!(spanMs > 0) || !(widthPx > 0)) return max;
    return Math.min(max, Math.max(min, Math.floor(widthPx / (spanMs / 1000))));
}

/** End of the show: the project's length or the latest clip end, whichever is later. */
export function showEnd(project) {
    let end = showLength(project);
    for (const track of (project && project.tracks) || []) {
        for (const clip of track.clips || []) end = Math.max(end, clip.startTime + clip.duration);
    }
    return end;
}
