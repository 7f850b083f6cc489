// Which clips a selection gesture takes, and what the selection spans: pure
// functions over the track list, so the pointer editing, the select-all
// commands and the status bar agree.
//
//   clipRange(tracks, anchorId, clipId)   Shift+click: the clips of one track between two, in time order
//   allClipIds(tracks, trackId?)          select all: every clip, or every clip of one track
//   clipsInBox(tracks, box)               rubber band: the clips a rectangle of lanes and times touches
//   bandLanes(top, bottom, laneHeight)    rubber band: the lanes whose clip boxes a vertical span touches
//   selectionSummary(tracks, ids)         the status bar's read-out: count, span, the one clip's type

// A track's clip list as it stands (no copy: these run on every selection
// change of shows with tens of thousands of clips); entries that are not
// clip records are skipped where the list is read.
const clipListOf = (track) => (track && Array.isArray(track.clips) ? track.clips : []);
const isClip = (c) => c !== null && typeof c === 'object';
const clipsOf = (track) => clipListOf(track).filter(isClip);

/**
 * The ids of the clips on the track holding both `anchorId` and `clipId`,
 * from one to the other in time order (by start, the clip list's order
 * among equal starts), both included. Null when the two clips are not on
 * one track (or either is unknown).
 */
export function clipRange(tracks, anchorId, clipId) {
    for (const track of Array.isArray(tracks) ? tracks : []) {
        const ordered = clipsOf(track)
            .map((clip, i) => ({ clip, i }))
            .sort((a, b) => a.clip.startTime - b.clip.startTime || a.i - b.i)
            .map(({ clip }) => clip.id);
        const from = ordered.indexOf(anchorId);
        const to = ordered.indexOf(clipId);
        if (from < 0 && to < 0) continue;
        if (from < 0 || to < 0) return null;
        return ordered.slice(Math.min(from, to), Math.max(from, to) + 1);
    }
    return null;
}

/** Every clip id in track order, or those of the track `trackId` only. */
export function allClipIds(tracks, trackId = null) {
    const ids = [];
    for (const track of Array.isArray(tracks) ? tracks : []) {
        if (trackId !== null && track?.id !== trackId) continue;
        for (const clip of clipListOf(track)) if (isClip(clip)) ids.push(clip.id);
    }
    return ids;
}

/**
 * The clips a rubber band touches: those on the lanes `firstLane` …
 * `lastLane` (indexes into `tracks`) that overlap the times `from` … `to`
 * (ms, edges touching count). By the records, so clips whose boxes are not
 * drawn are found as well.
 */
export function clipsInBox(tracks, { firstLane, lastLane, from, to }) {
    const ids = [];
    const list = Array.isArray(tracks) ? tracks : [];
    for (let t = Math.max(0, firstLane); t <= Math.min(lastLane, list.length - 1); t++) {
        for (const clip of clipListOf(list[t])) {
            if (isClip(clip) && clip.startTime <= to && clip.startTime + clip.duration >= from) ids.push(clip.id);
        }
    }
    return ids;
}

/**
 * The lanes a rubber band's vertical span `top` … `bottom` (px from the top
 * of the first lane) reaches with the clip boxes in them: a box covers
 * `boxTop` to `boxBottom` of its lane's height. {firstLane, lastLane};
 * lastLane < firstLane when the span touches no box.
 */
export function bandLanes(top, bottom, laneHeight, { boxTop = 0.1, boxBottom = 0.9 } = {}) {
    if (!(laneHeight > 0)) return { firstLane: 0, lastLane: -1 };
    return {
        firstLane: Math.max(0, Math.ceil((top - boxBottom * laneHeight) / laneHeight)),
        lastLane: Math.floor((bottom - boxTop * laneHeight) / laneHeight),
    };
}

/**
 * What the selection is: {count, start, end, type} with the earliest start
 * and latest end of the selected clips (ms) and, for one clip, its type;
 * count 0 (and no span) when none of the ids is a clip.
 */
export function selectionSummary(tracks, ids) {
    const wanted = new Set(Array.isArray(ids) ? ids : []);
    const summary = { count: 0, start: null, end: null, type: null };
    if (wanted.size === 0) return summary;
    for (const track of Array.isArray(tracks) ? tracks : []) {
        if (wanted.size === 0) break; // every selected clip found
        for (const clip of clipListOf(track)) {
            if (!isClip(clip) || !wanted.has(clip.id)) continue;
            wanted.delete(clip.id);
            summary.count++;
            summary.type = clip.type;
            const end = clip.startTime + clip.duration;
            if (summary.start === null || clip.startTime < summary.start) summary.start = clip.startTime;
            if (summary.end === null || end > summary.end) summary.end = end;
        }
    }
    if (summary.count !== 1) summary.type = null;
    return summary;
}
