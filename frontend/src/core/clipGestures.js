// The arithmetic of the timeline's pointer gestures, apart from the page:
// where a dropped effect goes, what a move or a resize makes of the clips
// for a horizontal pointer distance, and the one store change that commits a
// drag. Times are milliseconds, positions pixels of the timeline content,
// zoom pixels per second. Times computed from pixels keep their fractions.

import { CONFIG } from './config.js';
import { getSnappedTime } from './snapping.js';
import { msToPx, pxToMs } from './timeScale.js';

/** More than this many pixels of horizontal movement starts a gesture. */
export const DRAG_THRESHOLD_PX = 3;

/**
 * Start of a dropped effect on a track holding `clips`: from `start`, moved
 * past each clip it would overlap (snapped past it while snapping is on), in
 * at most clips + 1 passes; the last start found when the passes run out.
 */
export function placeDroppedClip(clips, start, { snapEnabled = false, gridSize = 1000, beats = null, duration = CONFIG.defaultDuration } = {}) {
    const sorted = [...(clips || [])].sort((a, b) => a.startTime - b.startTime);
    let at = start;
    for (let pass = 0; pass < sorted.length + 1; pass++) {
        const end = at + duration;
        const hit = sorted.find((c) => c.startTime < end && at < c.startTime + c.duration);
        if (!hit) break;
        const past = hit.startTime + hit.duration;
        at = snapEnabled ? getSnappedTime(past, { snapEnabled, gridSize, beats }) : past;
    }
    return at;
}

/** Drop time of a pointer at content x: max(0, x as time), snapped. */
export function dropTime(x, zoom, { snapEnabled, gridSize, beats }) {
    return getSnappedTime(Math.max(0, pxToMs(x, zoom)), { snapEnabled, gridSize, beats });
}

/** Right edge dragged by dx: {width, start, duration}; never shorter than the minimum. */
export function resizeRight({ width, start, dx, zoom, snapEnabled = false, gridSize = 1000, beats = null, minDuration = CONFIG.minClipDuration }) {
    const minWidth = msToPx(minDuration, zoom);
    const w = Math.max(width + dx, minWidth);
    let duration = pxToMs(w, zoom);
    if (snapEnabled) duration = getSnappedTime(start + duration, { snapEnabled, gridSize, beats }) - start;
    if (duration < minDuration) duration = minDuration;
    return { left: msToPx(start, zoom), width: msToPx(duration, zoom), start, duration };
}

/** Left edge dragged by dx: {left, width, start, duration}; the end stays where it can. */
export function resizeLeft({ left, width, dx, zoom, snapEnabled = false, gridSize = 1000, beats = null, minDuration = CONFIG.minClipDuration }) {
    const minWidth = msToPx(minDuration, zoom);
    let l = left + dx;
    let w = width - dx;
    if (w < minWidth) {
        l = left + width - minWidth;
        w = minWidth;
    }
    if (l < 0) {
        w += l;
        l = 0;
    }
    let start = pxToMs(l, zoom);
    let duration = pxToMs(w, zoom);
    if (snapEnabled) {
        const snapped = getSnappedTime(start, { snapEnabled, gridSize, beats });
        duration += start - snapped;
        start = snapped;
    }
    if (duration < minDuration) {
        const end = start + duration;
        start = Math.max(0, end - minDuration);
        duration = end - start;
    }
    return { left: msToPx(start, zoom), width: msToPx(duration, zoom), start, duration };
}

/**
 * Move by dx led by the pressed clip: the lead's left (not below 0) as a
 * time, snapped, gives the shift; every clip moves by it, stopping at 0.
 * `clips`: [{id, start}] at the press. Returns [{id, start}], or the
 * starts unchanged when the lead is not among them.
 */
export function moveClips({ clips, leadId, leadLeft, dx, zoom, snapEnabled = false, gridSize = 1000, beats = null }) {
    const lead = clips.find((c) => c.id === leadId);
    if (!lead) return clips.map((c) => ({ id: c.id, start: c.start }));
    const leadStart = getSnappedTime(pxToMs(Math.max(0, leadLeft + dx), zoom), { snapEnabled, gridSize, beats });
    const dt = leadStart - lead.start;
    return clips.map((c) => ({ id: c.id, start: Math.max(0, c.start + dt) }));
}

/**
 * The store paths `commitDrag` changes, for an update that copies only them:
 * each dragged clip's record and, for a move onto another track, the clip
 * lists of the pressed and the target track. `index` maps clip id →
 * {trackIndex, clipIndex} in the tree the update starts from (`indexClips`);
 * clips no longer in it are left out, as `commitDrag` finds nothing for them.
 */
