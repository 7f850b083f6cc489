// Which command a key press asks for, and where the keyboard moves among clip
// boxes: pure functions, so the keyboard controller (controllers/
// KeyboardController.js) only looks up, runs and focuses.
//
// Page-wide keys are tried in four steps; the first that names a command
// ends the handling ("Ctrl" is Ctrl or Meta):
//   1. Escape, whatever is held: close the topmost open dialog.
//   2. Alt alone (no Shift, Ctrl or Meta), not typing: Alt+1/2/3 pane toggles, Alt+T theme.
//   3. Ctrl: Z undo (with Shift redo), S save (with Shift save as), N new,
//      O open, at any time; C, V, D copy, paste, duplicate only when not
//      typing (in a field they keep their ordinary effect).
//   4. Not typing, modifiers ignored except Shift on the cue keys:
//      Delete/Backspace, Space, 1–4 (jump to cue A–D; with Shift set it at the playhead).
// Commands are the ids of the action registry (core/actions.js).

import { getSnappedTime } from '../controllers/TimelineController.js';

/** Whether the focused element takes typing: any input field, a multi-line field or editable content (a drop-down list does not). */
export function isTypingTarget(target) {
    if (!target || typeof target !== 'object') return false;
    const tag = String(target.tagName || '').toUpperCase();
    return tag === 'INPUT' || tag === 'TEXTAREA' || target.isContentEditable === true;
}

export const DIALOG_CLOSE = 'close-dialog';

const ALT_KEYS = Object.freeze({ 1: 'toggle-palette', 2: 'toggle-preview', 3: 'toggle-inspector', t: 'toggle-theme' });
const ALT_CODES = Object.freeze({ Digit1: '1', Digit2: '2', Digit3: '3', KeyT: 't' });
const CTRL_ANY = Object.freeze({ n: 'new', o: 'open' });
const CTRL_SHIFTED = Object.freeze({ z: ['undo', 'redo'], s: ['save', 'save-as'] });
const CTRL_NOT_TYPING = Object.freeze({ c: 'copy', v: 'paste', d: 'duplicate' });
/** Cue keys: the digit, the US layout's shifted character, or the physical digit key. */
const CUE_KEYS = Object.freeze({
    1: 'a', '!': 'a', 2: 'b', '@': 'b', 3: 'c', '#': 'c', 4: 'd', $: 'd',
});
const CUE_CODES = Object.freeze({ Digit1: 'a', Digit2: 'b', Digit3: 'c', Digit4: 'd' });

const own = (table, key) => (Object.hasOwn(table, key) ? table[key] : undefined);

/**
 * The command of a page-wide key press: an action id, DIALOG_CLOSE for
 * Escape, or null when the key is not a shortcut here (then it keeps its
 * ordinary effect).
 */
export function pageCommand(event, typing) {
    const key = typeof event?.key === 'string' ? event.key : '';
    const ctrl = Boolean(event.ctrlKey || event.metaKey);
    const { altKey: alt = false, shiftKey: shift = false } = event;
    if (key === 'Escape') return DIALOG_CLOSE;
    if (alt && !shift && !ctrl && !typing) {
        // Alt with a digit or T may produce another character (macOS): the physical key counts too.
        const id = own(ALT_KEYS, key.toLowerCase()) ?? own(ALT_KEYS, own(ALT_CODES, event.code));
        if (id) return id;
    }
    if (ctrl) {
        const lower = key.toLowerCase();
        const shifted = own(CTRL_SHIFTED, lower);
        if (shifted) return shifted[shift ? 1 : 0];
        const any = own(CTRL_ANY, lower);
        if (any) return any;
        const plain = own(CTRL_NOT_TYPING, lower);
        if (plain) return typing ? null : plain;
    }
    if (typing) return null;
    if (key === 'Delete' || key === 'Backspace') return 'delete';
    if (key === ' ') return 'play-pause';
    const cue = own(CUE_KEYS, key) ?? own(CUE_CODES, event.code);
    if (cue) return `${shift ? 'set-cue' : 'jump-to-cue'}-${cue}`;
    return null;
}

