// What a video export makes, worked out before a frame is drawn: the frame
// size, the rate, the view, the time range, the container and codecs, and
// for each frame its exact time and the span of audio samples beside it.
//
// Contract:
// - Sizes and rates are fixed choices (VIDEO_SIZES, VIDEO_RATES), never the
//   window's size. Frame i shows the show at startMs + i × 1000 / fps, so the
//   file has exactly round(length × fps / 1000) frames and none is dropped or
//   repeated whatever the machine's load.
// - Audio is 48 kHz stereo; frame i carries samples [audioStart(i), audioStart(i+1)),
//   so the audio of the file is as long as its video to the sample.
// - `planVideoExport` throws an Error whose message is fit to show for any
//   choice it cannot honour (an unknown size, cues A–B not both set, …).

import { showLength } from './time.js';

export const VIDEO_SIZES = Object.freeze([
    Object.freeze({ id: '1280x720', label: '720p (1280 × 720)', width: 1280, height: 720 }),
    Object.freeze({ id: '1920x1080', label: '1080p (1920 × 1080)', width: 1920, height: 1080 }),
    Object.freeze({ id: '3840x2160', label: '4K (3840 × 2160)', width: 3840, height: 2160 }),
]);
export const VIDEO_RATES = Object.freeze([30, 60]);
export const VIDEO_VIEWS = Object.freeze([
    Object.freeze({ id: 'track', label: 'Track view' }),
    Object.freeze({ id: 'field', label: 'Field view' }),
]);
export const VIDEO_RANGES = Object.freeze([
    Object.freeze({ id: 'show', label: 'Whole show' }),
    Object.freeze({ id: 'cues', label: 'Cue A to cue B' }),
]);
/** Containers: WebM (VP9 + Opus) everywhere, MP4 (H.264 + AAC) where encoders exist. */
export const VIDEO_FORMATS = Object.freeze([
    Object.freeze({ id: 'webm', label: 'WebM (VP9 + Opus)', extension: '.webm', mime: 'video/webm' }),
    Object.freeze({ id: 'mp4', label: 'MP4 (H.264 + AAC)', extension: '.mp4', mime: 'video/mp4' }),
]);
export const AUDIO_RATE = 48000;
export const AUDIO_CHANNELS = 2;

const SIZE_BY_ID = new Map(VIDEO_SIZES.map((s) => [s.id, s]));
const FORMAT_BY_ID = new Map(VIDEO_FORMATS.map((f) => [f.id, f]));
const VIEW_IDS = VIDEO_VIEWS.map((v) => v.id);
const RANGE_IDS = VIDEO_RANGES.map((r) => r.id);

export const DEFAULT_VIDEO_OPTIONS = Object.freeze({ size: '1920x1080', fps: 30, view: 'track', range: 'show', format: 'webm' });

/** "1920x1080" (or "1920×1080") → the size entry; null when it is not one of the offered sizes. */
export function videoSize(text) {
    const key = String(text ?? '').trim().toLowerCase().replace('×', 'x');
    return SIZE_BY_ID.get(key) || null;
}

export const videoFormat = (id) => FORMAT_BY_ID.get(id) || null;

/** The format a file name asks for by its extension; null for another extension. */
export function formatOfFileName(name) {
    const lower = String(name ?? '').toLowerCase();
    return VIDEO_FORMATS.find((f) => lower.endsWith(f.extension)) || null;
}

function cueRange(project) {
    const cues = Array.isArray(project?.cues) ? project.cues : [];
    const time = (id) => {
        const cue = cues.find((c) => c && c.id === id);
        return cue && cue.enabled !== false && Number.isFinite(cue.timeMs) ? cue.timeMs : null;
    };
    const a = time('A');
    const b = time('B');
    if (a === null || b === null) throw new Error('Set cues A and B to export the time between them');
    if (b <= a) throw new Error('Cue B must come after cue A to export the time between them');
    return { startMs: a, endMs: b };
}

/**
 * The export of `project` with the chosen options ({size, fps, view, range,
 * format}; missing ones take DEFAULT_VIDEO_OPTIONS). Returns a frozen plan:
 * {width, height, fps, view, format, startMs, endMs, frameCount, sampleCount}.
 */
export function planVideoExport(project, options = {}) {
    const o = { ...DEFAULT_VIDEO_OPTIONS, ...options };
    const size = videoSize(o.size);
    if (!size) throw new Error(`Unknown video size "${o.size}": choose ${VIDEO_SIZES.map((s) => s.id).join(', ')}`);
    const fps = Number(o.fps);
    if (!VIDEO_RATES.includes(fps)) throw new Error(`Unknown frame rate "${o.fps}": choose ${VIDEO_RATES.join(' or ')}`);
    if (!VIEW_IDS.includes(o.view)) throw new Error(`Unknown view "${o.view}": choose ${VIEW_IDS.join(' or ')}`);
    if (!RANGE_IDS.includes(o.range)) throw new Error(`Unknown range "${o.range}": choose ${RANGE_IDS.join(' or ')}`);
    const format = videoFormat(o.format);
    if (!format) throw new Error(`Unknown video format "${o.format}": choose ${VIDEO_FORMATS.map((f) => f.id).join(' or ')}`);
    if (!project || !Array.isArray(project.tracks)) throw new Error('No project to export');
    const { startMs, endMs } = o.range === 'cues' ? cueRange(project) : { startMs: 0, endMs: showLength(project) };
    const frameCount = Math.round(((endMs - startMs) * fps) / 1000);
    if (frameCount < 1) throw new Error('The time to export is shorter than one frame');
    return Object.freeze({
        width: size.width,
        height: size.height,
        fps,
        view: o.view,
        format: format.id,
        startMs,
        endMs,
        frameCount,
        sampleCount: audioStart(frameCount, fps),
    });
}

/** Show time (ms) that frame `i` of the plan shows. */
export const frameTimeMs = (plan, i) => plan.startMs + (i * 1000) / plan.fps;

/** First audio sample (from the start of the export) that goes with frame `i`. */
export function audioStart(i, fps) {
    return Math.floor((i * AUDIO_RATE) / fps);
}

/** Timestamp of frame `i` in microseconds from the start of the file. */
export const frameTimestampUs = (i, fps) => Math.round((i * 1e6) / fps);

/** A file name for the export: the project's name made safe, with the format's extension. */
export function videoFileName(projectName, formatId = 'webm') {
    const base = String(projectName ?? '').replace(/[^\p{L}\p{N} _.-]+/gu, '').trim().replace(/\.+$/, '') || 'show';
    return `${base}${(videoFormat(formatId) || VIDEO_FORMATS[0]).extension}`;
}

/**
 * What the progress dialog shows after `done` of `total` frames in `elapsedMs`:
 * {done, total, fraction, leftMs} (leftMs null until a frame is done).
 */
export function exportProgress(done, total, elapsedMs) {
    const fraction = total > 0 ? Math.min(1, done / total) : 0;
    const leftMs = done > 0 ? Math.max(0, Math.round((elapsedMs / done) * (total - done))) : null;
    return { done, total, fraction, leftMs };
}

/** "1:05 left", "less than a second left"; '' when not known yet. */
export function formatTimeLeft(leftMs) {
    if (leftMs === null || !Number.isFinite(leftMs)) return '';
    const s = Math.round(leftMs / 1000);
    if (s < 1) return 'less than a second left';
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    const pad = (n) => String(n).padStart(2, '0');
    return h > 0 ? `${h}:${pad(m)}:${pad(s % 60)} left` : `${m}:${pad(s % 60)} left`;
}
