// Effect formulas of the preview: for every effect type, the colour of one LED
// of a 55-LED strip from the clip's parameters, the time inside the clip and
// the LED's place. Pure functions, no DOM: the preview renderer calls them for
// every LED it draws, the binary inspector for the events of a show file.
//
//   EFFECT_FORMULAS[type](props, localMs, led, durationMs) → LedLook
//   effectLed(type, props, localMs, led, durationMs)       → LedLook (any type)
//
// LedLook is {r, g, b, glow}: channels 0..255, possibly fractional (scaled
// colours; round when drawing), and whether the LED glows. Returned looks may
// be shared and are frozen; copy before changing one.
//
// Time: localMs = playhead − clip start (ms), durationMs = clip length (ms).
// Place: led = 0..54; x = led / 55, so the last LED sits at 54/55.

import { CONFIG } from './config.js';
import { hexToRgb, hslToRgbValues } from './colors.js';
import { EFFECT_PARAM_FALLBACKS } from './effects.js';

export const STRIP_LEDS = CONFIG.ledsPerTrack;

/** Values used when a clip lacks a numeric parameter (or it is not a finite number). */
export const PARAM_FALLBACKS = EFFECT_PARAM_FALLBACKS;

/** An LED left dark by an active effect. */
export const DARK = Object.freeze({ r: 0, g: 0, b: 0, glow: false });

/**
 * First output of Mulberry32 seeded with `seed`: a number in [0, 1), the same
 * for the same seed, so a sparkle looks the same at the same moment on every
 * redraw. All arithmetic is unsigned 32-bit.
 */
