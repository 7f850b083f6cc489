// The waveform canvas inside an audio clip's box, drawn from the buffer's
// column peaks (views/waveform.js).
//
// Each function works on a clip entry of the lanes (views/TimelineLanes.js)
// and keeps what it drew there: `canvas`, `buffer`, `wave` {width,
// durationMs, color}, `windowed` and, for a windowed canvas, `window`
// {from, to} in columns of the whole waveform. A clip up to
// MAX_WAVEFORM_CANVAS columns wide gets one canvas over all of it; a wider
// one gets a canvas over the visible part plus half a screen each side,
// drawn again as the view scrolls past it (`redrawScrolledWaveforms`).
// `elements` is the page's element map: timelineContent (whose theme gives
// the colour) and timelineScroll (the view).

import { waveformWidth } from './timelineGeometry.js';
import { msToPx } from '../core/timeScale.js';
import { drawColumns, drawClipWaveform } from './waveform.js';

/** Widest waveform canvas drawn whole; wider clips get a canvas over their visible part. */
export const MAX_WAVEFORM_CANVAS = 8192;
/** Height of a new waveform canvas; the style stretches it to the box. */
export const WAVEFORM_HEIGHT = 80;
const WAVEFORM_RESIZE_COLOR = '#d97706';
const WAVEFORM_DEFAULT_COLOR = '#fb923c';

/** The theme's waveform colour, read from the timeline content. */
export function waveformColor(elements) {
    const content = elements.timelineContent;
    const view = content?.ownerDocument?.defaultView;
    const value = view ? view.getComputedStyle(content).getPropertyValue('--ui-audio-waveform').trim() : '';
    return value || WAVEFORM_DEFAULT_COLOR;
}

/**
 * Draws the waveform of `buffer` (none: an empty canvas) into the entry's box
 * for `durationMs` of audio at `zoom`, in `color` or the theme's colour.
 */
export function drawAudioWaveform(elements, entry, clip, zoom, buffer, color = null, durationMs = clip.duration) {
    const canvas = entry.box.querySelector('canvas.clip-waveform');
    entry.canvas = canvas;
    entry.buffer = buffer;
    if (!canvas) return;
    const width = waveformWidth(durationMs, zoom);
    entry.wave = { width, durationMs, color: color || waveformColor(elements) };
    if (width <= MAX_WAVEFORM_CANVAS) {
        // The canvas is stretched to the box's height; its width must not follow.
        canvas.style.left = '';
        canvas.style.width = `${width}px`;
        if (canvas.width !== width) canvas.width = width;
        else canvas.getContext('2d')?.clearRect(0, 0, canvas.width, canvas.height);
        if (buffer) drawClipWaveform(canvas, buffer, entry.wave.color, durationMs);
        entry.windowed = false;
        return;
    }
    entry.windowed = true;
    drawWaveformWindow(elements.timelineScroll, entry, clip, zoom);
}

// A clip wider than one canvas: the canvas covers the visible part of the
// clip (plus a margin) and is redrawn as the view scrolls.
function drawWaveformWindow(scroll, entry, clip, zoom) {
    const { canvas, buffer, wave } = entry;
    const viewLeft = scroll ? scroll.scrollLeft : 0;
    const viewWidth = scroll && scroll.clientWidth > 0 ? scroll.clientWidth : 1280;
    const clipLeft = msToPx(clip.startTime, zoom);
    const from = Math.max(0, Math.floor(viewLeft - clipLeft - viewWidth / 2));
    const to = Math.min(wave.width, Math.ceil(viewLeft - clipLeft + viewWidth * 1.5));
    const span = Math.max(1, to - from);
    entry.window = { from, to };
    canvas.style.left = `${from}px`;
    canvas.style.width = `${span}px`;
    if (canvas.width !== span) canvas.width = span;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (buffer && to > from) {
        drawColumns(ctx, buffer, { durationMs: wave.durationMs, widthPx: wave.width, height: canvas.height, color: wave.color, from, to, offset: from });
    }
}

/** Draws again the windowed waveforms of `entries` whose window no longer covers the view. */
export function redrawScrolledWaveforms(scroll, entries, zoom) {
    for (const entry of entries) {
        if (!entry.windowed || !entry.clip) continue;
        const clipLeft = msToPx(entry.clip.startTime, zoom);
        const a = scroll.scrollLeft - clipLeft;
        const b = a + scroll.clientWidth;
        const { from, to } = entry.window;
        if ((a < from && from > 0) || (b > to && to < entry.wave.width)) drawWaveformWindow(scroll, entry, entry.clip, zoom);
    }
}

/**
 * The waveform of a clip being resized: `durationMs` of its audio in the
 * resize colour, over a canvas as high as the box. False when the box has no
 * canvas.
 */
export function drawResizePreview(elements, entry, zoom, buffer, durationMs) {
    const canvas = entry.box.querySelector('canvas.clip-waveform');
    if (!canvas) return false;
    canvas.height = Math.max(20, entry.box.offsetHeight || WAVEFORM_HEIGHT);
    drawAudioWaveform(elements, entry, entry.clip, zoom, buffer, WAVEFORM_RESIZE_COLOR, durationMs);
    return true;
}
