// The one place where tracks and clips are added, removed and changed, where
// the clip selection and the clipboard live, and where the playhead time and
// the timeline's view settings (zoom, snap, grid size) are set.
//
// Contract:
// - Each operation checks first and then makes exactly one store change
//   (recorded as an undo step or not, as its doc says) that declares the
//   store paths it changes; the views follow the store, so nothing is sent
//   or redrawn here. A failure never leaves a partial change.
// - Operations that can fail return {success, message}; silent failures show
//   nothing, the others report through the error handler.
// - Only the records along the declared paths are copied, so a large show is
//   not copied whole for a small edit.
// - The beat grid that snapping follows is asked for when needed
//   (`getBeatPoints`, the beat service's), never held here.
// - Ids come from the clock; `now` and `random` are injected for tests.

import { validateClip } from '../core/validators.js';
import { getSnappedTime, keyStep, nudgedClip, resizedClip } from '../core/snapping.js';
import { commitDrag, dragPaths, keyRoom } from '../core/clipGestures.js';
import { distinctTrackLabel, findClip, indexClips, trackAccepts } from '../core/clips.js';
import { allClipIds } from '../core/clipSelection.js';
import { clampZoom } from '../core/timeScale.js';
import { tracksWithDraft } from '../core/showDraft.js';
import { formatTime, showLength } from '../core/time.js';

const NO_BEATS = Object.freeze({ beats: [], bars: [] });
/** What a key step that meets a neighbouring clip says. */
export const KEY_STOP_MESSAGE = 'Stopped at the next clip on the track';

const randomSuffix = (random) => {
    let text = '';
    while (text.length < 9) {
        const part = random().toString(36).slice(2);
        if (part === '') break;
        text += part;
    }
    return text.slice(0, 9);
};

/**
 * Id factory: tracks "t<ms>", pasted and dropped clips "c<ms>_<random>",
 * clips of loaded audio "c<ms>", decoded buffers "audio_<ms>". Two ids of the
 * same plain form asked for within one millisecond get increasing times, so
 * they never collide.
 */
export function createIdFactory({ now = Date.now, random = Math.random } = {}) {
    const last = { t: 0, c: 0, audio_: 0 };
    const stamp = (prefix) => {
        const t = Math.max(Math.floor(now()), last[prefix] + 1);
        last[prefix] = t;
        return `${prefix}${t}`;
    };
    return {
        track: () => stamp('t'),
        clip: () => `c${Math.floor(now())}_${randomSuffix(random)}`,
        audioClip: () => stamp('c'),
        audioBuffer: () => stamp('audio_'),
    };
}

const tracksOf = (state) => (state.project && Array.isArray(state.project.tracks) ? state.project.tracks : []);

const clipEnd = (clip) => clip.startTime + clip.duration;

export class TimelineController {
    /**
     * @param {object} stateManager  the state store
     * @param {object} errorHandler  notices
     * @param {object} [options]  {getBeatPoints (() => {beats, bars} in ms, for snapping to beats), now, random}
     */
    constructor(stateManager, errorHandler, { getBeatPoints = () => NO_BEATS, now = Date.now, random = Math.random } = {}) {
        this.stateManager = stateManager;
        this.errorHandler = errorHandler;
        this.getBeatPoints = getBeatPoints;
        this.ids = createIdFactory({ now, random });
    }

    /** Snapping as the user set it, with the beat grid of the music: {snapEnabled, gridSize, beats}. */
    snapOptions() {
        const ui = this.stateManager.get('ui') || {};
        return { snapEnabled: ui.snapEnabled === true, gridSize: ui.gridSize, beats: this.getBeatPoints() };
    }

