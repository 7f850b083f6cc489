// Show document model and the state store that holds it.
//
// The first half of this module defines the project document: hardware
// enumerations, built-in palettes and cues, profile factories with migration,
// validation and clamping, and the initial application state tree.
// The second half is `StateManager`: an immutable state tree with path and
// global listeners and an undo/redo history of whole-tree snapshots.

import { parseIdString } from './propIds.js';
import { deepFreeze } from './freeze.js';
import { DEFAULT_SHOW_MS } from './time.js';

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

/** LED chip types; the numbers are the firmware's codes. */
export const LED_TYPES = Object.freeze({
    WS2812B: 0,
    SK6812: 1,
    SK6812_RGBW: 2,
    WS2811: 3,
    WS2813: 4,
    WS2815: 5,
});

export const LED_TYPE_LABELS = Object.freeze({
    0: 'WS2812B',
    1: 'SK6812',
    2: 'SK6812 RGBW',
    3: 'WS2811',
    4: 'WS2813',
    5: 'WS2815',
});

/** Colour orders; 0 is the WS2812B's native order. */
export const COLOR_ORDERS = Object.freeze({
    GRB: 0,
    RGB: 1,
    BRG: 2,
    RBG: 3,
    GBR: 4,
    BGR: 5,
});

export const COLOR_ORDER_LABELS = Object.freeze({
    0: 'GRB',
    1: 'RGB',
    2: 'BRG',
    3: 'RBG',
    4: 'GBR',
    5: 'BGR',
});

export const DEFAULT_PALETTES = deepFreeze([
    { id: 'pal_warm', name: 'Warm', builtin: true,
        colors: ['#FF0000', '#FF4500', '#FF8C00', '#FFA500', '#FFD700', '#FFFF00'] },
    { id: 'pal_cool', name: 'Cool', builtin: true,
        colors: ['#00FFFF', '#00CED1', '#1E90FF', '#0000FF', '#4169E1', '#9400D3'] },
    { id: 'pal_ocean', name: 'Ocean', builtin: true,
        colors: ['#001F3F', '#003366', '#0066CC', '#0099FF', '#00CCFF', '#66FFFF'] },
    { id: 'pal_forest', name: 'Forest', builtin: true,
        colors: ['#006400', '#228B22', '#32CD32', '#7CFC00', '#ADFF2F', '#9ACD32'] },
]);

export const DEFAULT_CUES = deepFreeze([
    { id: 'A', timeMs: null, enabled: false },
    { id: 'B', timeMs: null, enabled: false },
    { id: 'C', timeMs: null, enabled: false },
    { id: 'D', timeMs: null, enabled: false },
]);

const LED_TYPE_CODES = Object.freeze(Object.values(LED_TYPES));
const COLOR_ORDER_CODES = Object.freeze(Object.values(COLOR_ORDERS));
const VOLTAGES = Object.freeze([5, 12, 24]);

const isNumber = (v) => typeof v === 'number' && !Number.isNaN(v);
const isMissing = (v) => v === undefined || v === null;
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// ---------------------------------------------------------------------------
// Palettes
// ---------------------------------------------------------------------------

let paletteCounter = 0;

/** New custom palette with its own copy of `colors`. */
export function createPalette(name, colors = ['#FFFFFF', '#000000']) {
    const id = `pal_${Date.now()}_${(paletteCounter++).toString(36)}`;
    return {
        id,
        name,
        builtin: false,
        colors: Array.isArray(colors) ? [...colors] : ['#FFFFFF', '#000000'],
    };
}

// ---------------------------------------------------------------------------
// Hardware profiles
// ---------------------------------------------------------------------------

export function createDefaultProfile(id, name, ledCount, assignedIds) {
    return {
        id,
        name,
        assignedIds,
        ledCount,
        ledType: LED_TYPES.WS2812B,
        colorOrder: COLOR_ORDERS.RGB,
        brightnessCap: 255,
        voltage: 5,
        physicalLength: null,
        pixelsPerMeter: 60,
        notes: '',
    };
}

/**
 * Profile with exactly the eleven known keys; absent or null fields get their
 * defaults (0 and empty text are kept), unknown keys are dropped.
 */
