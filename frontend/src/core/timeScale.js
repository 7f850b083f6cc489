// The timeline's scale: zoom is pixels per second of show time, kept within
// ZOOM_MIN … ZOOM_MAX. Positions are measured from the start of the show;
// neither conversion clamps or rounds, so px → ms → px gives the same px.

// The lowest zoom fits a long show (twenty minutes in 1,200 px) in one screen.
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 200;

/** Show time (ms) as a distance at `zoom`, px. */
export const msToPx = (ms, zoom) => (ms / 1000) * zoom;

/** Distance (px) at `zoom` as show time, ms. */
export const pxToMs = (px, zoom) => (px / zoom) * 1000;

/** Zoom within the limits; anything that is not a number is the lowest zoom. */
export const clampZoom = (zoom) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Number(zoom) || ZOOM_MIN));
