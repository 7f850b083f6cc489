// Shared helpers of the user interface: prop ID lists, hardware-profile
// overlaps, the MM:SS.ss time form and common configuration values.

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

export const MIN_PROP_ID = 1;
export const MAX_PROP_ID = 224;

// ---------------------------------------------------------------------------
// Prop ID lists ("1-10, 15, 20-25")
// ---------------------------------------------------------------------------

function listParts(text) {
    return String(text)
        .split(',')
        .map((part) => part.trim())
        .filter((part) => part !== '');
}

// One bound of a range: blank reads as 0, otherwise only a plain decimal
// integer is a number.
function readBound(piece) {
    const t = piece.trim();
    if (t === '') return 0;
    return /^\d+$/.test(t) ? Number(t) : NaN;
}

function readRange(part) {
    const pieces = part.split('-');
    return [readBound(pieces[0]), readBound(pieces[1])];
}

function readLeadingInt(part) {
    const m = /^\d+/.exec(part);
    return m ? Number(m[0]) : NaN;
}

const isBlank = (text) => text === undefined || text === null || String(text).trim() === '';

/** Prop IDs selected by a list text: distinct, ascending, within 1..224. */
export function parseIdString(text) {
    if (isBlank(text)) return [];
    const selected = new Set();
    for (const part of listParts(text)) {
        if (part.includes('-')) {
            const [a, b] = readRange(part);
            if (Number.isNaN(a) || Number.isNaN(b)) continue;
            const lo = Math.max(Math.min(a, b), MIN_PROP_ID);
            const hi = Math.min(Math.max(a, b), MAX_PROP_ID);
            for (let id = lo; id <= hi; id++) selected.add(id);
        } else {
            const id = readLeadingInt(part);
            if (id >= MIN_PROP_ID && id <= MAX_PROP_ID) selected.add(id);
        }
    }
    return [...selected].sort((x, y) => x - y);
}

/** Checks a prop ID list as typed; blank text is valid. */
export function validateIdString(text) {
    if (isBlank(text)) return { valid: true, message: '' };
    const str = String(text);
    const leftover = [...new Set(Array.from(str.replace(/[0-9,\-\s]/g, '')))];
    if (leftover.length > 0) {
        return { valid: false, message: `Invalid characters: ${leftover.join(', ')}` };
    }
    const tooLow = { valid: false, message: 'IDs must be 1 or greater' };
    const tooHigh = { valid: false, message: 'IDs must be 224 or less' };
    for (const part of listParts(str)) {
        if (part.includes('-')) {
            const [a, b] = readRange(part);
            if (Number.isNaN(a) || Number.isNaN(b)) continue;
            if (a < MIN_PROP_ID || b < MIN_PROP_ID) return tooLow;
            if (a > MAX_PROP_ID || b > MAX_PROP_ID) return tooHigh;
        } else {
            const id = readLeadingInt(part);
            if (id < MIN_PROP_ID) return tooLow;
            if (id > MAX_PROP_ID) return tooHigh;
        }
    }
    return { valid: true, message: '' };
}

// ---------------------------------------------------------------------------
// Hardware-profile overlaps
// ---------------------------------------------------------------------------

/** Props claimed by more than one profile, in order of discovery. */
export function findProfileOverlaps(profiles) {
    if (!Array.isArray(profiles)) return [];
    const firstClaimant = new Map();
    const conflictByProp = new Map();
    const conflicts = [];
    for (const profile of profiles) {
        if (!profile || !profile.assignedIds) continue;
        for (const propId of parseIdString(profile.assignedIds)) {
            if (!firstClaimant.has(propId)) {
                firstClaimant.set(propId, profile.id);
                continue;
            }
            const first = firstClaimant.get(propId);
            if (first === profile.id) continue;
            let conflict = conflictByProp.get(propId);
            if (!conflict) {
                conflict = { propId, profiles: [first] };
                conflictByProp.set(propId, conflict);
                conflicts.push(conflict);
            }
            if (!conflict.profiles.includes(profile.id)) conflict.profiles.push(profile.id);
        }
    }
    return conflicts;
}

/** "1, 2, 3, 5" → "1-3, 5". */
export function compactIdList(ids) {
    const sorted = [...new Set(ids)].sort((a, b) => a - b);
    const runs = [];
    let i = 0;
    while (i < sorted.length) {
        let j = i;
        while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j++;
        runs.push(i === j ? `${sorted[i]}` : `${sorted[i]}-${sorted[j]}`);
        i = j + 1;
    }
    return runs.join(', ');
}

