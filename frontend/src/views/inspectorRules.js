// Rules of the inspector panel that need no page: which view the selection
// calls for, which control each clip parameter gets, labels from parameter
// keys, the collapsible sections and their stored state, texts of the profile
// cards and cue rows, and the reading of what the user types into the panel's
// fields. The view (InspectorRenderer) builds the elements from these answers.

import { LED_TYPE_LABELS, DEFAULT_PALETTES, clampProfileValue } from '../core/StateManager.js';
import { DEFAULT_SHOW_MS, formatTime, parseTime } from '../core/time.js';
import { validateTime, validateDuration } from '../core/validators.js';
import { CUE_IDS, CUE_COLORS, cueColor, cueHasTime } from '../controllers/CueController.js';
import { findClip } from '../core/clips.js';

// ---------------------------------------------------------------------------
// Choice of view
// ---------------------------------------------------------------------------

export const INSPECTOR_VIEWS = Object.freeze({
    NONE: 'none',
    CUE: 'cue',
    MULTIPLE: 'multiple',
    PROJECT: 'project',
    CLIP: 'clip',
});

/** The cue with `id` in the document, or null. */
export function findCue(project, id) {
    const cues = project && Array.isArray(project.cues) ? project.cues : [];
    return cues.find((c) => c && c.id === id) || null;
}

/**
 * What the panel shows for the state tree and the clip id it was asked for:
 * {view} with `cueId` for the cue view and `clipId` for the clip view. A
 * selected cue wins over any clip selection; a cue or clip that the document
 * lacks gives the empty panel.
 */
export function chooseInspectorView(state, clipId = null) {
    const project = state && state.project;
    if (!project) return { view: INSPECTOR_VIEWS.NONE };
    const cueId = state.ui ? state.ui.selectedCue : null;
    if (cueId) {
        return findCue(project, cueId) ? { view: INSPECTOR_VIEWS.CUE, cueId } : { view: INSPECTOR_VIEWS.NONE };
    }
    const selection = Array.isArray(state.selection) ? state.selection : [];
    if (selection.length > 1) return { view: INSPECTOR_VIEWS.MULTIPLE, count: selection.length };
    const id = clipId ?? selection[0] ?? null;
    if (id === null) return { view: INSPECTOR_VIEWS.PROJECT };
    return findClip(project.tracks, id) ? { view: INSPECTOR_VIEWS.CLIP, clipId: id } : { view: INSPECTOR_VIEWS.NONE };
}

// ---------------------------------------------------------------------------
// Clip parameters
// ---------------------------------------------------------------------------

const pct = (v) => `${Math.round(v * 100)}%`;

/** Parameters drawn as sliders: bounds, step and the text shown beside the name. */
export const SLIDER_PARAMS = Object.freeze({
    rate: Object.freeze({ min: 1, max: 30, step: 1, format: (v) => `${Math.round(v)} /s` }),
    speed: Object.freeze({ min: 0.1, max: 5, step: 0.1, format: (v) => `${v.toFixed(1)}×` }),
    frequency: Object.freeze({ min: 0.1, max: 5, step: 0.1, format: (v) => v.toFixed(1) }),
    width: Object.freeze({ min: 0.01, max: 0.5, step: 0.01, format: pct }),
    tailLen: Object.freeze({ min: 0.05, max: 1, step: 0.05, format: pct }),
    density: Object.freeze({ min: 0, max: 1, step: 0.01, format: pct }),
    amount: Object.freeze({ min: 0, max: 1, step: 0.01, format: pct }),
});

export const PALETTE_MEMORY_SUFFIX = 'PaletteIdx';

/** Key under which a colour parameter's chosen palette is remembered. */
export const paletteMemoryKey = (key) => `${key}${PALETTE_MEMORY_SUFFIX}`;

const NO_CONTROL_KEYS = new Set(['audioSrcPath', 'name', 'volume']);

/** Keys that are clip data rather than effect parameters: no control of their own. */
export function isHiddenParam(key) {
    return NO_CONTROL_KEYS.has(key) || String(key).endsWith(PALETTE_MEMORY_SUFFIX);
}

/**
 * The control for one parameter: {kind: 'slider', ...bounds} | {kind: 'color'}
 * | {kind: 'number'} | {kind: 'text'}; null for hidden keys and for values
 * that are neither numbers nor texts (they are kept as they are, untouched).
 */
