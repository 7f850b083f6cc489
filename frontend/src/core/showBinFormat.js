// The show.bin format's fixed numbers, name tables and formatting helpers,
// shared by the reader (showBinParser.js) and the validator
// (showBinValidation.js). showBinParser.js re-exports what callers use:
// import from there.

export const MAGIC = 0x5049434f;
export const HEADER_SIZE = 16;
export const TOTAL_PROPS = 224;
export const PROPCFG_SIZE = 8;
export const EVENT_SIZE = 48;
export const LUT_SIZE = TOTAL_PROPS * PROPCFG_SIZE;
export const CUE_BLOCK_SIZE = 32;
export const CUE_MAGIC = 0x31455543;
export const CUE_UNUSED = 0xffffffff;

export const CURRENT_VERSION = 3;
export const MASK_WORDS = 7;
export const CUE_LETTERS = Object.freeze(['A', 'B', 'C', 'D']);

export const COLOR_ORDER = Object.freeze({ 0: 'GRB', 1: 'RGB', 2: 'BRG', 3: 'RBG', 4: 'GBR', 5: 'BGR' });

export const LED_TYPE = Object.freeze({
    0: 'WS2812B', 1: 'SK6812', 2: 'SK6812_RGBW', 3: 'WS2811', 4: 'WS2813', 5: 'WS2815',
});

const effect = (name, icon, color, usesColor2, extra = {}) => Object.freeze({ name, icon, color, usesColor2, ...extra });

/** Effect code → {name, icon, color (badge), usesColor2[, note]}. */
export const EFFECT = Object.freeze({
    0: effect('OFF', 'fa-circle', '#333333', false),
    1: effect('SOLID', 'fa-square', '#22c55e', false),
    2: effect('FLASH', 'fa-bolt', '#eab308', false),
    3: effect('STROBE', 'fa-burst', '#f97316', false),
    4: effect('RAINBOW', 'fa-rainbow', '#ec4899', false),
    5: effect('RAINBOW_HOLD', 'fa-rainbow', '#a855f7', false, { note: 'Full Spectrum' }),
    6: effect('CHASE', 'fa-person-running', '#3b82f6', false),
    9: effect('WIPE', 'fa-paintbrush', '#06b6d4', false),
    10: effect('SCANNER', 'fa-satellite-dish', '#14b8a6', false),
    11: effect('METEOR', 'fa-meteor', '#8b5cf6', false),
    12: effect('FIRE', 'fa-fire', '#ef4444', false),
    13: effect('HEARTBEAT', 'fa-heart-pulse', '#ec4899', false),
    14: effect('GLITCH', 'fa-bug', '#10b981', true),
    15: effect('ENERGY', 'fa-bolt', '#6366f1', true),
    16: effect('SPARKLE', 'fa-star', '#fbbf24', false),
    17: effect('BREATHE', 'fa-wind', '#0ea5e9', false),
    18: effect('ALTERNATE', 'fa-arrows-rotate', '#f43f5e', true),
});

const has = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

/** The entry of `EFFECT` for a code, or null for codes without one. */
export function effectInfo(code) {
    return has(EFFECT, code) ? EFFECT[code] : null;
}

/** Display name of an effect code: its `EFFECT` name or "UNKNOWN(code)". */
export function effectName(code) {
    const info = effectInfo(code);
    return info ? info.name : `UNKNOWN(${code})`;
}

/** Name of an LED type or colour order code from `table`, "UNKNOWN(code)" for others. */
export function codeName(table, code) {
    return has(table, code) ? table[code] : `UNKNOWN(${code})`;
}

/** Number of set bits of a 32-bit word. */
export function popcount(x) {
    let v = x - ((x >>> 1) & 0x55555555);
    v = (v & 0x33333333) + ((v >>> 2) & 0x33333333);
    return (Math.imul((v + (v >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24);
}

// The events of a file as a table: the records' 32-bit words in file order,
// EVENT_WORDS to an event, read in place where the bytes allow. What the
// reader produces without a pass of its own and what the validator reads, so
// that checking a file of 65,535 events allocates no object per event.
//   {count, words: Uint32Array(count × EVENT_WORDS)[, index]}
// `index` (event numbers) is kept only for hand-made event lists; a file's
// events are numbered by position + 1.
export const EVENT_WORDS = EVENT_SIZE / 4;
/** Word offsets within a record: start ms, duration ms, (effect, speed, width, pad), colours, mask. */
export const EVENT_FIELD = Object.freeze({ start: 0, dur: 1, bytes: 2, color1: 3, color2: 4, mask: 5 });

/** Event number (1-based) of row `pos` of a table. */
export const eventNumber = (table, pos) => (table.index ? table.index[pos] : pos + 1);

/**
 * The table of an event list that did not come from the reader (tests, tools):
 * every value as the file would hold it (a 32-bit unsigned whole number).
 */
export function eventTableOfList(events) {
    const n = events.length;
    const words = new Uint32Array(n * EVENT_WORDS);
    const index = new Float64Array(n);
    for (let pos = 0; pos < n; pos++) {
        const e = events[pos] || {};
        const at = pos * EVENT_WORDS;
        index[pos] = e.index;
        words[at + EVENT_FIELD.start] = e.start;
        words[at + EVENT_FIELD.dur] = e.dur;
        const mask = Array.isArray(e.propMask) || ArrayBuffer.isView(e.propMask) ? e.propMask : [];
        for (let w = 0; w < MASK_WORDS; w++) words[at + EVENT_FIELD.mask + w] = mask[w];
    }
    return { count: n, words, index };
}

/** "0x" + the value as unsigned 32-bit upper-case hexadecimal, zero-padded to `width` digits. */
export function fmtHex(value, width = 8) {
    return `0x${(Number(value) >>> 0).toString(16).toUpperCase().padStart(width, '0')}`;
}

/** "#RRGGBB" of the low 24 bits. */
export function fmtRgb(value) {
    return `#${((Number(value) >>> 0) & 0xffffff).toString(16).toUpperCase().padStart(6, '0')}`;
}

/** "B", "KB" with one decimal or "MB" with two (1856 → "1.8 KB"). */
export function fmtBytes(count) {
    const n = Number(count) || 0;
    if (n < 1024) return `${n} B`;
    if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
    return `${(n / 1048576).toFixed(2)} MB`;
}
