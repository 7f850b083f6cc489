// Colour arithmetic of the preview and the effect formulas: "#rrggbb" texts,
// channel mixing and HSL. Channels are whole numbers 0 … 255.

const HEX6 = /^#?([0-9a-f]{6})$/i;
const BLACK_RGB = Object.freeze({ r: 0, g: 0, b: 0 });

/** "#rrggbb" (or without "#", any case) as {r, g, b}; any other text is black. */
export function hexToRgb(text) {
    const m = typeof text === 'string' ? HEX6.exec(text) : null;
    if (!m) return { ...BLACK_RGB };
    const n = parseInt(m[1], 16);
    return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255 };
}

// Channels are rounded and kept within 0..255 so the text is always #rrggbb.
const hexByte = (v) => Math.min(255, Math.max(0, Math.round(Number(v) || 0))).toString(16).padStart(2, '0');

/** "#rrggbb" in lower case. */
export function rgbToHex(r, g, b) {
    return `#${hexByte(r)}${hexByte(g)}${hexByte(b)}`;
}

/** c1 + (c2 - c1)·t per channel, rounded: "rgb(r,g,b)". */
export function lerpColor(c1, c2, t) {
    const a = hexToRgb(c1);
    const b = hexToRgb(c2);
    const mix = (x, y) => Math.round(x + (y - x) * t);
    return `rgb(${mix(a.r, b.r)},${mix(a.g, b.g)},${mix(a.b, b.b)})`;
}

function hueChannel(p, q, t) {
    let h = t;
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h < 1 / 6) return p + (q - p) * 6 * h;
    if (h < 1 / 2) return q;
    if (h < 2 / 3) return p + (q - p) * (2 / 3 - h) * 6;
    return p;
}

/** HSL (each 0..1) as rounded channels {r, g, b} of 0..255. */
export function hslToRgbValues(h, s, l) {
    if (s === 0) {
        const v = Math.round(l * 255);
        return { r: v, g: v, b: v };
    }
    const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const p = 2 * l - q;
    return {
        r: Math.round(hueChannel(p, q, h + 1 / 3) * 255),
        g: Math.round(hueChannel(p, q, h) * 255),
        b: Math.round(hueChannel(p, q, h - 1 / 3) * 255),
    };
}

/** HSL (each 0..1) as "rgb(r, g, b)". */
export function hslToRgb(h, s, l) {
    const { r, g, b } = hslToRgbValues(h, s, l);
    return `rgb(${r}, ${g}, ${b})`;
}