export function pseudoRandom(seed) {
    let t = (seed + 0x6d2b79f5) >>> 0;
    t = Math.imul(t ^ (t >>> 15), t | 1) >>> 0;
    t = (t ^ (t + Math.imul(t ^ (t >>> 7), t | 61))) >>> 0;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

// Parsed colours, keyed by their text: the same few colours are asked for
// thousands of times per frame.
const CACHE_LIMIT = 4096;
const rgbCache = new Map();
const litCache = new Map();

function cached(cache, key, make) {
    let value = cache.get(key);
    if (value === undefined) {
        if (cache.size >= CACHE_LIMIT) cache.clear();
        value = make();
        cache.set(key, value);
    }
    return value;
}

/** {r, g, b} of a "#rrggbb" text (black for anything else), shared and frozen. */
export function colorOf(text) {
    return cached(rgbCache, text, () => Object.freeze(hexToRgb(text)));
}

/** The colour as a glowing LED. */
export function lit(text) {
    return cached(litCache, text, () => Object.freeze({ ...colorOf(text), glow: true }));
}

function scaled(text, f, glow) {
    const c = colorOf(text);
    return { r: c.r * f, g: c.g * f, b: c.b * f, glow };
}

function num(props, key) {
    const v = props ? props[key] : undefined;
    return typeof v === 'number' && Number.isFinite(v) ? v : PARAM_FALLBACKS[key];
}

const nonEmpty = (v) => typeof v === 'string' && v !== '';

/** Main colour: `color`, or `colorStart` when `color` is absent or empty (as the show file takes it). */
export function mainColor(props) {
    if (!props) return undefined;
    return nonEmpty(props.color) ? props.color : props.colorStart;
}

const TWO_PI = 2 * Math.PI;
const WHITE = '#ffffff';

/** Effect type key → formula (props, localMs, led, durationMs) → LedLook. */
export const EFFECT_FORMULAS = Object.freeze({
    solid: (p) => lit(mainColor(p)),

    flash: (p, L) => (L % 500 < 50 ? lit(mainColor(p) ?? WHITE) : DARK),

    strobe: (p, L) => {
        const k = Math.floor(L / (500 / num(p, 'rate')));
        return k % 2 === 0 ? lit(mainColor(p)) : DARK;
    },

    rainbow: (p, L, i) => {
        const hue = ((L / 1000) * num(p, 'speed') + (i / STRIP_LEDS) * num(p, 'frequency')) % 1;
        return { ...hslToRgbValues(hue, 1, 0.5), glow: true };
    },

    rainbowHold: (p, L, i) => {
        const hue = ((i / STRIP_LEDS) * num(p, 'frequency')) % 1;
        return { ...hslToRgbValues(hue, 1, 0.5), glow: true };
    },

    chase: (p, L, i, D) => {
        const progress = D > 0 ? L / D : 0;
        const c = (progress * num(p, 'speed') * 10) % 1;
        let d = Math.abs(i / STRIP_LEDS - c);
        if (d > 0.5) d = 1 - d;
        return d < num(p, 'width') ? lit(mainColor(p)) : DARK;
    },

    wipe: (p, L, i, D) => {
        const progress = D > 0 ? L / D : 0;
        return i / STRIP_LEDS <= progress ? lit(mainColor(p)) : DARK;
    },

    scanner: (p, L, i) => {
        const c = (Math.sin(TWO_PI * (L / 1000) * num(p, 'speed')) + 1) / 2;
        return Math.abs(i / STRIP_LEDS - c) < num(p, 'width') ? lit(mainColor(p)) : DARK;
    },

    meteor: (p, L, i) => {
        const tail = num(p, 'tailLen');
        const head = ((L / 1000) * num(p, 'speed')) % 2;
        const d = head - i / STRIP_LEDS;
        return d >= 0 && d < tail ? scaled(mainColor(p), 1 - d / tail, true) : DARK;
    },

    fire: (p, L, i) => {
        const r = pseudoRandom(Math.floor(L / 80) * 1000 + i);
        if (r > 0.8) return lit('#ffff00');
        return r > 0.5 ? lit('#ff5500') : lit('#ff0000');
    },

    sparkle: (p, L, i) => {
        const r = pseudoRandom(Math.floor(L / 50) * 999 + i);
        return r > 1 - num(p, 'density') ? lit(WHITE) : scaled(mainColor(p), 0.2, false);
    },

    glitch: (p, L) => {
        const r = pseudoRandom(Math.floor(L / 50));
        return r > 1 - num(p, 'amount') ? lit(p?.color2) : lit(mainColor(p));
    },

    breathe: (p, L) => {
        const f = (Math.sin(TWO_PI * (L / 1000) * num(p, 'speed')) + 1) / 2;
        return scaled(mainColor(p), f, true);
    },

    heartbeat: (p, L) => {
        const h = ((L / 1000) * num(p, 'speed')) % 1;
        let level = 0;
        if (h < 0.15) level = Math.sin((Math.PI * h) / 0.15);
        else if (h > 0.25 && h < 0.45) level = 0.6 * Math.sin((Math.PI * (h - 0.25)) / 0.2);
        if (level < 0) level = 0;
        return scaled(mainColor(p), level, level > 0.1);
    },

    alternate: (p, L, i) => lit(i % 2 === 0 ? p?.colorA : p?.colorB),

    energy: (p, L, i) => {
        const e = (L / 1000) * num(p, 'speed');
        const f = (Math.sin(0.2 * i + e) + Math.sin(0.3 * i - 1.5 * e) + 2) / 4;
        const a = colorOf(mainColor(p));
        const b = colorOf(p?.color2);
        return {
            r: Math.floor(a.r + (b.r - a.r) * f),
            g: Math.floor(a.g + (b.g - a.g) * f),
            b: Math.floor(a.b + (b.b - a.b) * f),
            glow: true,
        };
    },
});

/** Look of an effect type without a formula: its colour when it has one, else dark. */
export function otherEffect(p) {
    const color = mainColor(p);
    return nonEmpty(color) ? lit(color) : DARK;
}

/** The look of LED `led` for any effect type (unknown types included). */
export function effectLed(type, props, localMs, led, durationMs) {
    const formula = Object.prototype.hasOwnProperty.call(EFFECT_FORMULAS, type) ? EFFECT_FORMULAS[type] : otherEffect;
    return formula(props, localMs, led, durationMs);
}

/**
 * The formula for a type, bound once (the renderer asks per clip, not per LED).
 * @returns {(props: object, localMs: number, led: number, durationMs: number) => object}
 */
export function formulaFor(type) {
    return Object.prototype.hasOwnProperty.call(EFFECT_FORMULAS, type) ? EFFECT_FORMULAS[type] : otherEffect;
}

/**
 * The clip shown at `timeMs` among `clips`: of those with start ≤ t < start +
 * duration, the one that started last; among equal starts the later in the
 * list. Returns {clip, localMs} or null.
 */
export function activeClipAt(clips, timeMs) {
    if (!Array.isArray(clips)) return null;
    let best = null;
    for (const clip of clips) {
        if (!clip) continue;
        const start = clip.startTime;
        if (start <= timeMs && timeMs < start + clip.duration && (best === null || start >= best.startTime)) best = clip;
    }
    return best ? { clip: best, localMs: timeMs - best.startTime } : null;
}

const hexOf24 = (value) => `#${((Number(value) >>> 0) & 0xffffff).toString(16).padStart(6, '0')}`;

/**
 * Parameters of a clip as a show file carries them, for playing its events
 * through the formulas: `event` holds the record's speed byte (multiplier × 50),
 * width byte (fraction × 255) and the two colours as 0x00RRGGBB numbers.
 * Alternate takes its two colours as colorA and colorB; parameters the file
 * does not carry (rate, frequency, tailLen, density, amount) are left out, so
 * the formulas use their fallbacks.
 */
export function propsFromShowEvent(type, { speed = 50, width = 0, color1 = 0, color2 = 0 } = {}) {
    const props = {
        color: hexOf24(color1),
        color2: hexOf24(color2),
        speed: (Number(speed) || 0) / 50,
        width: (Number(width) || 0) / 255,
    };
    if (type === 'alternate') {
        props.colorA = props.color;
        props.colorB = props.color2;
    }
    return props;
}
