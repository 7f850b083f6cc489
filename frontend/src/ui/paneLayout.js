// The three panes (effect palette, preview, sidebar) and the preview height,
// applied as style variables on the root element from the layout record.
// While a pane is open at its default size its variable is left to the style
// sheet, which also adapts it to narrow windows; a closed pane's variable is
// 0 and a custom preview height is set on the root element.

import { PANE_NAMES, loadLayout, pageStorage, saveLayout } from './layoutRecord.js';

/** Pane sizes used when the style sheet's variables cannot be read. */
export const FALLBACK_PANE_SIZES = Object.freeze({ paletteWidth: 256, inspectorWidth: 320, previewHeight: 256 });

const PANE_IDS = Object.freeze({ palette: 'pane-palette', preview: 'pane-preview', inspector: 'pane-inspector' });
/** Toolbar buttons that open and close each pane. */
export const PANE_TOGGLE_IDS = Object.freeze({
    palette: 'btn-toggle-palette',
    preview: 'btn-toggle-preview',
    inspector: 'btn-toggle-inspector',
});

/** A length variable of the root element in pixels, or `fallback`. */
export function readPixelVariable(doc, name, fallback) {
    try {
        const text = getComputedStyle(doc.documentElement).getPropertyValue(name).trim();
        const value = parseFloat(text);
        return Number.isFinite(value) && value > 0 ? value : fallback;
    } catch {
        return fallback;
    }
}

export class PaneLayout {
    /**
     * @param {object} deps
     * @param {Document} [deps.doc]
     * @param {Storage|null} [deps.storage]  where the record is kept
     * @param {function(): void} [deps.onApplied]  called after every change of the sizes
     */
    constructor({ doc = document, storage = pageStorage(), onApplied = null } = {}) {
        this.doc = doc;
        this.storage = storage;
        this.onApplied = onApplied;
        this.defaults = {
            paletteWidth: readPixelVariable(doc, '--palette-width', FALLBACK_PANE_SIZES.paletteWidth),
            inspectorWidth: readPixelVariable(doc, '--inspector-width', FALLBACK_PANE_SIZES.inspectorWidth),
            previewHeight: readPixelVariable(doc, '--preview-height', FALLBACK_PANE_SIZES.previewHeight),
        };
        this.layout = loadLayout(storage);
    }

    isOpen(name) {
        return this.layout[`${name}Open`] === true;
    }

    /** Current preview height in pixels: the custom one or the default. */
    previewHeight() {
        if (this.layout.previewHeight !== null) return this.layout.previewHeight;
        // With no custom height the root carries none, so this reads the
        // style sheet's value for the current window size.
        return readPixelVariable(this.doc, '--preview-height', this.defaults.previewHeight);
    }

    setPreviewHeight(px) {
        this.layout.previewHeight = px;
        this.doc.documentElement.style.setProperty('--preview-height', `${px}px`);
    }

    apply() {
        const style = this.doc.documentElement.style;
        const setOrDefault = (name, open, custom) => {
            if (!open) style.setProperty(name, '0px');
            else if (custom !== null && custom !== undefined) style.setProperty(name, `${custom}px`);
            else style.removeProperty(name);
        };
        setOrDefault('--palette-width', this.isOpen('palette'), null);
        setOrDefault('--inspector-width', this.isOpen('inspector'), null);
        setOrDefault('--preview-height', this.isOpen('preview'), this.layout.previewHeight);

        for (const name of PANE_NAMES) {
            const open = this.isOpen(name);
            const button = this.doc.getElementById(PANE_TOGGLE_IDS[name]);
            if (button) button.setAttribute('aria-pressed', open ? 'true' : 'false');
            const pane = this.doc.getElementById(PANE_IDS[name]);
            if (pane) {
                pane.classList.toggle('pane-collapsed', !open);
                pane.setAttribute('aria-hidden', open ? 'false' : 'true');
                pane.inert = !open;
            }
        }
        const handle = this.doc.getElementById('preview-resize-handle');
        if (handle) handle.classList.toggle('is-disabled', !this.isOpen('preview'));
        this.notifyApplied();
    }

    notifyApplied() {
        if (typeof this.onApplied === 'function') this.onApplied();
    }

    save() {
        saveLayout(this.layout, this.storage);
    }

    /** Opens or closes the palette, preview or inspector pane; other names are ignored. */
    toggle(name) {
        if (!PANE_NAMES.includes(name)) return;
        this.layout[`${name}Open`] = !this.isOpen(name);
        this.apply();
        this.save();
    }
}

/** Reads the saved layout and applies it. The toggle buttons run through the action registry. */
export function initPaneLayout({ doc = document, storage = pageStorage(), onApplied = null } = {}) {
    const layout = new PaneLayout({ doc, storage, onApplied });
    layout.apply();
    return layout;
}
