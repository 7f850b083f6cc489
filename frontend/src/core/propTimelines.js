// What each prop plays over the whole show, as the compiled show.bin gives it
// to the device: at each moment the first LED track in document order that
// lists the prop and runs a clip (on a track, of the clips running, the one
// that started last; among equal starts the later in the list). A prop's
// timeline is a list of pieces {from, to, clip}; a piece begins where the prop
// starts following that clip without a break, which is where the device starts
// the clip's record. An animation therefore runs from the piece, not from the
// clip: a chase that an earlier track interrupts on some props starts again on
// them when it resumes, over the piece's length, as the device plays it. The
// generator (studio/bingen) resolves records by the same rules.
//
//   trackTimeline(clips)                 → [{from, to, clip}] (gaps left out)
//   propTimelineOf(trackLines, end)      → [{from, to, clip|null}] joined, ms-truncation aware
//   pieceAt(pieces, t)                   → the piece running at t, or null
//   listingTimelines(tracks)             → [{propIds, pieces}] one per distinct listing
//
// Pure functions of the document; a track's timeline is kept per clip list,
// which the store never changes in place.

/** Pieces of a track: what it plays from 0 on; stretches where no clip runs are left out. */
export function trackTimeline(clips) {
    const edges = [];
    const list = Array.isArray(clips) ? clips : [];
    for (let i = 0; i < list.length; i++) {
        const c = list[i];
        if (!c) continue;
        const start = Number(c.startTime);
        const end = start + Number(c.duration);
        if (!(start < end) || end <= 0) continue; // runs at no moment from 0 on
        edges.push({ at: start, starts: true, i }, { at: end, starts: false, i });
    }
    edges.sort((a, b) => a.at - b.at);
    // Running clips, ordered by (start, list position): the last one plays.
    const running = [];
    const rank = (i) => [Number(list[i].startTime), i];
    const before = (a, b) => a[0] < b[0] || (a[0] === b[0] && a[1] < b[1]);
    const out = [];
    for (let k = 0; k < edges.length;) {
        const at = edges[k].at;
        for (; k < edges.length && edges[k].at === at; k++) {
            const { starts, i } = edges[k];
            if (starts) {
                const key = rank(i);
                let p = running.length;
                while (p > 0 && before(key, rank(running[p - 1]))) p--;
                running.splice(p, 0, i);
            } else {
                running.splice(running.indexOf(i), 1);
            }
        }
        if (running.length === 0) continue;
        const from = Math.max(at, 0);
        const to = edges[k].at;
        if (to <= from) continue;
        appendPiece(out, from, to, list[running[running.length - 1]]);
    }
    return out;
}

function appendPiece(out, from, to, clip) {
    const last = out[out.length - 1];
    if (last && last.clip === clip && last.to === from) last.to = to;
    else out.push({ from, to, clip });
}

/**
 * What a prop listed by tracks with these timelines (in document order) plays
 * over [0, end): the first that plays something at each moment, null where
 * none does. Pieces that the show file's whole milliseconds leave empty are
 * dropped and the neighbours they separated joined when they play the same
 * clip, as the records are written.
 */
export function propTimelineOf(lines, end) {
    const cuts = new Set([0, end]);
    for (const line of lines) for (const p of line) { cuts.add(p.from); cuts.add(p.to); }
    const sorted = [...cuts].sort((a, b) => a - b);
    const cursor = new Array(lines.length).fill(0);
    const raw = [];
    for (let k = 0; k + 1 < sorted.length && sorted[k] < end; k++) {
        const from = sorted[k];
        let playing = null;
        for (let j = 0; j < lines.length && !playing; j++) {
            const line = lines[j];
            while (cursor[j] < line.length && line[cursor[j]].to <= from) cursor[j]++;
            const p = line[cursor[j]];
            if (p && p.from <= from) playing = p.clip;
        }
        appendPiece(raw, from, sorted[k + 1], playing);
    }
    const out = [];
    for (const p of raw) {
        if (Math.trunc(p.to) <= Math.trunc(p.from)) continue;
        const last = out[out.length - 1];
        if (last && last.clip === p.clip) last.to = p.to;
        else out.push({ ...p });
    }
    return out;
}

/** The piece running at `t` (from ≤ t < to) of time-ordered pieces, or null. */
export function pieceAt(pieces, t) {
    let lo = 0;
    let hi = pieces.length - 1;
    while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        const p = pieces[mid];
        if (t < p.from) hi = mid - 1;
        else if (t >= p.to) lo = mid + 1;
        else return p;
    }
    return null;
}

const trackLines = new WeakMap();
function trackLineOf(track) {
    const clips = track.clips;
    if (!clips || typeof clips !== 'object') return trackTimeline(clips);
    let line = trackLines.get(clips);
    if (!line) {
        line = trackTimeline(clips);
        trackLines.set(clips, line);
    }
    return line;
}

/**
 * The timelines of a document's props, one per distinct set of listing
 * tracks: `tracks` is [{track, propIds}] of the LED tracks with a group, in
 * document order. Each track's own timeline is kept with its clip list.
 */
export function listingTimelines(tracks) {
    const listings = new Map(); // prop → indices of its tracks
    tracks.forEach(({ propIds }, t) => {
        for (const id of propIds) {
            const l = listings.get(id);
            if (l) { if (l[l.length - 1] !== t) l.push(t); } else listings.set(id, [t]);
        }
    });
    const groups = new Map(); // listing key → {propIds, tracks}
    for (const [id, l] of listings) {
        const key = l.join(',');
        let g = groups.get(key);
        if (!g) groups.set(key, (g = { propIds: [], tracks: l }));
        g.propIds.push(id);
    }
    const result = [];
    for (const { propIds, tracks: listing } of groups.values()) {
        const lines = listing.map((t) => trackLineOf(tracks[t].track));
        const end = Math.max(0, ...lines.map((l) => (l.length ? l[l.length - 1].to : 0)));
        result.push({ propIds, pieces: propTimelineOf(lines, end).filter((p) => p.clip) });
    }
    return result;
}
