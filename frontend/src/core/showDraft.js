// A first draft of a show from the music's structure (core/musicStructure.js)
// and beat grid: clips on the chosen LED tracks that follow the sections, the
// energy and the beats. Pure and seeded: the same structure, grid, settings and
// seed give the same clips.
//
//   draftShow({structure, grid, bpm, tracks, palette, style, range, mode, seed})
//     → {tracks: [{key, clips: [{type, startTime, duration, props}], remove: [clip ids]}],
//        sections, accents}     (or throws DraftError with a text for the user)
//
// Rules:
// - Every clip starts and ends on a beat of the grid; clips of one track never overlap.
// - A section keeps one look per track (effect type, colours, parameters),
//   picked by its class and energy level, so a returning section class looks
//   the same; sections change on their downbeats.
// - Calm levels breathe, hold or glow; high levels chase, strobe, sparkle and
//   shoot meteors. The style moves every level down (Calm) or up (Energetic).
// - Clips are shorter where the bars are busier (a chase re-starts on each
//   bar), and the parameters follow the tempo: a chase goes round once a bar.
// - Accents get a one-beat flash on every track; silences stay dark.
// - "replace" removes the tracks' clips that lie within the range; clips
//   reaching across its ends stay, and the draft makes room for them. "fill"
//   only uses time where the track has no clip.

import { ENERGY_LEVELS } from './musicStructure.js';

export const DRAFT_STYLES = Object.freeze(['calm', 'balanced', 'energetic']);
export const DRAFT_MODES = Object.freeze(['replace', 'fill']);

/** Effect types per level (calm, middle, high). */
export const LOOK_POOLS = Object.freeze([
    Object.freeze(['breathe', 'solid', 'rainbowHold']),
    Object.freeze(['scanner', 'energy', 'rainbow', 'breathe']),
    Object.freeze(['chase', 'strobe', 'sparkle', 'meteor']),
]);

/** Bars per clip at each level, before the style halves or doubles them. */
const BARS_PER_CLIP = Object.freeze([4, 2, 1]);
/** Accents at least this strong get a flash, per style. */
const ACCENT_STRENGTH = Object.freeze({ calm: 0.85, balanced: 0.6, energetic: 0.45 });
/** Per style: how the level moves, and how much longer (or shorter) clips are. */
const STYLE = Object.freeze({
    calm: Object.freeze({ shift: -1, length: 2 }),
    balanced: Object.freeze({ shift: 0, length: 1 }),
    energetic: Object.freeze({ shift: 1, length: 0.5 }),
});

export class DraftError extends Error {}

