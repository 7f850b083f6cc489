// Effect catalogue: the one table of the sixteen effect types. Everything else
// that knows about effect types reads it: the effect palette (cards in this
// order, with label, subtitle and fill), the clip factory below (defaults), the
// preview formulas (parameter fallbacks), the style sheet (the `bg-<type>`
// fills of palette swatches and clip boxes are generated from it by
// scripts/build-frontend.js) and the show file (effect code per type, which
// the C++ generator must agree with: tests/js/core/effect-catalogue.test.js).
//
// Entry fields:
//   type      key stored in a clip's `type`
//   label     name on the palette card and the clip
//   subtitle  one-line description on the palette card
//   code      effect byte of the type's event records in show.bin
//   fill      CSS background of the `bg-<type>` class
//   ink       text colour on that fill, where the fill is too light for white
//   swatch    extra CSS declarations of the palette card's swatch only
//   icon      icon (a class of the icon font) on the clip box
//   lights    the colours a clip lights, as its box shows them: the `props`
//             holding them (one, or two), or 'rainbow'; none: the type's fill
//   defaults  `props` of a new clip

import { CONFIG } from './config.js';
import { deepFreeze } from './freeze.js';

/** Effect byte of the gaps the generator fills between clips (props off). */
export const EFFECT_CODE_OFF = 0;
/** Effect byte the generator writes for a type it does not know. */
export const EFFECT_CODE_FALLBACK = 1;

const RAINBOW_STOPS = '#ff0000, #ffa500, #ffff00, #008000, #0000ff, #4b0082, #ee82ee';

/** Effect types in the order the effect palette lists them. */
export const EFFECT_TYPES = deepFreeze([
    {
        type: 'solid', label: 'Solid Color', subtitle: 'Static color', code: 1,
        fill: '#3f51b5',
        icon: 'fa-square', lights: ['color'],
        defaults: { color: '#ff0000' },
    },
    {
        type: 'flash', label: 'Camera Flash', subtitle: 'Quick White Bursts', code: 2,
        fill: '#ffffff', ink: '#000', swatch: 'box-shadow: inset 0 0 0 2px #ff0000',
        icon: 'fa-camera-retro', lights: ['color'],
        defaults: { color: '#ffffff' },
    },
    {
        type: 'strobe', label: 'Strobe', subtitle: 'Rapid flashing', code: 3,
        fill: '#607d8b',
        icon: 'fa-bolt', lights: ['color'],
        defaults: { color: '#ff0000', rate: 10 },
    },
    {
        type: 'wipe', label: 'Wipe', subtitle: 'Linear fill', code: 9,
        fill: '#e91e63',
        icon: 'fa-arrow-right-long', lights: ['color'],
        defaults: { color: '#0000ff' },
    },
    {
        type: 'chase', label: 'Chase', subtitle: 'Moving segment', code: 6,
        fill: '#009688',
        icon: 'fa-person-running', lights: ['color'],
        defaults: { color: '#00ff00', speed: 1, width: 0.1 },
    },
    {
        type: 'rainbow', label: 'Rainbow', subtitle: 'Moving hue shift', code: 4,
        fill: 'linear-gradient(90deg, #ff0000, #00ff00, #0000ff)', swatch: 'opacity: 0.8',
        icon: 'fa-rainbow', lights: 'rainbow',
        defaults: { speed: 1, frequency: 1 },
    },
    {
        type: 'scanner', label: 'Scanner', subtitle: 'Bouncing eye', code: 10,
        fill: '#f44336',
        icon: 'fa-eye', lights: ['color'],
        defaults: { color: '#ff00ff', speed: 1, width: 0.1 },
    },
    {
        type: 'meteor', label: 'Meteor', subtitle: 'Trail projectile', code: 11,
        fill: 'linear-gradient(90deg, #000, #fff)',
        icon: 'fa-meteor', lights: ['color'],
        defaults: { color: '#ffaa00', speed: 1, tailLen: 0.3 },
    },
    {
        type: 'fire', label: 'Fire', subtitle: 'Heat flicker', code: 12,
        fill: 'linear-gradient(90deg, #f00, #ff0)',
        icon: 'fa-fire',
        defaults: {},
    },
    {
        type: 'breathe', label: 'Breathe', subtitle: 'Pulse in/out', code: 17,
        fill: '#2196f3',
        icon: 'fa-wind', lights: ['color'],
        defaults: { color: '#00ffff', speed: 1 },
    },
    {
        type: 'heartbeat', label: 'Heartbeat', subtitle: 'Double pulse rhythm', code: 13,
        fill: '#d50000',
        icon: 'fa-heart-pulse', lights: ['color'],
        defaults: { color: '#ff0000', speed: 1 },
    },
    {
        type: 'sparkle', label: 'Sparkle', subtitle: 'Random glitters', code: 16,
        fill: '#ffeb3b', ink: '#000',
        icon: 'fa-wand-magic-sparkles', lights: ['color'],
        defaults: { color: '#0000ff', density: 0.3 },
    },
    {
        type: 'glitch', label: 'Glitch', subtitle: 'Digital noise', code: 14,
        fill: 'repeating-linear-gradient(45deg, #000 0 5px, #0f0 5px 10px)',
        icon: 'fa-bug', lights: ['color', 'color2'],
        defaults: { color: '#ff0000', color2: '#00ff00', amount: 0.2 },
    },
    {
        type: 'energy', label: 'Energy', subtitle: 'Flowing plasma', code: 15,
        fill: 'radial-gradient(circle, #00e5ff, #3d00bd)',
        icon: 'fa-atom', lights: ['color', 'color2'],
        defaults: { color: '#ff00ff', color2: '#00ffff', speed: 1 },
    },
    {
        type: 'alternate', label: 'Alternate', subtitle: 'ABAB Pattern', code: 18,
        fill: 'linear-gradient(90deg, #ff5722 50%, #00bcd4 50%)',
        icon: 'fa-right-left', lights: ['colorA', 'colorB'],
        defaults: { colorA: '#ff0000', colorB: '#0000ff' },
    },
    {
        type: 'rainbowHold', label: 'Rainbow Hold', subtitle: 'Static rainbow', code: 5,
        fill: `linear-gradient(90deg, ${RAINBOW_STOPS})`,
        icon: 'fa-rainbow', lights: 'rainbow',
        defaults: { frequency: 1 },
    },
]);

