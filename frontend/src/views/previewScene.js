// What the preview shows, apart from drawing it: which LED tracks and props
// take part, where strips and prop rings sit on the canvas, and which clip
// lights each prop at a moment. Pure functions of the document, the canvas
// size and the time; the renderer and the field-view drag use them.

import { CONFIG } from '../core/config.js';
import { parseIdString } from '../core/propIds.js';
import { listingTimelines, pieceAt } from '../core/propTimelines.js';

export const FIELD_PROP_RADIUS = 16;
export const FIELD_LED_COUNT = 20;
export const FIELD_LED_RADIUS = 2;
export const FIELD_INNER_RADIUS = 7;
/** Radius of the disc behind a ring (drawn; only FIELD_PROP_RADIUS counts for hits). */
export const FIELD_BACKING_RADIUS = 18;
/** Room left around the automatic grid. */
export const FIELD_MARGIN = FIELD_PROP_RADIUS + 10;
export const FIELD_MIN_SPACING = 2 * FIELD_PROP_RADIUS + 8;
/** A dragged prop stays this far inside the canvas. */
export const FIELD_DRAG_INSET = 20;

/** Strip LED shown by each ring LED j: floor(j / 20 · 55). */
export const RING_STRIP_LEDS = Object.freeze(
    Array.from({ length: FIELD_LED_COUNT }, (_, j) => Math.floor((j * CONFIG.ledsPerTrack) / FIELD_LED_COUNT)),
);

// Group texts are read once per distinct text, not once per frame.
const idCache = new Map();
function idsOf(text) {
    const key = text === undefined || text === null ? '' : String(text);
    let ids = idCache.get(key);
    if (!ids) {
        if (idCache.size >= 1024) idCache.clear();
        ids = Object.freeze(parseIdString(key));
        idCache.set(key, ids);
    }
    return ids;
}

/** LED tracks in document order. */
export function ledTracks(project) {
    const tracks = project && Array.isArray(project.tracks) ? project.tracks : [];
    return tracks.filter((t) => t && t.type === 'led');
}

/** Each LED track whose group exists, with the prop IDs of that group. */
export function addressedTracks(project) {
    const groups = new Map();
    for (const g of project && Array.isArray(project.propGroups) ? project.propGroups : []) {
        if (g && !groups.has(g.id)) groups.set(g.id, g);
    }
    const out = [];
    for (const track of ledTracks(project)) {
        if (track.groupId === null || track.groupId === undefined || !groups.has(track.groupId)) continue;
        out.push({ track, propIds: idsOf(groups.get(track.groupId).ids) });
    }
    return out;
}

/** Props that any LED track addresses through an existing group, ascending. */
export function usedProps(project) {
    const seen = new Set();
    for (const { propIds } of addressedTracks(project)) for (const id of propIds) seen.add(id);
    return [...seen].sort((a, b) => a - b);
}

/**
 * Position of a prop on the field: its saved place, or its cell of the
 * automatic grid (index among `count` used props on a width × height canvas).
 */
export function propPosition(propId, index, fieldLayout, width, height, count) {
    const saved = fieldLayout ? fieldLayout[String(propId)] : undefined;
    if (saved && Number.isFinite(saved.x) && Number.isFinite(saved.y)) return { x: saved.x, y: saved.y };
    const availW = width - 2 * FIELD_MARGIN;
    const availH = height - 2 * FIELD_MARGIN;
    // A canvas with no room inside the margins (a collapsed pane) gets one
    // row of columns rather than a division by zero.
    let columns = Math.ceil(Math.sqrt((count * availW) / availH));
    if (!Number.isFinite(columns) || columns < 1) columns = availH > 0 ? 1 : Math.max(1, count);
    const rows = Math.max(1, Math.ceil(count / columns));
    const dx = Math.max(FIELD_MIN_SPACING, availW / columns);
    const dy = Math.max(FIELD_MIN_SPACING, availH / rows);
    const column = index % columns;
    const row = Math.floor(index / columns);
    return {
        x: (width - (columns - 1) * dx) / 2 + column * dx,
        y: (height - (rows - 1) * dy) / 2 + row * dy,
    };
}

/** Positions of the used props, in the order of `props`. */
export function propPositions(props, fieldLayout, width, height) {
    return props.map((id, index) => propPosition(id, index, fieldLayout, width, height, props.length));
}

/** The prop whose ring holds the point; the highest ID wins where rings overlap. */
export function hitTest(props, positions, x, y) {
    for (let k = props.length - 1; k >= 0; k--) {
        const dx = x - positions[k].x;
        const dy = y - positions[k].y;
        if (dx * dx + dy * dy <= FIELD_PROP_RADIUS * FIELD_PROP_RADIUS) return props[k];
    }
    return null;
}

/** Strips of the track view on a width × height canvas for `count` tracks. */
export function stripGeometry(width, height, count) {
    const stripWidth = 0.67 * width;
    const rowHeight = Math.min(50, height / count);
    const spacing = stripWidth / CONFIG.ledsPerTrack;
    return {
        stripX: (width - stripWidth) / 2,
        rowsTop: (height - count * rowHeight) / 2,
        rowHeight,
        spacing,
        dotRadius: Math.min(spacing / 2.5, rowHeight / 3),
    };
}

// Prop timelines of a document, made once per document object (the store
// never changes one in place).
const timelinesOf = new WeakMap();
function projectTimelines(project) {
    if (!project || typeof project !== 'object') return [];
    let timelines = timelinesOf.get(project);
    if (!timelines) {
        timelines = listingTimelines(addressedTracks(project));
        timelinesOf.set(project, timelines);
    }
    return timelines;
}

/**
 * Which clip lights each prop at `timeMs`: LED tracks are searched in
 * document order and the first that lists the prop and has an active clip
 * supplies it. Returns Map propId → {clip, localMs, durationMs}; props left
 * out are unlit. The time and length are those of the stretch in which the
 * prop has followed the clip without a break (core/propTimelines.js), which
 * is how the device plays it: the whole clip unless an earlier track or a
 * later clip of its track takes the prop for a while.
 */
export function propSources(project, timeMs) {
    const sources = new Map();
    for (const { propIds, pieces } of projectTimelines(project)) {
        const piece = pieceAt(pieces, timeMs);
        if (!piece) continue;
        const source = { clip: piece.clip, localMs: timeMs - piece.from, durationMs: piece.to - piece.from };
        for (const id of propIds) sources.set(id, source);
    }
    return sources;
}