export function migrateProfile(profile) {
    const p = profile && typeof profile === 'object' ? profile : {};
    const pick = (key, fallback) => (isMissing(p[key]) ? fallback : p[key]);
    return {
        id: p.id,
        name: p.name,
        assignedIds: p.assignedIds,
        ledCount: p.ledCount,
        ledType: pick('ledType', LED_TYPES.WS2812B),
        colorOrder: pick('colorOrder', COLOR_ORDERS.RGB),
        brightnessCap: pick('brightnessCap', 255),
        voltage: pick('voltage', 5),
        physicalLength: pick('physicalLength', null),
        pixelsPerMeter: pick('pixelsPerMeter', 60),
        notes: pick('notes', ''),
    };
}

/** Settings with every profile migrated; the same object when there is no profile list. */
export function migrateProjectProfiles(settings) {
    if (!settings || !Array.isArray(settings.profiles)) return settings;
    return { ...settings, profiles: settings.profiles.map(migrateProfile) };
}

export function validateProfile(profile) {
    const p = profile && typeof profile === 'object' ? profile : {};
    const errors = [];
    const inRange = (v, lo, hi) => isNumber(v) && v >= lo && v <= hi;

    if (typeof p.id !== 'string' || p.id === '') errors.push('Profile must have a valid ID');
    if (typeof p.name !== 'string' || p.name === '') errors.push('Profile must have a name');
    if (!inRange(p.ledCount, 1, 1000)) errors.push('LED count must be between 1 and 1000');
    if (p.ledType !== undefined && !LED_TYPE_CODES.includes(p.ledType)) {
        errors.push(`LED type must be one of: ${LED_TYPE_CODES.join(', ')}`);
    }
    if (p.colorOrder !== undefined && !COLOR_ORDER_CODES.includes(p.colorOrder)) {
        errors.push(`Color order must be one of: ${COLOR_ORDER_CODES.join(', ')}`);
    }
    if (p.brightnessCap !== undefined && !inRange(p.brightnessCap, 0, 255)) {
        errors.push('Brightness cap must be between 0 and 255');
    }
    if (p.voltage !== undefined && !VOLTAGES.includes(p.voltage)) {
        errors.push('Voltage must be 5, 12, or 24');
    }
    if (!isMissing(p.pixelsPerMeter) && !inRange(p.pixelsPerMeter, 1, 300)) {
        errors.push('Pixels per meter must be between 1 and 300');
    }
    if (!isMissing(p.physicalLength) && !(isNumber(p.physicalLength) && p.physicalLength >= 1)) {
        errors.push('Physical length must be a positive number');
    }
    return { valid: errors.length === 0, errors };
}

export function validateAllProfiles(settings) {
    const profileErrors = {};
    const profiles = settings && Array.isArray(settings.profiles) ? settings.profiles : [];
    for (const profile of profiles) {
        const result = validateProfile(profile);
        if (!result.valid) {
            const id = profile && typeof profile.id === 'string' && profile.id !== '' ? profile.id : 'unknown';
            profileErrors[id] = result.errors;
        }
    }
    return { valid: Object.keys(profileErrors).length === 0, profileErrors };
}

/** Repairs one profile field as typed in the profile dialog. */
export function clampProfileValue(field, value) {
    switch (field) {
        case 'ledCount': {
            let n = Math.round(value);
            if (!n || Number.isNaN(n)) n = 164;
            return clamp(n, 1, 1000);
        }
        case 'ledType':
            return LED_TYPE_CODES.includes(value) ? value : LED_TYPES.WS2812B;
        case 'colorOrder':
            return COLOR_ORDER_CODES.includes(value) ? value : COLOR_ORDERS.GRB;
        case 'brightnessCap':
            if (!isNumber(value)) return 255;
            return clamp(Math.round(value), 0, 255);
        case 'voltage':
            return VOLTAGES.includes(value) ? value : 5;
        case 'physicalLength': {
            if (!value) return null;
            const n = Math.round(value);
            // Text that does not read as a number is no length at all.
            if (Number.isNaN(n)) return null;
            return Math.max(1, n);
        }
        case 'pixelsPerMeter': {
            let n = Math.round(value);
            if (!n || Number.isNaN(n)) n = 60;
            return clamp(n, 1, 300);
        }
        default:
            return value;
    }
}

