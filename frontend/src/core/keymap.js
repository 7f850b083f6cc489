// Where the keyboard moves among clip boxes and what a key on a focused clip
// asks for: pure functions, so the keyboard controller (controllers/
// KeyboardController.js) only looks up, runs and focuses. The page-wide keys
// are the commands' own (core/actions.js).

/** Whether the focused element takes typing: any input field, a multi-line field or editable content (a drop-down list does not). */
export function isTypingTarget(target) {
    if (!target || typeof target !== 'object') return false;
    const tag = String(target.tagName || '').toUpperCase();
    return tag === 'INPUT' || tag === 'TEXTAREA' || target.isContentEditable === true;
}

// ---- clip keys ------------------------------------------------------------

/**
 * What a key on a focused clip box asks for: {op, dir?, stop} with op one of
 * select, toggle, tab, resize, nudge, track, delete, release, none; `stop`
 * when the key goes no further than the clip. Null for keys the clip leaves
 * alone.
 *
 * Space selects only a clip reached with the keyboard: on a clip the mouse
 * pressed (`focus.byPointer`), or one that is already the only selected clip
 * (`focus.onlySelected`, without Ctrl), Space is left to the page and plays.
 */
export function clipKeyCommand(event, focus = {}) {
    const key = event?.key;
    const ctrl = Boolean(event.ctrlKey || event.metaKey);
    const { altKey: alt = false, shiftKey: shift = false } = event;
    if (key === ' ' && (focus.byPointer || (focus.onlySelected && !ctrl))) return null;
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
