// The colour theme of the page: which of the thirteen themes (core/themes.js)
// the root element's `data-theme` names, the light/dark toggle with the last
// theme of each kind, and the remembered choice in local storage. Storage
// that cannot be read or written is ignored: the default applies and changes
// last until the page closes. The theme is first put on the root by
// src/themeBoot.js before the page paints; `init` confirms it.

import {
    DEFAULT_LIGHT_THEME, DEFAULT_THEME, THEMES, isLightThemeId, isThemeId,
} from '../core/themes.js';

export const THEME_STORAGE_KEYS = Object.freeze({
    theme: 'glowbard:theme',
    lastDark: 'glowbard:last-dark-theme',
    lastLight: 'glowbard:last-light-theme',
});

export const THEME_TOGGLE_TEXTS = Object.freeze({
    toDark: 'Switch to dark theme (Alt+T)',
    toLight: 'Switch to light theme (Alt+T)',
});

function safeStorage(doc) {
    try {
        return doc?.defaultView?.localStorage ?? null;
    } catch {
        return null;
    }
}

export class ThemeManager {
    /**
     * @param {{doc?: Document, storage?: Storage|null, onThemeChange?: function(string): void}} deps
     */
    constructor({ doc = document, storage = safeStorage(doc), onThemeChange = () => {} } = {}) {
        this.doc = doc;
        this.storage = storage;
        this.onThemeChange = onThemeChange;
        this.toggleButton = null;
    }

    #read(key) {
        try {
            return this.storage ? this.storage.getItem(key) : null;
        } catch {
            return null;
        }
    }

    #write(key, value) {
        try {
            this.storage?.setItem(key, value);
        } catch {
            // Full or forbidden storage: the choice lasts for this session only.
        }
    }

    /** Wires the toggle button and applies the saved theme. */
    init({ toggleButton = null, onThemeChange = null } = {}) {
        if (onThemeChange) this.onThemeChange = onThemeChange;
        this.toggleButton = toggleButton;
        toggleButton?.addEventListener('click', (e) => {
            e.stopPropagation();
            this.toggleLightDark();
        });
        const saved = this.#read(THEME_STORAGE_KEYS.theme);
        this.#apply(isThemeId(saved) ? saved : DEFAULT_THEME);
        return this;
    }

    getCurrentTheme() {
        const id = this.doc.documentElement.getAttribute('data-theme');
        return isThemeId(id) ? id : DEFAULT_THEME;
    }

    isLightTheme() {
        return isLightThemeId(this.getCurrentTheme());
    }

    /** [{name, label, isLight}] in menu order. */
    getAvailableThemes() {
        return THEMES.map((t) => ({ name: t.id, label: t.label, isLight: t.light }));
    }

    /** Applies, remembers and announces a theme; unknown ids become "standard". */
    setTheme(id) {
        const theme = isThemeId(id) ? id : DEFAULT_THEME;
        this.#apply(theme);
        this.#write(THEME_STORAGE_KEYS.theme, theme);
        this.#write(isLightThemeId(theme) ? THEME_STORAGE_KEYS.lastLight : THEME_STORAGE_KEYS.lastDark, theme);
        this.onThemeChange(theme);
        return theme;
    }

    /** To the last dark theme under a light one; to the last light theme under a dark one. */
    toggleLightDark() {
        if (this.isLightTheme()) {
            const dark = this.#read(THEME_STORAGE_KEYS.lastDark);
            return this.setTheme(isThemeId(dark) && !isLightThemeId(dark) ? dark : DEFAULT_THEME);
        }
        this.#write(THEME_STORAGE_KEYS.lastDark, this.getCurrentTheme());
        const light = this.#read(THEME_STORAGE_KEYS.lastLight);
        return this.setTheme(isLightThemeId(light) ? light : DEFAULT_LIGHT_THEME);
    }

    #apply(theme) {
        this.doc.documentElement.setAttribute('data-theme', theme);
        this.#updateToggle();
    }

    #updateToggle() {
        const button = this.toggleButton;
        if (!button) return;
        const light = this.isLightTheme();
        button.setAttribute('aria-pressed', light ? 'true' : 'false');
        button.title = light ? THEME_TOGGLE_TEXTS.toDark : THEME_TOGGLE_TEXTS.toLight;
        const icon = button.querySelector('i');
        if (icon) icon.className = `fas ${light ? 'fa-moon' : 'fa-circle-half-stroke'}`;
    }
}

export default ThemeManager;