// ---------------------------------------------------------------------------
// Cues and the initial state tree
// ---------------------------------------------------------------------------

export function createDefaultCues() {
    return DEFAULT_CUES.map((cue) => ({ ...cue }));
}

export function createInitialState() {
    return {
        project: {
            version: '1.0.0',
            name: 'My Show',
            duration: DEFAULT_SHOW_MS,
            settings: {
                profiles: [createDefaultProfile('p_default', 'Standard Prop', 164, '1-224')],
                patch: {},
                fieldLayout: {},
                palettes: DEFAULT_PALETTES.map((p) => ({ ...p, colors: [...p.colors] })),
            },
            propGroups: [
                { id: 'g_all', name: 'All Props', ids: '1-18' },
                { id: 'g_1', name: 'Prop 1', ids: '1' },
                { id: 'g_odd', name: 'Odd Props', ids: '1,3,5,7,9,11,13,15,17' },
            ],
            tracks: [
                { id: 't1', type: 'audio', label: 'Audio Track', clips: [], groupId: null },
                { id: 't2', type: 'led', label: 'Main Track', clips: [], groupId: 'g_all' },
            ],
            cues: createDefaultCues(),
        },
        assets: {},
        audioLibrary: {},
        activeAudioSources: [],
        selection: [],
        filePath: null,
        isDirty: false,
        autoSaveEnabled: true,
        playback: { isPlaying: false, currentTime: 0, startTime: 0 },
        ui: { zoom: 50, snapEnabled: true, gridSize: 1000, previewMode: 'track', selectedCue: null },
        audio: { ctx: null, masterGain: null, masterVolume: 1.0 },
        clipboard: null,
    };
}

/** Prop ID → profile id; later profiles overwrite earlier ones. */
export function computePatch(profiles) {
    const patch = {};
    if (!Array.isArray(profiles)) return patch;
    for (const profile of profiles) {
        if (!profile || !profile.assignedIds) continue;
        for (const propId of parseIdString(profile.assignedIds)) patch[String(propId)] = profile.id;
    }
    return patch;
}

// ---------------------------------------------------------------------------
// State store
// ---------------------------------------------------------------------------

export const MAX_HISTORY = 50;

// Objects that are shared between trees by reference: never copied, never
// frozen. Audio classes exist only in a page, so each is tested by feature;
// audio nodes and contexts are also recognised by shape so that stand-ins work.
function looksLikeAudioObject(value) {
    // Decoded audio buffer.
    if (typeof value.getChannelData === 'function' && typeof value.numberOfChannels === 'number') return true;
    // Audio context.
    if (typeof value.createGain === 'function' && typeof value.decodeAudioData === 'function') return true;
    // Audio node (gain node, buffer source, ...).
    return typeof value.connect === 'function' && typeof value.disconnect === 'function';
}

function isSharedObject(value) {
    const proto = Object.getPrototypeOf(value);
    // Plain records are the bulk of a tree; no built-in audio or binary
    // object is one, so only the shape test applies.
    if (proto === Object.prototype || proto === null) return looksLikeAudioObject(value);
    if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) return true;
    if (typeof SharedArrayBuffer !== 'undefined' && value instanceof SharedArrayBuffer) return true;
    if (typeof AudioBuffer !== 'undefined' && value instanceof AudioBuffer) return true;
    if (typeof BaseAudioContext !== 'undefined' && value instanceof BaseAudioContext) return true;
    if (typeof AudioContext !== 'undefined' && value instanceof AudioContext) return true;
    if (typeof AudioNode !== 'undefined' && value instanceof AudioNode) return true;
    return looksLikeAudioObject(value);
}

function copyTree(value) {
    if (value === null || typeof value !== 'object') return value;
    if (Array.isArray(value)) {
        const n = value.length;
        const out = new Array(n);
        for (let i = 0; i < n; i++) out[i] = copyTree(value[i]);
        return out;
    }
    if (value instanceof Date) return new Date(value.getTime());
    if (isSharedObject(value)) return value;
    const out = {};
    for (const key in value) {
        if (Object.prototype.hasOwnProperty.call(value, key)) out[key] = copyTree(value[key]);
    }
    return out;
}

