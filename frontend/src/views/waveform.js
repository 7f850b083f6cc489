// Audio clip waveforms: one minimum and one maximum of the first channel per
// pixel column, drawn as 1-pixel-wide bars.
//
// The columns of a buffer depend only on the samples per column (`step`),
// so they are computed once per buffer and step, in chunks as they are first
// needed, and kept beside the buffer (a WeakMap: they go with it). Drawing
// then touches only the columns asked for, so a five-minute clip costs the
// visible columns, not the whole file, on every redraw.

const CHUNK = 1024;
const cache = new WeakMap();

/** {start, end, step} of a waveform: samples shown and samples per column. */
export function waveformLayout(buffer, durationMs, widthPx) {
    const length = buffer.length ?? buffer.getChannelData(0).length;
    const end = Math.min(Math.floor((durationMs / 1000) * buffer.sampleRate), length);
    const step = Math.ceil(end / widthPx);
    return { end, step };
}

function peaksFor(buffer, step) {
    let byStep = cache.get(buffer);
    if (!byStep) {
        byStep = new Map();
        cache.set(buffer, byStep);
    }
    let peaks = byStep.get(step);
    if (!peaks) {
        const data = buffer.getChannelData(0);
        const columns = Math.ceil(data.length / step);
        peaks = { data, min: new Float32Array(columns), max: new Float32Array(columns), done: new Uint8Array(Math.ceil(columns / CHUNK)) };
        byStep.set(step, peaks);
    }
    return peaks;
}

function fillChunk(peaks, step, chunk) {
    const { data, min, max } = peaks;
    const first = chunk * CHUNK;
    const last = Math.min(min.length, first + CHUNK);
    for (let i = first; i < last; i++) {
        let lo = 1;
        let hi = -1;
        const stop = Math.min(data.length, (i + 1) * step);
        for (let s = i * step; s < stop; s++) {
            const v = data[s];
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
        min[i] = lo;
        max[i] = hi;
    }
    peaks.done[chunk] = 1;
}

/**
 * [minimum, maximum] of column i over the samples below `end`; [1, -1] for a
 * column without samples.
 */
export function columnPeak(buffer, step, i, end) {
    if (step <= 0 || i * step >= end) return [1, -1];
    if ((i + 1) * step > end) {
        // The column the end falls into: only its samples before the end count.
        const data = buffer.getChannelData(0);
        let lo = 1;
        let hi = -1;
        for (let s = i * step; s < end; s++) {
            if (data[s] < lo) lo = data[s];
            if (data[s] > hi) hi = data[s];
        }
        return [lo, hi];
    }
    const peaks = peaksFor(buffer, step);
    const chunk = Math.floor(i / CHUNK);
    if (!peaks.done[chunk]) fillChunk(peaks, step, chunk);
    return [peaks.min[i], peaks.max[i]];
}

/**
 * Draws columns `from` … `to` − 1 of a waveform whose whole width is
 * `widthPx` into a 2D context whose x = 0 is column `from` − `offset`.
 */
export function drawColumns(ctx, buffer, { durationMs, widthPx, height, color, from = 0, to = widthPx, offset = 0 }) {
    const { end, step } = waveformLayout(buffer, durationMs, widthPx);
    const scale = height / 2;
    ctx.fillStyle = color;
    for (let i = Math.max(0, from); i < Math.min(widthPx, to); i++) {
        const [lo, hi] = columnPeak(buffer, step, i, end);
        if (lo > hi) continue; // no samples: nothing shows
        ctx.fillRect(i - offset, (1 + lo) * scale, 1, Math.max(1, (hi - lo) * scale));
    }
}

/** The whole waveform over the canvas: its width is the clip's width in columns. */
export function drawClipWaveform(canvas, buffer, color, durationMs) {
    const ctx = canvas && canvas.getContext ? canvas.getContext('2d') : null;
    if (!ctx || !buffer) return;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (!(canvas.width > 0)) return;
    drawColumns(ctx, buffer, { durationMs, widthPx: canvas.width, height: canvas.height, color });
}