export function paramControl(key, value) {
    if (isHiddenParam(key)) return null;
    if (typeof value === 'number') {
        return Object.prototype.hasOwnProperty.call(SLIDER_PARAMS, key)
            ? { kind: 'slider', ...SLIDER_PARAMS[key] }
            : { kind: 'number' };
    }
    if (typeof value === 'string') return { kind: value.startsWith('#') ? 'color' : 'text' };
    return null;
}

/** [key, control] for every parameter of `props` that gets a control, in the order of `props`. */
export function effectParamControls(props) {
    if (!props || typeof props !== 'object') return [];
    const out = [];
    for (const [key, value] of Object.entries(props)) {
        const control = paramControl(key, value);
        if (control) out.push([key, control]);
    }
    return out;
}

/** Where a slider stands and what its label says for a stored value (missing: the minimum). */
export function sliderDisplay(slider, value) {
    const raw = typeof value === 'number' && Number.isFinite(value) ? value : slider.min;
    const shown = Math.min(slider.max, Math.max(slider.min, raw));
    return { value: shown, label: slider.format(shown) };
}

/** Text typed into a number field: the number, or null when it does not read as one. */
export function readNumberInput(text) {
    const t = String(text ?? '').trim();
    if (t === '') return null;
    const n = Number(t);
    return Number.isFinite(n) ? n : null;
}

/** Text typed into a time field: milliseconds, or null when it does not read as a time. */
export function readTimeInput(text) {
    const ms = parseTime(text);
    return Number.isFinite(ms) ? ms : null;
}

/**
 * A clip's start or duration as typed: {ms} to store, or {error} with the
 * validator's message (a start below 0, a duration below 100 ms, no number).
 */
export function checkClipTiming(key, text) {
    const ms = readTimeInput(text);
    const verdict = key === 'duration' ? validateDuration(ms ?? NaN) : validateTime(ms ?? NaN);
    return verdict.valid ? { ms } : { error: verdict.error };
}

/** The palettes offered beside colour fields: the document's, or the built-ins when it has none. */
export function listPalettes(project) {
    const list = project && project.settings && project.settings.palettes;
    return Array.isArray(list) && list.length > 0 ? list : DEFAULT_PALETTES;
}

/** Position of the palette remembered for parameter `key`, or 0 when none (or a gone one) is stored. */
export function rememberedPaletteIndex(props, key, paletteCount) {
    const idx = props ? props[paletteMemoryKey(key)] : undefined;
    return Number.isInteger(idx) && idx >= 0 && idx < paletteCount ? idx : 0;
}

/** Audio clip volume slider's start: the stored volume when it is a finite number, else 1. */
export function audioVolume(props) {
    const v = props ? props.volume : undefined;
    return typeof v === 'number' && Number.isFinite(v) ? v : 1;
}

export const formatPercent = pct;

// ---------------------------------------------------------------------------
// Labels
// ---------------------------------------------------------------------------

const UPPER_WORDS = new Set(['id', 'ids', 'led', 'rgb', 'ui']);

/** "tailLen" → "Tail Len", "color2" → "Color 2", "ledCount" → "LED Count". */
export function formatPropLabel(key) {
    const trimmed = String(key ?? '').trim();
    if (trimmed === '') return '';
    const spaced = trimmed
        .replace(/[_-]+/g, ' ')
        .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
        .replace(/([A-Za-z])([0-9])/g, '$1 $2')
        .replace(/([0-9])([A-Za-z])/g, '$1 $2')
        .replace(/\s+/g, ' ')
        .trim();
    if (spaced === '') return '';
    return spaced.split(' ').map((word) => {
        if (/^[0-9]+$/.test(word)) return word;
        const lower = word.toLowerCase();
        if (UPPER_WORDS.has(lower)) return word.toUpperCase();
        return lower.charAt(0).toUpperCase() + lower.slice(1);
    }).join(' ');
}

// ---------------------------------------------------------------------------
// Collapsible sections
// ---------------------------------------------------------------------------

export const COLLAPSED_STORAGE_KEY = 'glowbard:inspector:collapsed';

/** The project view's sections in the order they are drawn. */
export const SECTIONS = Object.freeze([
    Object.freeze({ key: 'projectInfo', title: 'Project Info' }),
    Object.freeze({ key: 'hardwareProfiles', title: 'Hardware Profiles' }),
    Object.freeze({ key: 'colorPalettes', title: 'Color Palettes' }),
    Object.freeze({ key: 'propGroups', title: 'Prop Groups' }),
    Object.freeze({ key: 'cuePoints', title: 'Cue Points' }),
]);

