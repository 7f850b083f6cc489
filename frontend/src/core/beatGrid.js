// Which beats the timeline follows: the beats of the music that plays at each
// moment. Every audio clip whose decoded buffer has a beat grid is a beat
// source over its own span; where two overlap, the one on the upper track
// (then the earlier in its list) wins. Their beats, moved to their clips'
// starts, are the times drawn as beat lines, snapped to and clicked by the
// metronome. The first source also names the tempo beside its track. Pure:
// the grids come from `getGrid(bufferId)` (the beat service's results).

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

/** Every audio clip whose buffer has beats, in track order then clip order: [{clip, trackId, grid}]. */
export function beatSourcesOf(project, getGrid) {
    const sources = [];
    for (const track of (project && project.tracks) || []) {
        if (track.type !== 'audio') continue;
        for (const clip of track.clips || []) {
            const grid = clip.bufferId ? getGrid(clip.bufferId) : null;
            if (grid && Array.isArray(grid.beats) && grid.beats.length > 1) sources.push({ clip, trackId: track.id, grid });
        }
    }
    return sources;
}

/**
 * Beat and bar times (ms on the timeline, ascending) of one beat source or a
 * list of them: {beats, bars, downbeats (a set of the bar times)}; empty lists
 * without one. A source's beats count within its clip and where no source
 * before it in the list plays.
 */
export function beatPointsOf(sources) {
    const list = Array.isArray(sources) ? sources : [sources].filter(Boolean);
    if (list.length === 0) return EMPTY;
    const beats = [];
    const bars = [];
    const taken = [];
    const free = (t) => taken.every(([from, to]) => t < from || t >= to);
    for (const { clip, grid } of list) {
        const inClip = (s) => s >= 0 && s * 1000 <= clip.duration;
        const toMs = (s) => clip.startTime + s * 1000;
        for (const s of grid.beats) if (inClip(s) && free(toMs(s))) beats.push(toMs(s));
        for (const s of grid.downbeats || []) if (inClip(s) && free(toMs(s))) bars.push(toMs(s));
        taken.push([clip.startTime, clip.startTime + clip.duration]);
    }
    // A song's last beat may fall where the next song starts on its first: one beat.
    const ascending = (list) => list.sort((a, b) => a - b).filter((t, i, all) => i === 0 || t !== all[i - 1]);
    return { beats: ascending(beats), bars: ascending(bars), downbeats: new Set(bars) };
}