/** One line per set of profiles that share props: "Props 10-15 assigned to both Flags and Towers". */
export function formatProfileOverlaps(conflicts, profiles) {
    if (!Array.isArray(conflicts) || conflicts.length === 0) return '';
    const list = Array.isArray(profiles) ? profiles : [];
    const displayName = (id) => {
        const profile = list.find((p) => p && p.id === id);
        return profile && profile.name ? profile.name : String(id);
    };
    const groups = new Map();
    for (const conflict of conflicts) {
        if (!conflict || !Array.isArray(conflict.profiles)) continue;
        conflict.profiles.sort();
        const key = JSON.stringify(conflict.profiles);
        let group = groups.get(key);
        if (!group) {
            group = { members: conflict.profiles, propIds: [] };
            groups.set(key, group);
        }
        group.propIds.push(conflict.propId);
    }
    return [...groups.values()]
        .map((g) => `Props ${compactIdList(g.propIds)} assigned to both ${g.members.map(displayName).join(' and ')}`)
        .join('\n');
}

// ---------------------------------------------------------------------------
// Time text form MM:SS.ss
// ---------------------------------------------------------------------------

const pad2 = (n) => String(n).padStart(2, '0');

/** Milliseconds as MM:SS.ss (fractions of a hundredth are dropped). */
export function formatTime(ms) {
    let value = Number(ms);
    if (!Number.isFinite(value)) value = 0;
    const sign = value < 0 ? '-' : '';
    value = Math.abs(value);
    const minutes = Math.floor(value / 60000);
    const seconds = Math.floor(value / 1000) % 60;
    const hundredths = Math.floor(value / 10) % 100;
    return `${sign}${pad2(minutes)}:${pad2(seconds)}.${pad2(hundredths)}`;
}

const LEADING_NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)/;

function leadingNumber(text) {
    const m = LEADING_NUMBER.exec(text.trim());
    return m ? Number(m[0]) : NaN;
}

// Decimal seconds such as 2.01 are not exact in binary; without rounding,
// 2.01 s would come out as 2009.9999… ms and show as 00:02.00.
const roundMicro = (ms) => Math.round(ms * 1000) / 1000;

/** MM:SS.ss or plain seconds as milliseconds; NaN when the text has no number. */
export function parseTime(input) {
    if (typeof input === 'number') return input;
    const text = (input === undefined || input === null ? '' : String(input)).trim();
    if (text === '') return NaN;
    const colon = text.indexOf(':');
    if (colon >= 0) {
        const minutes = leadingNumber(text.slice(0, colon));
        const seconds = leadingNumber(text.slice(colon + 1));
        return roundMicro(((Number.isNaN(minutes) ? 0 : minutes) * 60 + (Number.isNaN(seconds) ? 0 : seconds)) * 1000);
    }
    const seconds = leadingNumber(text);
    return Number.isNaN(seconds) ? NaN : roundMicro(seconds * 1000);
}

// ---------------------------------------------------------------------------
// Colours and the preview's pseudo-random numbers
// ---------------------------------------------------------------------------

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

/**
 * First output of Mulberry32 seeded with `seed`: a number in [0, 1), the same
 * for the same seed. All arithmetic is unsigned 32-bit.
 */
export function pseudoRandom(seed) {
    let t = (seed + 0x6d2b79f5) >>> 0;
    t = Math.imul(t ^ (t >>> 15), t | 1) >>> 0;
    t = (t ^ (t + Math.imul(t ^ (t >>> 7), t | 61))) >>> 0;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

// ---------------------------------------------------------------------------
// Device status
// ---------------------------------------------------------------------------

export const PICO_NOT_DETECTED = Object.freeze({ text: 'Pico: Not detected', title: 'No Glowbard device detected' });

const PORT_BUSY_SUFFIX = ' [PORT BUSY]';
const PORT_BUSY_TITLE = '\n\nWarning: Serial port is in use by another application (Arduino IDE, PuTTY, etc.). '
    + 'Auto-reset after upload will fail.';

const textOr = (value) => (typeof value === 'string' ? value : '');

/**
 * Status-bar text and tooltip for a device status as the back end reports it
 * ({connected, mode, usbDrive, serialPort, serialPortLocked}); absent or not
 * connected is "Pico: Not detected".
 */
export function formatPicoStatus(status) {
    if (!status || status.connected !== true) return { ...PICO_NOT_DETECTED };
    const drive = textOr(status.usbDrive);
    const port = textOr(status.serialPort);
    const mode = textOr(status.mode).toUpperCase();
    const locked = status.serialPortLocked === true;
    const busy = locked ? PORT_BUSY_SUFFIX : '';
    const busyTitle = locked ? PORT_BUSY_TITLE : '';
    switch (mode) {
        case 'BOOTLOADER':
            return { text: drive ? `Pico: Bootloader (${drive})` : 'Pico: Bootloader', title: 'Pico is in UF2 bootloader mode' };
        case 'USB':
        case 'USB+SERIAL': {
            const where = [drive, port].filter((s) => s !== '').join(', ');
            return { text: `Pico: USB${where ? ` (${where})` : ''}${busy}`, title: `Glowbard USB upload volume detected${busyTitle}` };
        }
        case 'SERIAL':
            return { text: `Pico: Connected${port ? ` (${port})` : ''}${busy}`, title: `Glowbard serial connection detected${busyTitle}` };
        default:
            return { text: `Pico: Connected${busy}`, title: `Glowbard device detected${busyTitle}` };
    }
}