// ---- clip keys ------------------------------------------------------------

/**
 * What a key on a focused clip box asks for: {op, dir?, stop} with op one of
 * select, toggle, tab, resize, nudge, track, delete, release, none; `stop`
 * when the key goes no further than the clip. Null for keys the clip leaves
 * alone.
 */
export function clipKeyCommand(event) {
    const key = event?.key;
    const ctrl = Boolean(event.ctrlKey || event.metaKey);
    const { altKey: alt = false, shiftKey: shift = false } = event;
    if (key === 'Enter' || key === ' ') return { op: ctrl ? 'toggle' : 'select', stop: true };
    if (key === 'Tab') return { op: 'tab', dir: shift ? -1 : 1, stop: false };
    if (key === 'Delete' || key === 'Backspace') return { op: 'delete', stop: true };
    if (key === 'Escape') return { op: 'release', stop: false };
    const horizontal = { ArrowLeft: -1, ArrowRight: 1 }[key];
    const vertical = { ArrowUp: -1, ArrowDown: 1 }[key];
    if (horizontal === undefined && vertical === undefined) return null;
    if (shift) return horizontal ? { op: 'resize', dir: horizontal, stop: false } : { op: 'none', stop: false };
    if (alt || !ctrl) return horizontal ? { op: 'nudge', dir: horizontal, stop: false } : { op: 'track', dir: vertical, stop: false };
    return { op: 'none', stop: false };
}

/** Clip ids in document order: tracks top to bottom, each track's clip list as stored. */
export function clipOrder(tracks) {
    const ids = [];
    for (const track of tracks || []) for (const clip of track.clips || []) ids.push(clip.id);
    return ids;
}

/** The clip after (dir 1) or before (dir −1) `clipId` in document order; null at either end. */
export function adjacentClip(tracks, clipId, dir) {
    const order = clipOrder(tracks);
    const at = order.indexOf(clipId);
    if (at < 0) return null;
    return order[at + dir] ?? null;
}

/**
 * The clip of the track directly above (dir −1) or below (dir 1) whose start
 * is nearest the focused clip's start (the first such in the list on a tie);
 * null when that track is missing or empty.
 */
export function neighbourTrackClip(tracks, clipId, dir) {
    const list = tracks || [];
    const t = list.findIndex((track) => (track.clips || []).some((c) => c.id === clipId));
    if (t < 0) return null;
    const focused = list[t].clips.find((c) => c.id === clipId);
    const target = list[t + dir];
    const clips = target ? target.clips || [] : [];
    let best = null;
    for (const clip of clips) {
        if (!best || Math.abs(clip.startTime - focused.startTime) < Math.abs(best.startTime - focused.startTime)) best = clip;
    }
    return best ? best.id : null;
}

export const KEY_STEP_MS = 250;
export const MIN_CLIP_MS = 100;

/**
 * One key step, signed: 250 ms, or while snapping is on one grid step (1000
 * ms when unset). A beat grid's step is found where the key acts: the distance
 * from the grid point nearest `at` to the next one in the key's direction.
 */
export function keyStep(ui, dir, at = 0, snap = getSnappedTime) {
    if (ui?.snapEnabled !== true) return dir * KEY_STEP_MS;
    const grid = ui.gridSize;
    if (typeof grid !== 'string') return dir * (typeof grid === 'number' && grid > 0 ? grid : 1000);
    const options = { snapEnabled: true, gridSize: grid };
    const from = snap(at, options);
    // Doubling the probe first passes half a step inside the next step, so it snaps to the next point.
    for (let d = 1; d <= 600000; d *= 2) {
        const to = snap(from + dir * d, options);
        if (to !== from) return to - from;
    }
    return dir * 1000;
}

/** A clip with its start moved by `amount`, never below 0. */
export const nudgedClip = (clip, amount) => ({ ...clip, startTime: Math.max(0, clip.startTime + amount) });

/** A clip resized by `amount`, never shorter than 100 ms; the start stays. */
export const resizedClip = (clip, amount) => ({ ...clip, duration: Math.max(MIN_CLIP_MS, clip.duration + amount) });
