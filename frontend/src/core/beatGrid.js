// Which beats the timeline follows: the first audio clip (tracks top to
// bottom) whose decoded buffer has a beat grid is the beat source; its beats
// within the clip, moved to the clip's start, are the times drawn as beat
// lines, snapped to and clicked by the metronome. Pure: the grids come from
// `getGrid(bufferId)` (the beat service's results).

const EMPTY = Object.freeze({ beats: Object.freeze([]), bars: Object.freeze([]), downbeats: Object.freeze(new Set()) });

/** The first audio clip whose buffer has beats: {clip, trackId, grid}, or null. */
export function beatSourceOf(project, getGrid) {
    for (const track of (project && project.tracks) || []) {
        if (track.type !== 'audio') continue;
        for (const clip of track.clips || []) {
            const grid = clip.bufferId ? getGrid(clip.bufferId) : null;
            if (grid && Array.isArray(grid.beats) && grid.beats.length > 1) return { clip, trackId: track.id, grid };
        }
    }
    return null;
}

/**
 * Beat and bar times (ms on the timeline, ascending) of a beat source:
 * {beats, bars, downbeats (a set of the bar times)}; empty lists without one.
 */
export function beatPointsOf(source) {
    if (!source) return EMPTY;
    const { clip, grid } = source;
    const inClip = (s) => s * 1000 <= clip.duration;
    const toMs = (s) => clip.startTime + s * 1000;
    const ascending = (a, b) => a - b;
    const beats = grid.beats.filter(inClip).map(toMs).sort(ascending);
    const bars = (grid.downbeats || []).filter(inClip).map(toMs).sort(ascending);
    return { beats, bars, downbeats: new Set(bars) };
}