const shallowCopy = (value) => {
    if (Array.isArray(value)) return value.slice();
    const out = {};
    for (const key in value) {
        if (Object.prototype.hasOwnProperty.call(value, key)) out[key] = value[key];
    }
    return out;
};

// Copy for an update that declares the paths it changes: the records and lists
// along each path are copied one level deep, the value at the end of each path
// in full, and everything else is the old tree's own frozen members. A write
// outside the declared paths hits a frozen member and throws (modules run in
// strict mode), so the update fails whole instead of changing a shared
// member. A path that runs into a missing member stops there; the updater
// may create it in the copied record before it. With `shallow` the value at
// the end of a path is copied one level deep too: its members keep their
// identity (an edit of one clip among thousands leaves the others the same
// objects, which is what lets the recovery journal find the change at once),
// so the updater replaces a member it changes instead of writing into it.
function copyAlong(root, pathList, shallow = false) {
    const copies = new Set();
    const own = (value) => {
        const out = shallowCopy(value);
        copies.add(out);
        return out;
    };
    const draft = own(root);
    for (const parts of pathList) {
        let cur = draft;
        for (let i = 0; i < parts.length; i++) {
            const key = parts[i];
            if (!Object.prototype.hasOwnProperty.call(cur, key)) break;
            const child = cur[key];
            if (child === null || typeof child !== 'object' || isSharedObject(child)) break;
            if (i === parts.length - 1) {
                if (!copies.has(child)) cur[key] = shallow ? own(child) : copyTree(child);
            } else if (!copies.has(child)) {
                cur[key] = own(child);
            }
            cur = cur[key];
        }
    }
    return draft;
}

function freezeTree(value) {
    if (value === null || typeof value !== 'object' || Object.isFrozen(value)) return;
    if (isSharedObject(value)) return;
    Object.freeze(value);
    if (Array.isArray(value)) {
        for (let i = 0; i < value.length; i++) freezeTree(value[i]);
    } else if (!(value instanceof Date)) {
        for (const key in value) {
            if (Object.prototype.hasOwnProperty.call(value, key)) freezeTree(value[key]);
        }
    }
}

function splitPath(path) {
    if (path === undefined || path === null || path === '') return [];
    return String(path).split('.');
}

function readPath(tree, parts) {
    let cur = tree;
    for (const part of parts) {
        if (cur === null || cur === undefined) return undefined;
        if (!Object.prototype.hasOwnProperty.call(Object(cur), part)) return undefined;
        cur = cur[part];
    }
    return cur;
}

const isRecord = (v) => v !== null && typeof v === 'object';

export class StateManager {
    static MAX_HISTORY = MAX_HISTORY;

    #state;
    #listeners = new Set();
    #pathListeners = new Map();
    #undoStack = [];
    #redoStack = [];

    constructor(initialState = {}) {
        freezeTree(initialState);
        this.#state = initialState;
    }

    get state() {
        return this.#state;
    }