/** Mulberry32 seeded by `seed`: numbers in [0, 1). */
export function seededRandom(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const mix = (...parts) => parts.reduce((h, p) => (Math.imul(h ^ (p >>> 0), 0x9e3779b1) + 0x7f4a7c15) >>> 0, 0x811c9dc5);

/** The structure's times (s within the audio) moved onto the timeline (ms) by the music clip's start. */
export function structureOnTimeline(structure, offsetMs = 0) {
    const at = (s) => Math.round(offsetMs + s * 1000);
    return {
        bars: (structure.bars || []).map((b) => ({ start: at(b.start), end: at(b.end), energy: b.energy })),
        sections: (structure.sections || []).map((s) => ({ ...s, start: at(s.start), end: at(s.end) })),
        accents: (structure.accents || []).map((a) => ({ time: at(a.time), strength: a.strength })),
        silences: (structure.silences || []).map((s) => ({ start: at(s.start), end: at(s.end) })),
    };
}

// Beat times with lookups: the nearest beat, the first at or after, the last at or before.
function beatLine(beats) {
    const list = [...beats].sort((a, b) => a - b);
    const lowerBound = (t) => {
        let lo = 0;
        let hi = list.length;
        while (lo < hi) {
            const mid = (lo + hi) >> 1;
            if (list[mid] < t) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    const EPS = 0.5;
    return {
        list,
        nearest(t) {
            const i = lowerBound(t);
            const a = list[Math.max(0, i - 1)];
            const b = list[Math.min(list.length - 1, i)];
            return Math.abs(a - t) <= Math.abs(b - t) ? a : b;
        },
        ceil(t, eps = EPS) {
            const i = lowerBound(t - eps);
            return i < list.length ? list[i] : null;
        },
        floor(t, eps = EPS) {
            const i = lowerBound(t + eps);
            return i > 0 ? list[i - 1] : null;
        },
        next(t) {
            const i = lowerBound(t + EPS);
            return i < list.length ? list[i] : null;
        },
    };
}

/** Tempo-following parameters of an effect type for a clip of `clipMs`. */
export function tempoProps(type, { bpm, clipMs, energy = 0.5, style = 'balanced' }) {
    const beatMs = 60000 / bpm;
    const barMs = 4 * beatMs;
    // One loop a bar; a beat when energetic; two bars when calm.
    const loopMs = style === 'energetic' ? 2 * beatMs : style === 'calm' ? 2 * barMs : barMs;
    const r = (x, d = 3) => Math.round(x * 10 ** d) / 10 ** d;
    switch (type) {
        case 'chase': return { speed: r(clipMs / (10 * loopMs)), width: r(0.08 + 0.12 * energy, 2) };
        case 'scanner': return { speed: r(1000 / (2 * loopMs)), width: r(0.08 + 0.1 * energy, 2) };
        case 'meteor': return { speed: r(2000 / loopMs), tailLen: 0.3 };
        case 'breathe': return { speed: r(1000 / loopMs) };
        case 'heartbeat': return { speed: r(1000 / (2 * beatMs)) };
        case 'rainbow': return { speed: r(1000 / (4 * loopMs)), frequency: 1 };
        case 'rainbowHold': return { frequency: 1 };
        case 'energy': return { speed: r((2 * Math.PI * 1000) / loopMs) };
        case 'strobe': return { rate: r((style === 'energetic' ? 4000 : 2000) / beatMs, 2) };
        case 'sparkle': return { density: r(0.2 + 0.4 * energy, 2) };
        default: return {};
    }
}

/** The colour fields of a type from two palette colours. */
function colourProps(type, a, b) {
    if (type === 'rainbow' || type === 'rainbowHold' || type === 'fire') return {};
    if (type === 'alternate') return { colorA: a, colorB: b };
    if (type === 'energy' || type === 'glitch') return { color: a, color2: b };
    return { color: a };
}

/** A section class's look on track `trackIndex`: {type, colours [a, b]}, the same for the same inputs. */
export function lookFor({ cls, level, trackIndex, seed, palette }) {
    const pool = LOOK_POOLS[level];
    const rand = seededRandom(mix(seed, cls, 7919));
    const base = Math.floor(rand() * pool.length);
    const colourBase = Math.floor(rand() * palette.length);
    // Tracks of one section take neighbouring looks and colours, so they differ but belong together.
    const type = pool[(base + trackIndex) % pool.length];
    const a = palette[(colourBase + trackIndex) % palette.length];
    const b = palette[(colourBase + trackIndex + Math.max(1, Math.floor(palette.length / 2))) % palette.length];
    return { type, colours: [a, b] };
}

const levelOf = (energy) => (energy < ENERGY_LEVELS[0] ? 0 : energy < ENERGY_LEVELS[1] ? 1 : 2);
const clampLevel = (level) => Math.max(0, Math.min(2, level));

// Class → level: the mean energy of all its sections, so a class has one level wherever it returns.
function classLevels(sections, shift) {
    const sums = new Map();
    for (const s of sections) {
        const [sum, n] = sums.get(s.cls) ?? [0, 0];
        sums.set(s.cls, [sum + s.energy, n + 1]);
    }
    const levels = new Map();
    for (const [cls, [sum, n]] of sums) levels.set(cls, clampLevel(levelOf(sum / n) + shift));
    return levels;
}

// The pieces [start, end) (ms, on beats) of one section: a cut every few bars,
// as many as the energy of the bar that starts the piece asks; half bars when
// the style halves a one-bar clip.
function sectionPieces(section, bars, line, style) {
    const within = bars.filter((b) => b.end > section.start + 1 && b.start < section.end - 1);
    const cuts = [section.start];
    let since = 0;
    let unit = 1;
    within.forEach((bar, i) => {
        if (i > 0 && ++since >= unit) {
            cuts.push(line.nearest(bar.start));
            since = 0;
        }
        const per = BARS_PER_CLIP[levelOf(bar.energy)] * STYLE[style].length;
        if (since === 0) unit = Math.max(1, Math.round(per));
        if (per < 1) cuts.push(line.nearest((bar.start + bar.end) / 2));
    });
    cuts.push(section.end);
    const points = [...new Set(cuts)].filter((t) => t >= section.start && t <= section.end).sort((x, y) => x - y);
    return points.slice(1).map((t, i) => [points[i], t]);
}

/** Pieces with the blocked spans cut out, each cut moved onto the beats outside the blocked span. */
export function carve(pieces, blocked, line) {
    let out = pieces.map((p) => [...p]);
    for (const [from, to] of blocked) {
        const next = [];
        for (const p of out) {
            const [a, b] = p;
            if (to <= a || from >= b) {
                next.push(p);
                continue;
            }
            // Exact: a kept clip that ends a fraction past a beat keeps that beat.
            const left = line.floor(from, 0);
            const right = line.ceil(to, 0);
            if (left !== null && left > a) next.push([a, left, ...p.slice(2)]);
            if (right !== null && right < b) next.push([right, b, ...p.slice(2)]);
        }
        out = next;
    }
    return out.filter(([a, b]) => b > a);
}

function checkSettings({ style, mode, palette, tracks, bpm }) {
    if (!DRAFT_STYLES.includes(style)) throw new DraftError(`Unknown style: ${style}`);
    if (!DRAFT_MODES.includes(mode)) throw new DraftError(`Unknown mode: ${mode}`);
    if (!Array.isArray(palette) || palette.length === 0) throw new DraftError('The palette has no colours');
    if (!Array.isArray(tracks) || tracks.length === 0) throw new DraftError('Choose at least one track to fill');
    if (!(bpm > 0)) throw new DraftError('The music has no tempo yet');
}

/** The draft; see the module head. */
export function draftShow({ structure, grid, bpm, tracks, palette, style = 'balanced', range = null, mode = 'replace', seed = 1 }) {
    checkSettings({ style, mode, palette, tracks, bpm });
    const line = beatLine(grid?.beats || []);
    if (line.list.length < 2) throw new DraftError('The music has no beat grid yet');
    const from = line.ceil(Math.max(range?.from ?? -Infinity, line.list[0]));
    const to = line.floor(Math.min(range?.to ?? Infinity, line.list.at(-1)));
    if (from === null || to === null || to <= from) throw new DraftError('The range holds no whole beat of the music');
    const sections = (structure?.sections || [])
        .map((s) => ({ ...s, start: Math.max(from, line.nearest(s.start)), end: Math.min(to, line.nearest(s.end)) }))
        .filter((s) => s.end > s.start);
    // The last section runs to the range's end even when the grid stops a little before the music.
    if (sections.length > 0) sections.at(-1).end = to;
    if (sections.length === 0) throw new DraftError('The music has no sections within the range');
    const levels = classLevels(structure.sections, STYLE[style].shift);
    const accents = (structure.accents || [])
        .filter((a) => a.strength >= ACCENT_STRENGTH[style])
        .map((a) => line.nearest(a.time))
        .filter((t) => t >= from && t < to && line.next(t) !== null && line.next(t) <= to);
    const flashes = [...new Set(accents)].sort((a, b) => a - b).map((t) => [t, line.next(t)]);
    const dark = (structure.silences || []).map((s) => [s.start, s.end]);
    const beatMs = 60000 / bpm;

    const out = tracks.map((track, trackIndex) => {
        const existing = (track.clips || []).filter(Boolean);
        const inRange = (c) => c.startTime >= from && c.startTime + c.duration <= to;
        const remove = mode === 'replace' ? existing.filter(inRange).map((c) => c.id) : [];
        const kept = existing.filter((c) => !remove.includes(c.id));
        const blocked = kept.map((c) => [c.startTime, c.startTime + c.duration]);
        const pieces = [];
        for (const section of sections) {
            const look = lookFor({ cls: section.cls, level: levels.get(section.cls) ?? 1, trackIndex, seed, palette });
            for (const [a, b] of sectionPieces(section, structure.bars || [], line, style)) pieces.push([a, b, look, section.energy]);
        }
        // Flashes cut into the section clips; silences and kept clips cut into both.
        const flashPieces = flashes.map(([a, b]) => [a, b, { type: 'flash', colours: ['#ffffff'] }, 1]);
        const body = carve(carve(pieces, flashes, line), [...dark, ...blocked], line);
        const hits = carve(flashPieces, [...dark, ...blocked], line);
        const clips = [...body, ...hits]
            .sort((p, q) => p[0] - q[0])
            .map(([a, b, look, energy]) => ({
                type: look.type,
                startTime: a,
                duration: b - a,
                props: { ...colourProps(look.type, look.colours[0], look.colours[1]), ...tempoProps(look.type, { bpm, clipMs: b - a, energy, style }) },
            }))
            .filter((c) => c.duration >= beatMs * 0.5);
        return { key: track.key ?? track.id, clips, remove };
    });
    return { tracks: out, sections: sections.length, accents: flashes.length, range: { from, to } };
}

/**
 * The track list with a draft written in: `newTracks` ([{key, id, label,
 * groupId}]) appended as LED tracks, each drafted track without its removed
 * clips and with its drafted clips, which get ids from `clipId()`. Tracks the
 * draft does not name are kept as they are (the same objects).
 */
export function tracksWithDraft(tracks, draft, { newTracks = [], clipId }) {
    const byKey = new Map(draft.tracks.map((t) => [t.key, t]));
    const write = (track, drafted) => {
        if (!drafted) return track;
        const gone = new Set(drafted.remove);
        const added = drafted.clips.map((c) => ({ id: clipId(), ...c, props: { ...c.props } }));
        return { ...track, clips: [...(track.clips || []).filter((c) => !gone.has(c?.id)), ...added] };
    };
    const created = newTracks.map((t) => write({ id: t.id, type: 'led', label: t.label, clips: [], groupId: t.groupId }, byKey.get(t.key)));
    return [...tracks.map((t) => write(t, byKey.get(t.id))), ...created];
}