    #tracks() {
        return tracksOf(this.stateManager.state);
    }

    /** Appends a track with a label no other track has ("LED Track 2"); one step. Returns its id. */
    addTrack(type) {
        const isAudio = type === 'audio';
        const track = {
            id: this.ids.track(),
            type,
            label: distinctTrackLabel(this.#tracks(), isAudio ? 'Audio Track' : 'LED Track'),
            clips: [],
            groupId: type === 'led' ? 'g_all' : null,
        };
        this.stateManager.update((s) => {
            s.project.tracks.push(track);
            s.isDirty = true;
        }, { paths: ['project.tracks', 'isDirty'] });
        this.errorHandler.success(`${String(type).toUpperCase()} track added`);
        return track.id;
    }

    deleteTrack(trackId) {
        const track = this.#tracks().find((t) => t.id === trackId);
        const gone = new Set((track?.clips || []).map((c) => c.id));
        const selection = this.stateManager.get('selection') || [];
        const kept = selection.filter((id) => !gone.has(id));
        const unselect = kept.length !== selection.length;
        this.stateManager.update((s) => {
            const index = s.project.tracks.findIndex((t) => t.id === trackId);
            if (index < 0) return;
            s.project.tracks.splice(index, 1);
            if (unselect) s.selection = kept;
            s.isDirty = true;
        }, { paths: ['project.tracks', ...(unselect ? ['selection'] : []), 'isDirty'] });
    }

    /** Takes the track at `from` out of the list and inserts it at `to`; one step. */
    moveTrack(from, to) {
        const count = this.#tracks().length;
        const valid = (i) => Number.isInteger(i) && i >= 0 && i < count;
        if (!valid(from) || !valid(to) || from === to) return false;
        this.stateManager.update((s) => {
            const [track] = s.project.tracks.splice(from, 1);
            s.project.tracks.splice(to, 0, track);
            s.isDirty = true;
        }, { paths: ['project.tracks', 'isDirty'] });
        return true;
    }

    /** New label (blanks around it dropped); an empty one changes nothing. One step, even when unchanged. */
    renameTrack(trackId, label) {
        const text = String(label ?? '').trim();
        const index = this.#tracks().findIndex((t) => t.id === trackId);
        if (text === '' || index < 0) return false;
        this.stateManager.update((s) => {
            s.project.tracks[index].label = text;
            s.isDirty = true;
        }, { paths: [`project.tracks.${index}`, 'isDirty'] });
        return true;
    }

    /** Prop group of an LED track; one step. */
    setTrackGroup(trackId, groupId) {
        const index = this.#tracks().findIndex((t) => t.id === trackId);
        if (index < 0) return false;
        this.stateManager.update((s) => {
            s.project.tracks[index].groupId = groupId;
            s.isDirty = true;
        }, { paths: [`project.tracks.${index}`, 'isDirty'] });
        return true;
    }

    // Where a new clip goes: {trackIndex}, or {refused: the reported failure}.
    #placeFor(trackId, clip) {
        const validation = validateClip(clip);
        if (!validation.valid) return { refused: this.errorHandler.handleValidationError(validation, 'Add Clip') };
        const tracks = this.#tracks();
        const trackIndex = tracks.findIndex((t) => t.id === trackId);
        if (trackIndex < 0) return { refused: this.errorHandler.handle('Track not found', { prefix: 'Add Clip' }) };
        const track = tracks[trackIndex];
        if (!trackAccepts(track.type, clip.type)) {
            const message = track.type === 'audio'
                ? 'LED clips can only be placed on LED tracks'
                : 'Audio clips can only be placed on audio tracks';
            return { refused: this.errorHandler.handle(message, { prefix: 'Add Clip', log: false }) };
        }
        return { trackIndex };
    }

    addClip(trackId, clip) {
        const place = this.#placeFor(trackId, clip);
        if (!('trackIndex' in place)) return place.refused;
        const { trackIndex } = place;
        const length = this.#lengthFor(clip);
        this.stateManager.update((s) => {
            s.project.tracks[trackIndex].clips.push(clip);
            if (length.end !== null) s.project.duration = length.end;
            s.isDirty = true;
        }, { paths: [`project.tracks.${trackIndex}.clips`, ...length.paths, 'isDirty'], shallow: true });
        length.tell();
        return { success: true };
    }

    /**
     * The track's clips give way to `clip` (new music replacing the old): one
     * store change, one undo step; the replaced clips leave the selection.
     * Checked as addClip checks.
     */
    replaceClips(trackId, clip) {
        const place = this.#placeFor(trackId, clip);
        if (!('trackIndex' in place)) return place.refused;
        const { trackIndex } = place;
        const gone = new Set((this.#tracks()[trackIndex].clips || []).map((c) => c.id));
        const selection = this.stateManager.get('selection') || [];
        const kept = selection.filter((id) => !gone.has(id));
        const length = this.#lengthFor(clip);
        const unselect = kept.length !== selection.length;
        this.stateManager.update((s) => {
            s.project.tracks[trackIndex].clips = [clip];
            if (length.end !== null) s.project.duration = length.end;
            if (unselect) s.selection = kept;
            s.isDirty = true;
        }, { paths: [`project.tracks.${trackIndex}.clips`, ...length.paths, ...(unselect ? ['selection'] : []), 'isDirty'], shallow: true });
        length.tell();
        return { success: true };
    }

    /**
     * Writes a drafted show (core/showDraft.js) as one step: `newTracks`
     * ([{key, label, groupId}]) become LED tracks with labels no track has, and
     * each drafted track loses its removed clips and gains its drafted ones,
     * with fresh ids. Returns {success, added (clips), trackIds (key → id)}.
     */
    applyDraft(draft, newTracks = []) {
        const tracks = this.#tracks();
        const taken = [...tracks];
        const created = newTracks.map((plan) => {
            const track = { key: plan.key, id: this.ids.track(), label: distinctTrackLabel(taken, plan.label || 'LED Track'), groupId: plan.groupId ?? 'g_all' };
            taken.push(track);
            return track;
        });
        const next = tracksWithDraft(tracks, draft, { newTracks: created, clipId: () => this.ids.clip() });
        const touched = tracks.flatMap((t, i) => (next[i] !== t ? [i] : []));
        const removed = new Set(draft.tracks.flatMap((t) => t.remove));
        const selection = this.stateManager.get('selection') || [];
        const kept = selection.filter((id) => !removed.has(id));
        const paths = created.length > 0 ? ['project.tracks'] : touched.map((i) => `project.tracks.${i}.clips`);
        this.stateManager.update((s) => {
            if (created.length > 0) s.project.tracks = next;
            else for (const i of touched) s.project.tracks[i].clips = next[i].clips;
            if (kept.length !== selection.length) s.selection = kept;
            s.isDirty = true;
        }, { paths: [...paths, ...(kept.length !== selection.length ? ['selection'] : []), 'isDirty'], shallow: true });
        const trackIds = Object.fromEntries([...tracks.map((t) => [t.id, t.id]), ...created.map((t) => [t.key, t.id])]);
        return { success: true, added: draft.tracks.reduce((n, t) => n + t.clips.length, 0), trackIds };
    }

    // Music longer than the show lengthens the show to its end, in the step
    // that adds it: {end (the new length, or null), paths, tell() (the notice)}.
    #lengthFor(clip) {
        const end = Math.ceil(clip.startTime + clip.duration);
        const was = showLength(this.stateManager.get('project'));
        if (clip.type !== 'audio' || end <= was) return { end: null, paths: [], tell: () => {} };
        return {
            end,
            paths: ['project.duration'],
            tell: () => this.errorHandler.info?.(`Show length set to ${formatTime(end)} to hold the music (it was ${formatTime(was)})`),
        };
    }

    deleteClip(clipId) {
        const found = findClip(this.#tracks(), clipId);
        const unselect = (this.stateManager.get('selection') || []).includes(clipId);
        const paths = [...(found ? [`project.tracks.${found.trackIndex}.clips`, 'isDirty'] : []), ...(unselect ? ['selection'] : [])];
        this.stateManager.update((s) => {
            if (found) {
                s.project.tracks[found.trackIndex].clips.splice(found.clipIndex, 1);
                s.isDirty = true;
            }
            if (unselect) s.selection = s.selection.filter((id) => id !== clipId);
        }, { paths: paths.length > 0 ? paths : ['isDirty'], shallow: true });
    }

    deleteSelected() {
        const selection = this.stateManager.get('selection') || [];
        if (selection.length === 0) return;
        const selected = new Set(selection);
        const touched = this.#tracks().flatMap((t, i) => ((t.clips || []).some((c) => selected.has(c.id)) ? [i] : []));
        this.stateManager.update((s) => {
            for (const i of touched) s.project.tracks[i].clips = s.project.tracks[i].clips.filter((c) => !selected.has(c.id));
            s.selection = [];
            if (touched.length > 0) s.isDirty = true;
        }, { paths: [...touched.map((i) => `project.tracks.${i}.clips`), 'selection', 'isDirty'], shallow: true });
        this.errorHandler.success(`Deleted ${selection.length} clip(s)`);
    }

    /**
     * Merges `fields` into the clip; a given `props` replaces the whole
     * parameter record. `record` false changes it without an undo step (a
     * slider while it moves). False for an unknown clip (nothing changes).
     */
    updateClip(clipId, fields, { record = true } = {}) {
        return this.#changeClip(clipId, (clip) => ({ ...clip, ...fields }), record);
    }

    /** Merges `props` into the clip's parameters (creating them when missing); as updateClip. */
    updateClipProps(clipId, props, { record = true } = {}) {
        return this.#changeClip(clipId, (clip) => ({ ...clip, props: { ...(clip.props && typeof clip.props === 'object' ? clip.props : {}), ...props } }), record);
    }

    #changeClip(clipId, change, record) {
        const found = findClip(this.#tracks(), clipId);
        if (!found) {
            // An unknown clip changes nothing, but a recorded edit still takes its step.
            if (record) this.stateManager.update(() => {}, { paths: ['isDirty'] });
            return false;
        }
        const at = `project.tracks.${found.trackIndex}.clips.${found.clipIndex}`;
        this.stateManager.update((s) => {
            const clips = s.project.tracks[found.trackIndex].clips;
            clips[found.clipIndex] = change(clips[found.clipIndex]);
            s.isDirty = true;
        }, { paths: [at, 'isDirty'], skipHistory: !record });
        return true;
    }

    /**
     * Moves (dir −1 or 1) every selected clip by one key step measured where
     * the focused clip starts: one store change, one undo step. Nothing when
     * nothing is selected.
     */
    nudgeSelected(focusedId, dir) {
        return this.#changeSelected(focusedId, 'nudge', dir);
    }

    /** Lengthens (dir 1) or shortens (dir −1) every selected clip by one key step; as nudgeSelected. */
    resizeSelected(focusedId, dir) {
        return this.#changeSelected(focusedId, 'resize', dir);
    }

    // A key step stops where a selected clip meets a clip of its track that is
    // not selected, so keys never make clips overlap; the user is told.
    #changeSelected(focusedId, mode, dir) {
        const selected = new Set(this.stateManager.get('selection') || []);
        if (selected.size === 0) return { success: false, message: 'No clips selected' };
        const tracks = this.#tracks();
        const focused = findClip(tracks, focusedId)?.clip;
        const step = keyStep(this.stateManager.get('ui'), dir, focused ? focused.startTime : 0, this.getBeatPoints());
        const room = keyRoom(tracks, selected, mode, dir);
        const amount = Math.abs(step) > room ? Math.sign(step) * room : step;
        if (Math.abs(step) > room) this.errorHandler.warning(KEY_STOP_MESSAGE);
        if (amount === 0) return { success: false, message: KEY_STOP_MESSAGE };
        const change = mode === 'nudge' ? nudgedClip : resizedClip;
        const touched = tracks.flatMap((t, i) => ((t.clips || []).some((c) => selected.has(c.id)) ? [i] : []));
        this.stateManager.update((s) => {
            for (const i of touched) {
                s.project.tracks[i].clips = s.project.tracks[i].clips.map((c) => (selected.has(c.id) ? change(c, amount) : c));
            }
            s.isDirty = true;
        }, { paths: [...touched.map((i) => `project.tracks.${i}.clips`), 'isDirty'], shallow: true });
        return { success: true };
    }

    /**
     * Where a pointer drag has the clips so far (`drag` as core/clipGestures.js
     * commitDrag takes it; null when none is under way): `ui.drag`, without an
     * undo step, heard only by the views that draw it (the preview).
     */
    showDrag(drag) {
        if (drag === null && !this.stateManager.get('ui.drag')) return;
        this.stateManager.update((s) => { s.ui.drag = drag; }, { skipHistory: true, pathsOnly: true, paths: ['ui.drag'] });
    }

    /**
     * A pointer drag's release: the dragged clips take their new times (and
     * track) as one store change, one undo step, copying only what changes.
     * The drag shown so far is cleared first, outside the history, so undo
     * never brings it back. `known`: {tracks, index} of indexClips found at
     * the press, used while the tracks are still those.
     */
    commitDrag(drag, known = null) {
        this.showDrag(null);
        const tracks = this.#tracks();
        const index = known && known.tracks === tracks ? known.index : indexClips(tracks);
        this.stateManager.update((draft) => commitDrag(draft, drag), { paths: dragPaths(index, tracks, drag), shallow: true });
    }

    /**
     * Copies of one clip starting at each of `starts` (ms, not below 0) on its
     * own track, leaving out its own start: one step. Notice "Placed N copies".
     */
    placeCopies(clipId, starts) {
        const found = findClip(this.#tracks(), clipId);
        if (!found) return { success: false, message: 'No clip selected' };
        const own = found.clip.startTime;
        const times = [...new Set(starts)].filter((t) => Number.isFinite(t) && t >= 0 && Math.abs(t - own) >= 0.5).sort((a, b) => a - b);
        if (times.length === 0) return { success: false, message: 'No beats to place the clip on' };
        const copies = times.map((t) => ({ ...structuredClone(found.clip), id: this.ids.clip(), startTime: t }));
        this.stateManager.update((s) => {
            s.project.tracks[found.trackIndex].clips.push(...copies);
            s.isDirty = true;
        }, { paths: [`project.tracks.${found.trackIndex}.clips`, 'isDirty'], shallow: true });
        this.errorHandler.success(`Placed ${copies.length} copies`);
        return { success: true, count: copies.length };
    }

    moveClipsToTrack(clipIds, targetTrackId) {
        const tracks = this.#tracks();
        const target = tracks.find((t) => t.id === targetTrackId);
        if (!target) return { success: false, message: 'Target track not found' };
        const planned = [];
        let incompatible = 0;
        for (const id of clipIds || []) {
            const found = findClip(tracks, id);
            if (!found) continue;
            if (found.track.type !== target.type) incompatible++;
            else if (found.track.id !== target.id) planned.push(found);
        }
        if (planned.length === 0) {
            return {
                success: false,
                message: incompatible > 0 ? 'Clips can only be moved between tracks of the same type' : 'No clips to move',
            };
        }
        const indexOf = (id) => tracks.findIndex((t) => t.id === id);
        const touched = new Set([indexOf(targetTrackId), ...planned.map(({ track }) => indexOf(track.id))]);
        this.stateManager.update((s) => {
            const dest = s.project.tracks.find((t) => t.id === targetTrackId);
            for (const { track, clip } of planned) {
                const source = s.project.tracks.find((t) => t.id === track.id);
                const index = source.clips.findIndex((c) => c.id === clip.id);
                if (index < 0) continue;
                const [moved] = source.clips.splice(index, 1);
                dest.clips.push({ ...moved });
            }
            s.isDirty = true;
        }, { paths: [...[...touched].map((i) => `project.tracks.${i}.clips`), 'isDirty'], shallow: true });
        return { success: true, movedCount: planned.length };
    }

    /** ids: one id or a list. Toggle flips each; add appends the missing; otherwise replaces. */
    selectClips(ids, toggle = false, add = false) {
        const list = Array.isArray(ids) ? ids : [ids];
        const current = this.stateManager.get('selection') || [];
        let next;
        if (toggle) {
            next = [...current];
            for (const id of list) {
                const at = next.indexOf(id);
                if (at >= 0) next.splice(at, 1);
                else next.push(id);
            }
        } else if (add) {
            next = [...current];
            for (const id of list) if (!next.includes(id)) next.push(id);
        } else {
            next = [...list];
        }
        this.#setSelection(next);
    }

    /** Selects every clip, or every clip of the track `trackId`; the selected cue stays. */
    selectAll(trackId = null) {
        this.#setSelection(allClipIds(this.#tracks(), trackId));
    }

    /** Empties the clip selection (the selected cue is the cue controller's). */
    clearSelection() {
        if ((this.stateManager.get('selection') || []).length === 0) return;
        this.#setSelection([]);
    }

    #setSelection(ids) {
        this.stateManager.update((s) => { s.selection = ids; }, { skipHistory: true, paths: ['selection'] });
    }

    /** Copies of the selected clips with their `trackId`, in track order and clip-list order. */
    getSelectedClips() {
        const selected = new Set(this.stateManager.get('selection') || []);
        if (selected.size === 0) return [];
        const out = [];
        for (const track of this.#tracks()) {
            for (const clip of track.clips || []) {
                if (selected.has(clip.id)) out.push({ ...structuredClone(clip), trackId: track.id });
            }
        }
        return out;
    }

    copySelected() {
        const clips = this.getSelectedClips();
        if (clips.length === 0) return { success: false, message: 'No clips selected' };
        const tracks = this.#tracks();
        const entries = clips
            .map((clip, order) => ({ clip, order }))
            .sort((a, b) => a.clip.startTime - b.clip.startTime || a.order - b.order)
            .map(({ clip }) => {
                const { trackId, ...rest } = clip;
                const track = tracks.find((t) => t.id === trackId);
                return { ...rest, _trackType: track ? track.type : 'led' };
            });
        this.stateManager.update((s) => { s.clipboard = entries; }, { skipHistory: true, paths: ['clipboard'] });
        this.errorHandler.success(`Copied ${entries.length} clip(s)`);
        return { success: true };
    }

    paste() {
        const clipboard = this.stateManager.get('clipboard');
        if (!Array.isArray(clipboard) || clipboard.length === 0) return { success: false, message: 'Nothing to paste' };
        const isAudio = (entry) => entry._trackType === 'audio';
        const tracks = this.#tracks();
        const ledIndex = tracks.findIndex((t) => t.type === 'led');
        const audioIndex = tracks.findIndex((t) => t.type === 'audio');
        if (clipboard.some((e) => !isAudio(e)) && ledIndex < 0) return this.errorHandler.handle('No LED track available for paste');
        if (clipboard.some(isAudio) && audioIndex < 0) return this.errorHandler.handle('No audio track available for paste');

        const ui = this.stateManager.get('ui') || {};
        const pastePosition = (track) => {
            const end = (track.clips || []).reduce((max, c) => Math.max(max, clipEnd(c)), 0);
            return getSnappedTime(end, { snapEnabled: ui.snapEnabled, gridSize: ui.gridSize, beats: this.getBeatPoints() });
        };
        const positions = new Map();
        for (const index of [ledIndex, audioIndex]) if (index >= 0) positions.set(index, pastePosition(tracks[index]));
        const reference = clipboard[0].startTime;
        const additions = clipboard.map((entry) => {
            const index = isAudio(entry) ? audioIndex : ledIndex;
            const clip = { ...structuredClone(entry), id: this.ids.clip(), startTime: positions.get(index) + (entry.startTime - reference) };
            delete clip._trackType;
            return { index, clip };
        });
        const paths = [...positions.keys()].map((i) => `project.tracks.${i}.clips`);
        // The pasted clips become the selection, in the same step: undo gives the old one back.
        const ids = additions.map(({ clip }) => clip.id);
        this.stateManager.update((s) => {
            for (const { index, clip } of additions) s.project.tracks[index].clips.push(clip);
            s.selection = ids;
            s.isDirty = true;
        }, { paths: [...paths, 'selection', 'isDirty'], shallow: true });
        this.errorHandler.success(`Pasted ${clipboard.length} clip(s)`);
        return { success: true, ids };
    }

    duplicateSelected() {
        const clips = this.getSelectedClips();
        if (clips.length === 0) return { success: false, message: 'No clips selected' };
        const additions = clips.map(({ trackId, ...clip }) => ({
            trackId,
            clip: { ...clip, id: this.ids.clip(), startTime: clip.startTime + clip.duration },
        }));
        const tracks = this.#tracks();
        const touched = new Set(additions.map(({ trackId }) => tracks.findIndex((t) => t.id === trackId)));
        const ids = additions.map(({ clip }) => clip.id);
        this.stateManager.update((s) => {
            for (const { trackId, clip } of additions) s.project.tracks.find((t) => t.id === trackId).clips.push(clip);
            s.selection = ids;
            s.isDirty = true;
        }, { paths: [...[...touched].map((i) => `project.tracks.${i}.clips`), 'selection', 'isDirty'], shallow: true });
        this.errorHandler.success(`Duplicated ${clips.length} clip(s)`);
        return { success: true, ids };
    }

    /**
     * Clamped to 0 … project duration; stored without a step. Only the
     * listeners of the playhead's own paths hear it (the playhead, the time
     * read-out, the preview): while the show plays this runs every frame, and
     * listeners of every change (auto-save, the history buttons) must not.
     */
    setCurrentTime(ms) {
        // A project without a length is drawn 60 s long; the playhead stays on it.
        const duration = showLength(this.stateManager.get('project'));
        const t = Math.min(duration, Math.max(0, Number(ms) || 0));
        this.stateManager.update((s) => { s.playback.currentTime = t; }, { skipHistory: true, pathsOnly: true, paths: ['playback.currentTime'] });
    }

    /** Clamped to 10 … 200; stored without a step, notified so the slider and read-out follow. */
    setZoom(zoom) {
        const z = clampZoom(zoom);
        this.stateManager.update((s) => { s.ui.zoom = z; }, { skipHistory: true, paths: ['ui.zoom'] });
    }

    setSnapEnabled(flag) {
        this.stateManager.update((s) => { s.ui.snapEnabled = flag; }, { skipHistory: true, paths: ['ui.snapEnabled'] });
    }

    /** How clip boxes are filled: 'clip' (their own colours) or 'type' (their type's); stored without a step. */
    setClipColors(mode) {
        const value = mode === 'type' ? 'type' : 'clip';
        this.stateManager.update((s) => { s.ui.clipColors = value; }, { skipHistory: true, paths: ['ui.clipColors'] });
    }

    /** Stored as given, without a check. */
    setGridSize(ms) {
        this.stateManager.update((s) => { s.ui.gridSize = ms; }, { skipHistory: true, paths: ['ui.gridSize'] });
    }
}

export default TimelineController;