    get(path) {
        return readPath(this.#state, splitPath(path));
    }

    /**
     * Replaces the tree by a changed copy. Options: `skipHistory`, `skipNotify`,
     * and `paths`, a list of the paths the updater changes: then only the
     * records along them are copied and the rest of the tree is shared with
     * the old one (records elsewhere keep their identity, so their path
     * listeners hear nothing). Large documents use it for small edits.
     * `pathsOnly` tells only the path listeners, not the global ones: for
     * changes made many times a second (the playhead while the show plays)
     * that only their own views care about. `shallow` (with `paths`): the
     * values at the ends of the paths are copied one level deep, not in full;
     * the updater puts new members in place of the ones it changes (a write
     * into a shared member throws).
     */
    update(updater, options = {}) {
        if (typeof updater !== 'function') throw new TypeError('update() needs an updater function');
        const { skipHistory = false, skipNotify = false, paths = null, pathsOnly = false, shallow = false } = options || {};
        if (paths !== null && (!Array.isArray(paths) || paths.some((p) => splitPath(p).length === 0))) {
            throw new TypeError('update() paths must be a list of non-empty paths');
        }
        const oldState = this.#state;

        let dropped;
        if (!skipHistory) {
            this.#undoStack.push(oldState);
            if (this.#undoStack.length > MAX_HISTORY) dropped = this.#undoStack.shift();
        }

        let draft;
        try {
            draft = paths ? copyAlong(oldState, paths.map(splitPath), shallow) : copyTree(oldState);
            updater(draft);
        } catch (err) {
            // A failed change leaves no trace: take the snapshot back off the
            // stack (restoring the oldest one if it had to make room).
            if (!skipHistory) {
                this.#undoStack.pop();
                if (dropped !== undefined) this.#undoStack.unshift(dropped);
            }
            throw err;
        }

        freezeTree(draft);
        this.#state = draft;
        if (!skipHistory) this.#redoStack.length = 0;
        if (!skipNotify) this.#notify(oldState, draft, pathsOnly);
        return draft;
    }

    set(path, value, options = {}) {
        const parts = splitPath(path);
        if (parts.length === 0) throw new Error('set() needs a non-empty path; use replaceState() for the whole tree');
        for (const part of parts) {
            if (part === '__proto__') throw new Error(`Invalid path '${path}'`);
        }
        return this.update((draft) => {
            let cur = draft;
            for (let i = 0; i < parts.length - 1; i++) {
                const part = parts[i];
                const exists = Object.prototype.hasOwnProperty.call(cur, part) && cur[part] !== undefined;
                if (!exists) {
                    cur[part] = {};
                } else if (!isRecord(cur[part])) {
                    throw new Error(`Cannot set '${path}': '${parts.slice(0, i + 1).join('.')}' is not an object`);
                }
                cur = cur[part];
            }
            cur[parts[parts.length - 1]] = value;
        }, options);
    }

    subscribe(callback) {
        this.#listeners.add(callback);
        return () => {
            this.#listeners.delete(callback);
        };
    }

    subscribeTo(path, callback) {
        const key = path === undefined || path === null ? '' : String(path);
        let set = this.#pathListeners.get(key);
        if (!set) {
            set = new Set();
            this.#pathListeners.set(key, set);
        }
        set.add(callback);
        return () => {
            const current = this.#pathListeners.get(key);
            if (!current) return;
            current.delete(callback);
            if (current.size === 0) this.#pathListeners.delete(key);
        };
    }

    undo() {
        if (this.#undoStack.length === 0) return false;
        const oldState = this.#state;
        const snapshot = this.#undoStack.pop();
        this.#redoStack.push(oldState);
        this.#state = snapshot;
        this.#notify(oldState, snapshot);
        return true;
    }

    redo() {
        if (this.#redoStack.length === 0) return false;
        const oldState = this.#state;
        const next = this.#redoStack.pop();
        this.#undoStack.push(oldState);
        this.#state = next;
        this.#notify(oldState, next);
        return true;
    }

    getHistoryInfo() {
        const undoCount = this.#undoStack.length;
        const redoCount = this.#redoStack.length;
        return { undoCount, redoCount, canUndo: undoCount > 0, canRedo: redoCount > 0 };
    }

    clearHistory() {
        this.#undoStack.length = 0;
        this.#redoStack.length = 0;
    }

    replaceState(newState, clearHistory = true) {
        const oldState = this.#state;
        freezeTree(newState);
        this.#state = newState;
        if (clearHistory) this.clearHistory();
        this.#notify(oldState, newState);
    }

    // Global listeners first, then each path in the order it was first
    // subscribed. Listeners are taken as they stand when notification starts;
    // one removed meanwhile is not called.
    #notify(oldState, newState, pathsOnly = false) {
        for (const listener of pathsOnly ? [] : [...this.#listeners]) {
            if (!this.#listeners.has(listener)) continue;
            try {
                listener(newState, oldState);
            } catch (err) {
                console.error('Error in state listener:', err);
            }
        }
        for (const [path, set] of [...this.#pathListeners]) {
            const parts = splitPath(path);
            const oldValue = readPath(oldState, parts);
            const newValue = readPath(newState, parts);
            if (Object.is(oldValue, newValue) || (oldValue === newValue)) continue;
            for (const listener of [...set]) {
                if (!set.has(listener)) continue;
                try {
                    listener(newValue, oldValue);
                } catch (err) {
                    console.error(`Error in listener for path '${path}':`, err);
                }
            }
        }
    }
}

export default StateManager;
