// Looking up clips in the track list and which track takes which clip. The
// document's tracks are read as they are: a track without a clip list holds
// no clips, and entries that are not objects are passed over, so a project
// read from a damaged file answers "not there" instead of throwing.
//
// Where an id appears twice, the first place (track order, then clip order)
// is the clip: findClip and indexClips agree on it.

const clipsOf = (track) => (track && Array.isArray(track.clips) ? track.clips : []);

/** {track, trackIndex, clip, clipIndex} of the first track holding the clip, or null. */
export function findClip(tracks, clipId) {
    if (!Array.isArray(tracks) || clipId === undefined || clipId === null) return null;
    for (let t = 0; t < tracks.length; t++) {
        const clips = clipsOf(tracks[t]);
        for (let c = 0; c < clips.length; c++) {
            if (clips[c] && clips[c].id === clipId) return { track: tracks[t], trackIndex: t, clip: clips[c], clipIndex: c };
        }
    }
    return null;
}

/**
 * Clip id → {track, trackIndex, clip, clipIndex} for every clip, as findClip
 * finds it: one pass for a gesture that looks up many clips.
 */
export function indexClips(tracks) {
    const index = new Map();
    if (!Array.isArray(tracks)) return index;
    for (let t = 0; t < tracks.length; t++) {
        const clips = clipsOf(tracks[t]);
        for (let c = 0; c < clips.length; c++) {
            const clip = clips[c];
            if (clip && !index.has(clip.id)) index.set(clip.id, { track: tracks[t], trackIndex: t, clip, clipIndex: c });
        }
    }
    return index;
}

/** Whether a track of `trackType` takes a clip of `clipType`: audio on audio tracks, every effect on LED tracks. */
export function trackAccepts(trackType, clipType) {
    if (trackType === 'audio') return clipType === 'audio';
    if (trackType === 'led') return clipType !== 'audio';
    return false;
}

/**
 * A track label no track has yet: `base` itself when it is free, else `base`
 * followed by the smallest free number from 2 ("LED Track 2").
 */
export function distinctTrackLabel(tracks, base) {
    const taken = new Set((Array.isArray(tracks) ? tracks : []).map((t) => (t && typeof t.label === 'string' ? t.label.trim() : null)));
    if (!taken.has(base)) return base;
    let n = 2;
    while (taken.has(`${base} ${n}`)) n++;
    return `${base} ${n}`;
}