/** Section key → collapsed; every section starts open. */
export const DEFAULT_COLLAPSED = Object.freeze(Object.fromEntries(SECTIONS.map((s) => [s.key, false])));

/** The defaults overlaid with the stored map; unreadable stored text is ignored. */
export function readCollapsed(storage) {
    const map = { ...DEFAULT_COLLAPSED };
    let stored = null;
    try {
        const text = storage ? storage.getItem(COLLAPSED_STORAGE_KEY) : null;
        stored = text ? JSON.parse(text) : null;
    } catch {
        stored = null;
    }
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
        for (const [key, value] of Object.entries(stored)) {
            if (typeof value === 'boolean') map[key] = value;
        }
    }
    return map;
}

/** Stores the whole map; a storage that refuses is ignored. */
export function writeCollapsed(storage, map) {
    try {
        storage?.setItem(COLLAPSED_STORAGE_KEY, JSON.stringify(map));
    } catch {
        // Private windows and full storage: the state is then kept for this page only.
    }
}

// ---------------------------------------------------------------------------
// Project settings
// ---------------------------------------------------------------------------

/** Duration typed into the project field: ms, or the 60 s default when it is not a time or is under one second. */
export function readProjectDuration(text) {
    const ms = parseTime(text);
    return Number.isNaN(ms) || ms < 1000 ? DEFAULT_SHOW_MS : ms;
}

/** LED type shown on a profile card; unknown codes show the default chip. */
export function ledTypeName(code) {
    return Object.prototype.hasOwnProperty.call(LED_TYPE_LABELS, code) ? LED_TYPE_LABELS[code] : LED_TYPE_LABELS[0];
}

/** Brightness cap as a percentage of 255 (0% when it is not a number). */
export function brightnessPercent(cap) {
    return typeof cap === 'number' && !Number.isNaN(cap) ? `${Math.round((cap / 255) * 100)}%` : '0%';
}

/** The pieces of a profile card's summary line. */
export function profileSummary(profile) {
    return [`LED: ${profile.ledCount}`, `Type: ${ledTypeName(profile.ledType)}`, `Max: ${brightnessPercent(profile.brightnessCap)}`];
}

/** LED count typed into the profile dialog: a whole number (164 for none or 0), clamped. */
export function readLedCountInput(text) {
    const n = Number.parseInt(String(text ?? ''), 10);
    return clampProfileValue('ledCount', Number.isNaN(n) || n === 0 ? 164 : n);
}

/** Colour text typed in the palette dialog: "#RRGGBB" in upper case, or null when it is not a colour. */
export function readHexInput(text) {
    let t = String(text ?? '').trim();
    if (!t.startsWith('#')) t = `#${t}`;
    return /^#[0-9a-fA-F]{6}$/.test(t) ? t.toUpperCase() : null;
}

/** The overlap warning's tooltip for the worded overlaps. */
export function overlapTooltip(worded) {
    return `Prop ID conflicts detected:\n${worded}\n\nExport/Upload will be blocked until resolved.`;
}

// ---------------------------------------------------------------------------
// Cues
// ---------------------------------------------------------------------------

// The cue ids, colours and time test are the cue controller's; the panel reads them from there.
export { CUE_IDS, CUE_COLORS, cueColor };

const hasTime = cueHasTime;

/** One row of the cue list per cue A-D; a cue missing from the document is unset and disabled. */
export function cueRows(project, selectedCue) {
    return CUE_IDS.map((id) => {
        const cue = findCue(project, id);
        const timed = hasTime(cue);
        const enabled = Boolean(cue && cue.enabled);
        return {
            id,
            color: cueColor(id),
            hasTime: timed,
            enabled,
            selected: selectedCue === id,
            timeText: timed ? formatTime(cue.timeMs) : '--:--.---',
            toggleTitle: !timed ? 'Set cue time first' : (enabled ? 'Disable cue' : 'Enable cue'),
        };
    });
}

/** Status badge of the cue view. */
export function cueStatus(cue) {
    if (!hasTime(cue)) return { text: 'Not Set', tone: 'unset' };
    return cue.enabled ? { text: 'Active', tone: 'active' } : { text: 'Disabled', tone: 'disabled' };
}

export { hasTime as cueHasTime };
