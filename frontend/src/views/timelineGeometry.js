// Timeline geometry and texts as pure functions: where a time lies at a zoom,
// how wide the content is, the ruler's ticks, the time read-out and the
// accessible name of a clip box. Zoom is pixels per second.

export const DEFAULT_DURATION_MS = 60000;
export const DEFAULT_ZOOM = 50;
/** Extra room after the end of the show, in pixels. */
export const TIMELINE_TAIL_PX = 500;

export const timeToX = (ms, zoom) => (ms / 1000) * zoom;
export const xToTime = (x, zoom) => (x / zoom) * 1000;

/** The project's length; 60 s when it has none. */
export function projectDuration(project) {
    const d = project && project.duration;
    return typeof d === 'number' && d > 0 ? d : DEFAULT_DURATION_MS;
}

export function effectiveZoom(zoom) {
    return typeof zoom === 'number' && zoom > 0 ? zoom : DEFAULT_ZOOM;
}

/** Width of the content, the ruler and the lane container, px. */
export const contentWidth = (durationMs, zoom) => (durationMs / 1000) * zoom + TIMELINE_TAIL_PX;

/** Left and width of a clip box, px. */
export const clipBox = (clip, zoom) => ({ left: timeToX(clip.startTime, zoom), width: timeToX(clip.duration, zoom) });

/** One tick per whole second; every fifth is major and labelled ("0s", "5s"). */
export function rulerTicks(durationMs, zoom) {
    const seconds = Math.ceil(durationMs / 1000);
    const ticks = [];
    for (let i = 0; i <= seconds; i++) {
        const major = i % 5 === 0;
        ticks.push({ x: i * zoom, major, label: major ? `${i}s` : null });
    }
    return ticks;
}

/** Time read-out text: MM:SS.hh of max(0, ms). */
export function formatClock(ms) {
    const t = Math.max(0, Number(ms) || 0);
    const minutes = Math.floor(t / 60000);
    const seconds = Math.floor(t / 1000) % 60;
    const hundredths = Math.floor(t / 10) % 100;
    const two = (n) => String(n).padStart(2, '0');
    return `${two(minutes)}:${two(seconds)}.${two(hundredths)}`;
}

/** "solid clip at 2 seconds, duration 3 seconds, selected" */
export function clipAccessibleName(clip, selected) {
    const start = Math.floor(clip.startTime / 1000);
    const duration = Math.floor(clip.duration / 1000);
    return `${clip.type} clip at ${start} seconds, duration ${duration} seconds${selected ? ', selected' : ''}`;
}

/** Width of an audio clip's waveform canvas, px. */
export const waveformWidth = (durationMs, zoom) => Math.max(10, Math.floor((durationMs / 1000) * zoom));

/**
 * Zoom that shows `spanMs` in `widthPx` (whole pixels per second, within
 * `min` … `max`).
 */
export function zoomForSpan(spanMs, widthPx, min = 10, max = 200) {
    if (!(spanMs > 0) || !(widthPx > 0)) return max;
    return Math.min(max, Math.max(min, Math.floor(widthPx / (spanMs / 1000))));
}

/** End of the show: the project's length or the latest clip end, whichever is later. */
export function showEnd(project) {
    let end = projectDuration(project);
    for (const track of (project && project.tracks) || []) {
        for (const clip of track.clips || []) end = Math.max(end, clip.startTime + clip.duration);
    }
    return end;
}