export function dragPaths(index, tracks, { dragged, mode, pressedTrackId, targetTrackId = null }) {
    const paths = [];
    for (const { id } of dragged) {
        const at = index.get(id);
        if (at) paths.push(`project.tracks.${at.trackIndex}.clips.${at.clipIndex}`);
    }
    if (mode === 'move' && targetTrackId && targetTrackId !== pressedTrackId) {
        for (const trackId of [pressedTrackId, targetTrackId]) {
            const t = tracks.findIndex((track) => track.id === trackId);
            if (t >= 0) paths.push(`project.tracks.${t}.clips`);
        }
    }
    paths.push('isDirty');
    return paths;
}

/**
 * Commits a drag into a changeable store tree: the new start and duration
 * of every dragged clip; then, for a move onto another track, the dragged
 * clips on the pressed clip's track go to the end of the target's list.
 * `dragged`: [{id, trackId, start, duration}].
 */
export function commitDrag(draft, { dragged, mode, pressedTrackId, targetTrackId = null }) {
    const tracks = draft.project.tracks;
    const byId = new Map(dragged.map((d) => [d.id, d]));
    for (const track of tracks) {
        for (const clip of track.clips || []) {
            const d = byId.get(clip.id);
            if (!d) continue;
            clip.startTime = d.start;
            clip.duration = d.duration;
        }
    }
    if (mode === 'move' && targetTrackId && targetTrackId !== pressedTrackId) {
        const source = tracks.find((t) => t.id === pressedTrackId);
        const target = tracks.find((t) => t.id === targetTrackId);
        if (source && target) {
            const moving = source.clips.filter((c) => byId.has(c.id));
            source.clips = source.clips.filter((c) => !byId.has(c.id));
            target.clips.push(...moving);
        }
    }
    draft.isDirty = true;
}

/**
 * The project as it looks while a drag is under way (`drag` as commitDrag
 * takes it; none: the project itself): only the tracks that hold dragged
 * clips, or receive them, are copied. The preview draws this, so it follows
 * the pointer before the release changes the document.
 */
export function draggedProject(project, drag) {
    if (!drag || !project || !Array.isArray(project.tracks) || !Array.isArray(drag.dragged)) return project;
    const byId = new Map(drag.dragged.map((d) => [d.id, d]));
    const moving = drag.mode === 'move' && drag.targetTrackId && drag.targetTrackId !== drag.pressedTrackId;
    const carried = [];
    const tracks = project.tracks.map((track) => {
        const clips = track.clips || [];
        if (!clips.some((c) => byId.has(c.id)) && !(moving && track.id === drag.targetTrackId)) return track;
        const next = [];
        for (const clip of clips) {
            const d = byId.get(clip.id);
            const shown = d ? { ...clip, startTime: d.start, duration: d.duration } : clip;
            if (d && moving && track.id === drag.pressedTrackId) carried.push(shown);
            else next.push(shown);
        }
        return { ...track, clips: next };
    });
    if (carried.length > 0) {
        const target = tracks.findIndex((t) => t.id === drag.targetTrackId);
        if (target >= 0) tracks[target] = { ...tracks[target], clips: [...tracks[target].clips, ...carried] };
    }
    return { ...project, tracks };
}

/**
 * How far a key may move the selected clips (`mode` 'nudge') or grow their
 * ends ('resize') in direction `dir` before one of them touches a clip of its
 * track that is not selected: ms, at least 0; Infinity when nothing is in the
 * way. A clip that already overlaps a neighbour is not held by that one.
 * Shortening (resize, dir −1) is never held.
 */
export function keyRoom(tracks, selected, mode, dir) {
    let room = Infinity;
    if (mode === 'resize' && dir < 0) return room;
    for (const track of tracks || []) {
        const clips = track.clips || [];
        const fixed = clips.filter((c) => !selected.has(c.id));
        if (fixed.length === 0) continue;
        for (const clip of clips) {
            if (!selected.has(clip.id)) continue;
            const start = clip.startTime;
            const end = clip.startTime + clip.duration;
            for (const other of fixed) {
                if (dir > 0 && other.startTime >= end) room = Math.min(room, other.startTime - end);
                const otherEnd = other.startTime + other.duration;
                if (dir < 0 && otherEnd <= start) room = Math.min(room, start - otherEnd);
            }
        }
    }
    return room;
}
