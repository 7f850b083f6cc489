// Snapping rules of the timeline: times snapped to a grid of milliseconds or
// to the beats of the music, and the step of a key press. Pure functions: the
// beat grid is handed in with the options (`beats`: {beats, bars}, ascending
// millisecond times, from `beatPointsOf` in core/beatGrid.js), so nothing here
// holds state.

/** Grid used when the grid size is not a number above 0 (and a beat grid has no beats yet). */
export const DEFAULT_GRID_MS = 1000;

/** Beat grids of the grid list: bars (downbeats), beats and their halves, quarters and eighths. */
export const BEAT_GRIDS = Object.freeze({
    bar: Object.freeze({ over: 'bars', division: 1 }),
    beat: Object.freeze({ over: 'beats', division: 1 }),
    'beat/2': Object.freeze({ over: 'beats', division: 2 }),
    'beat/4': Object.freeze({ over: 'beats', division: 4 }),
    'beat/8': Object.freeze({ over: 'beats', division: 8 }),
});

/** Whether a grid size names a beat grid. */
export const isBeatGrid = (gridSize) => typeof gridSize === 'string' && Object.hasOwn(BEAT_GRIDS, gridSize);

/** Nearest point of the beat grid divided `division` times per beat; outside the beats the first and last steps go on. */
export function snapToBeats(time, division, beats) {
    const n = beats.length;
    let lo = 0;
    let hi = n - 1;
    while (hi - lo > 1) {
        const mid = (lo + hi) >> 1;
        if (beats[mid] <= time) lo = mid;
        else hi = mid;
    }
    const step = (beats[hi] - beats[lo]) / division;
    const k = Math.round((time - beats[lo]) / step);
    return beats[lo] + k * step;
}

const usable = (points) => (points && points.length > 1 ? points : null);

/**
 * Time snapped to the grid. `options`: {snapEnabled, gridSize, beats}; the
 * older form (time, snapEnabled, gridSize) is accepted too. A grid size that
 * is not a number above 0 counts as 1000 ms; a beat grid name counts as its
 * beat grid when `beats` holds at least two of its points, otherwise as
 * seconds. A half rounds up.
 */
export function getSnappedTime(time, options, gridSizeArg) {
    let snap = false;
    let size;
    let beats = null;
    if (options !== null && typeof options === 'object') {
        snap = Boolean(options.snapEnabled);
        size = options.gridSize;
        beats = options.beats || null;
    } else if (options !== undefined) {
        snap = Boolean(options);
        size = gridSizeArg;
    }
    if (!snap) return time;
    const beatGrid = isBeatGrid(size) ? BEAT_GRIDS[size] : null;
    const points = beatGrid && beats ? usable(beats[beatGrid.over]) : null;
    if (points) return snapToBeats(time, beatGrid.division, points);
    const grid = typeof size === 'number' && size > 0 ? size : DEFAULT_GRID_MS;
    return Math.round(time / grid) * grid;
}

export const KEY_STEP_MS = 250;
export const MIN_CLIP_MS = 100;

/**
 * One key step, signed: 250 ms, or while snapping is on one grid step (1000
 * ms when unset). A beat grid's step is found where the key acts: the distance
 * from the grid point nearest `at` to the next one in the key's direction.
 * `beats` is the beat grid ({beats, bars}) or null.
 */
export function keyStep(ui, dir, at = 0, beats = null) {
    if (ui?.snapEnabled !== true) return dir * KEY_STEP_MS;
    const grid = ui.gridSize;
    if (typeof grid !== 'string') return dir * (typeof grid === 'number' && grid > 0 ? grid : DEFAULT_GRID_MS);
    const options = { snapEnabled: true, gridSize: grid, beats };
    const from = getSnappedTime(at, options);
    // Doubling the probe first passes half a step inside the next step, so it snaps to the next point.
    for (let d = 1; d <= 600000; d *= 2) {
        const to = getSnappedTime(from + dir * d, options);
        if (to !== from) return to - from;
    }
    return dir * DEFAULT_GRID_MS;
}

/** A clip with its start moved by `amount`, never below 0. */
export const nudgedClip = (clip, amount) => ({ ...clip, startTime: Math.max(0, clip.startTime + amount) });

/** A clip resized by `amount`, never shorter than 100 ms; the start stays. */
export const resizedClip = (clip, amount) => ({ ...clip, duration: Math.max(MIN_CLIP_MS, clip.duration + amount) });