/** Type keys in palette order. */
export const EFFECT_TYPE_KEYS = Object.freeze(EFFECT_TYPES.map((e) => e.type));

const byType = (field) => Object.freeze(Object.fromEntries(EFFECT_TYPES.map((e) => [e.type, e[field]])));
const has = (map, key) => Object.prototype.hasOwnProperty.call(map, key);

/** Type key → label shown on the palette card and the clip. */
export const EFFECT_LABELS = byType('label');
/** Type key → subtitle shown on the palette card. */
export const EFFECT_SUBTITLES = byType('subtitle');
/** Type key → icon class on the clip box. */
export const EFFECT_ICONS = byType('icon');
/** Type key → the colours a clip lights: prop names, 'rainbow', or undefined (the type's fill). */
export const EFFECT_LIGHTS = byType('lights');
/** Type key → CSS background of the type (`bg-<type>`). */
export const EFFECT_FILLS = byType('fill');
/** The rainbow types' strip: the colour wheel from red to violet. */
export const RAINBOW_GRADIENT = `linear-gradient(90deg, ${RAINBOW_STOPS})`;
/** Type key → default `props` of a new clip (frozen; copy before use). */
export const EFFECT_DEFAULTS = byType('defaults');
/** Type key → effect byte of its show-file events. */
export const EFFECT_CODES = byType('code');
/** Effect byte → type key, for reading a show file's events back as clips. */
export const EFFECT_TYPE_BY_CODE = Object.freeze(Object.fromEntries(EFFECT_TYPES.map((e) => [e.code, e.type])));

/** Effect byte the generator writes for a clip of `type` (unknown types play as solid). */
export function effectCodeOf(type) {
    return has(EFFECT_CODES, type) ? EFFECT_CODES[type] : EFFECT_CODE_FALLBACK;
}

/**
 * Value of each numeric parameter when a clip lacks it: its default, which is
 * the same for every type that has the parameter (checked when this loads, so
 * an entry that breaks the rule fails every test at once).
 */
export const EFFECT_PARAM_FALLBACKS = (() => {
    const out = {};
    for (const { type, defaults } of EFFECT_TYPES) {
        for (const [key, value] of Object.entries(defaults)) {
            if (typeof value !== 'number') continue;
            if (has(out, key) && out[key] !== value) {
                throw new Error(`effect catalogue: ${type}.${key} default ${value} differs from ${out[key]}`);
            }
            out[key] = value;
        }
    }
    return Object.freeze(out);
})();

/**
 * The `bg-<type>` rules of the style sheet: one fill per type (palette
 * swatches and clip boxes), then the swatch-only extras.
 */
export function effectFillsCss() {
    const fills = EFFECT_TYPES.map(({ type, fill, ink }) =>
        `.bg-${type} { background: ${fill};${ink ? ` color: ${ink};` : ''} }\n`);
    const swatches = EFFECT_TYPES.filter((e) => e.swatch).map(({ type, swatch }) =>
        `.palette-swatch.bg-${type} { ${swatch}; }\n`);
    return fills.join('') + swatches.join('');
}

/** Fresh copy of the default parameters of an effect type; {} for an unknown type. */
export function getDefaultProps(type) {
    return has(EFFECT_DEFAULTS, type) ? { ...EFFECT_DEFAULTS[type] } : {};
}

/** New LED clip of `type` at `startTime` (ms) with the default length and parameters. */
export function createDefaultClip(type, startTime) {
    const suffix = Math.random().toString(36).slice(2, 11);
    return {
        id: `c${Date.now()}_${suffix}`,
        type,
        startTime,
        duration: CONFIG.defaultDuration,
        props: getDefaultProps(type),
    };
}
