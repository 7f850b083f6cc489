// The pane layout record: which panes are open and the preview's custom
// height, kept in local storage under "glowbard:ui" as JSON. Reading never
// fails: text that is absent, unreadable or not an object gives the defaults,
// and storage that throws (private browsing, a full quota) is ignored.

/** Local-storage key of the pane layout. */
export const LAYOUT_STORAGE_KEY = 'glowbard:ui';

export const DEFAULT_LAYOUT = Object.freeze({
    paletteOpen: true,
    previewOpen: true,
    inspectorOpen: true,
    previewHeight: null,
});

export const PREVIEW_MIN_HEIGHT = 80;
export const PREVIEW_MAX_HEIGHT = 600;

export const PANE_NAMES = Object.freeze(['palette', 'preview', 'inspector']);

/**
 * Layout from the stored text: its known keys over the defaults. Text that
 * is absent, unreadable or not a JSON object gives the defaults; a key whose
 * value has the wrong type keeps its default.
 */
export function parseLayout(text) {
    const layout = { ...DEFAULT_LAYOUT };
    if (typeof text !== 'string' || text === '') return layout;
    let record;
    try {
        record = JSON.parse(text);
    } catch {
        return layout;
    }
    if (record === null || typeof record !== 'object' || Array.isArray(record)) return layout;
    for (const key of ['paletteOpen', 'previewOpen', 'inspectorOpen']) {
        if (typeof record[key] === 'boolean') layout[key] = record[key];
    }
    const h = record.previewHeight;
    if (h === null || (typeof h === 'number' && Number.isFinite(h) && h >= 0)) layout.previewHeight = h;
    return layout;
}

/** The page's local storage, or null where it cannot be reached. */
export function pageStorage() {
    try {
        return typeof window !== 'undefined' && window.localStorage ? window.localStorage : null;
    } catch {
        return null;
    }
}

export function loadLayout(storage = pageStorage()) {
    let text = null;
    try {
        text = storage ? storage.getItem(LAYOUT_STORAGE_KEY) : null;
    } catch {
        text = null;
    }
    return parseLayout(text);
}

export function saveLayout(layout, storage = pageStorage()) {
    try {
        if (storage) storage.setItem(LAYOUT_STORAGE_KEY, JSON.stringify(layout));
    } catch {
        // Private browsing or a full quota: the layout lasts until the page closes.
    }
}

export function clampPreviewHeight(px) {
    return Math.min(PREVIEW_MAX_HEIGHT, Math.max(PREVIEW_MIN_HEIGHT, px));
}
