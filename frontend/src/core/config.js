// Values the page shares between the editing, the clip factory and the
// preview; frozen, so a view cannot change another's limits.

export const CONFIG = Object.freeze({
    /** Length of a new effect clip, ms. */
    defaultDuration: 3000,
    /** Shortest clip that resizing makes, ms. */
    minClipDuration: 100,
    /** Minimum interval between preview redraws, ms. */
    previewThrottleMs: 16,
    /** LEDs in one preview strip. */
    ledsPerTrack: 55,
});
