// What the Generate Show dialog offers for a project, and what its choices
// mean for the draft (core/showDraft.js): which tracks it fills (existing LED
// tracks, or new ones spread over the prop groups), with which palette's
// colours, over which range (the whole song, or between cues A and B).
//
//   draftChoices(project) → {ledTracks, palettes, groups, cueRange}
//   draftPlan(project, settings) → {tracks, newTracks, palette, range, style, mode, seed}
//                                  (throws DraftError with a text for the user)

import { DEFAULT_PALETTES } from './StateManager.js';
import { DraftError } from './showDraft.js';

/** New tracks one draft makes at most. */
export const MAX_NEW_TRACKS = 8;

export const DEFAULT_DRAFT_SETTINGS = Object.freeze({
    style: 'balanced',
    paletteId: null, // the project's first palette
    target: 'existing', // or 'new'
    trackIds: null, // every LED track
    newCount: 2,
    range: 'song', // or 'cues'
    mode: 'replace',
    seed: 1,
});

const listOf = (value) => (Array.isArray(value) ? value.filter((x) => x && typeof x === 'object') : []);

/** Cues A and B as a range {from, to} (ms, in time order), or null unless both are set and apart. */
export function cueRange(project) {
    const cues = listOf(project?.cues);
    const at = (id) => {
        const cue = cues.find((c) => c.id === id);
        return cue && cue.enabled !== false && Number.isFinite(cue.timeMs) ? cue.timeMs : null;
    };
    const a = at('A');
    const b = at('B');
    if (a === null || b === null || a === b) return null;
    return { from: Math.min(a, b), to: Math.max(a, b) };
}

/** The choices the dialog lists for a project. */
export function draftChoices(project) {
    const palettes = listOf(project?.settings?.palettes).filter((p) => Array.isArray(p.colors) && p.colors.length > 0);
    return {
        ledTracks: listOf(project?.tracks).filter((t) => t.type === 'led').map((t) => ({ id: t.id, label: String(t.label ?? '') })),
        palettes: (palettes.length > 0 ? palettes : DEFAULT_PALETTES).map((p) => ({ id: p.id, name: String(p.name ?? p.id), colors: [...p.colors] })),
        groups: listOf(project?.propGroups).map((g) => ({ id: g.id, name: String(g.name ?? g.id) })),
        cueRange: cueRange(project),
    };
}

/** The draft's inputs for the dialog's settings; see the module head. */
export function draftPlan(project, settings = {}) {
    const s = { ...DEFAULT_DRAFT_SETTINGS, ...settings };
    const choices = draftChoices(project);
    const palette = (choices.palettes.find((p) => p.id === s.paletteId) ?? choices.palettes[0]).colors;
    let range = null;
    if (s.range === 'cues') {
        range = choices.cueRange;
        if (!range) throw new DraftError('Set cues A and B first: the draft goes between them');
    }
    let tracks;
    let newTracks = [];
    if (s.target === 'new') {
        const count = Math.trunc(Number(s.newCount));
        if (!(count >= 1 && count <= MAX_NEW_TRACKS)) throw new DraftError(`Make between 1 and ${MAX_NEW_TRACKS} new tracks`);
        if (choices.groups.length === 0) throw new DraftError('The project has no prop groups for new tracks');
        newTracks = Array.from({ length: count }, (_, i) => {
            const group = choices.groups[i % choices.groups.length];
            return { key: `new${i + 1}`, label: group.name, groupId: group.id };
        });
        tracks = newTracks.map((t) => ({ key: t.key, clips: [] }));
    } else {
        const wanted = Array.isArray(s.trackIds) ? new Set(s.trackIds) : null;
        tracks = listOf(project?.tracks)
            .filter((t) => t.type === 'led' && (!wanted || wanted.has(t.id)))
            .map((t) => ({ id: t.id, clips: listOf(t.clips) }));
        if (tracks.length === 0) throw new DraftError('Choose at least one track to fill');
    }
    const seed = Math.trunc(Number(s.seed));
    return { tracks, newTracks, palette, range, style: s.style, mode: s.mode, seed: Number.isFinite(seed) ? seed >>> 0 : 1 };
}
