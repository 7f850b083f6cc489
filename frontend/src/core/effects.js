// Effect vocabulary: the sixteen effect types in palette order, with their
// labels, subtitles and default parameters, and the factory for new clips.

import { CONFIG } from '../utils.js';

const freezeEffect = (effect) => Object.freeze({ ...effect, defaults: Object.freeze({ ...effect.defaults }) });

/** Effect types in the order the effect palette lists them. */
export const EFFECT_TYPES = Object.freeze([
    { type: 'solid', label: 'Solid Color', subtitle: 'Static color', defaults: { color: '#ff0000' } },
    { type: 'flash', label: 'Camera Flash', subtitle: 'Quick White Bursts', defaults: { color: '#ffffff' } },
    { type: 'strobe', label: 'Strobe', subtitle: 'Rapid flashing', defaults: { color: '#ff0000', rate: 10 } },
    { type: 'wipe', label: 'Wipe', subtitle: 'Linear fill', defaults: { color: '#0000ff' } },
    { type: 'chase', label: 'Chase', subtitle: 'Moving segment', defaults: { color: '#00ff00', speed: 1, width: 0.1 } },
    { type: 'rainbow', label: 'Rainbow', subtitle: 'Moving hue shift', defaults: { speed: 1, frequency: 1 } },
    { type: 'scanner', label: 'Scanner', subtitle: 'Bouncing eye', defaults: { color: '#ff00ff', speed: 1, width: 0.1 } },
    { type: 'meteor', label: 'Meteor', subtitle: 'Trail projectile', defaults: { color: '#ffaa00', speed: 1, tailLen: 0.3 } },
    { type: 'fire', label: 'Fire', subtitle: 'Heat flicker', defaults: {} },
    { type: 'breathe', label: 'Breathe', subtitle: 'Pulse in/out', defaults: { color: '#00ffff', speed: 1 } },
    { type: 'heartbeat', label: 'Heartbeat', subtitle: 'Double pulse rhythm', defaults: { color: '#ff0000', speed: 1 } },
    { type: 'sparkle', label: 'Sparkle', subtitle: 'Random glitters', defaults: { color: '#0000ff', density: 0.3 } },
    { type: 'glitch', label: 'Glitch', subtitle: 'Digital noise', defaults: { color: '#ff0000', color2: '#00ff00', amount: 0.2 } },
    { type: 'energy', label: 'Energy', subtitle: 'Flowing plasma', defaults: { color: '#ff00ff', color2: '#00ffff', speed: 1 } },
    { type: 'alternate', label: 'Alternate', subtitle: 'ABAB Pattern', defaults: { colorA: '#ff0000', colorB: '#0000ff' } },
    { type: 'rainbowHold', label: 'Rainbow Hold', subtitle: 'Static rainbow', defaults: { frequency: 1 } },
].map(freezeEffect));

/** Type keys in palette order. */
export const EFFECT_TYPE_KEYS = Object.freeze(EFFECT_TYPES.map((e) => e.type));

const byType = (field) => Object.freeze(Object.fromEntries(EFFECT_TYPES.map((e) => [e.type, e[field]])));

/** Type key → label shown on the palette card and the clip. */
export const EFFECT_LABELS = byType('label');
/** Type key → subtitle shown on the palette card. */
export const EFFECT_SUBTITLES = byType('subtitle');
/** Type key → default `props` of a new clip (frozen; copy before use). */
export const EFFECT_DEFAULTS = byType('defaults');

/** Fresh copy of the default parameters of an effect type; {} for an unknown type. */
export function getDefaultProps(type) {
    return Object.prototype.hasOwnProperty.call(EFFECT_DEFAULTS, type) ? { ...EFFECT_DEFAULTS[type] } : {};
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
