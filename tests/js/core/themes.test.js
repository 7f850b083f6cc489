// Themes: the table, the variables every theme sets, readable text in all of
// them, and the theme manager's toggle and remembered choice over a fake
// storage.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import {
    THEMES, THEME_IDS, LIGHT_THEME_IDS, contrastRatio, themeVariables, themesCss,
} from '../../../frontend/src/core/themes.js';
import { ThemeManager, THEME_STORAGE_KEYS } from '../../../frontend/src/controllers/ThemeManager.js';

const standardCss = readFileSync(new URL('../../../frontend/src/styles/themes/standard.css', import.meta.url), 'utf8');
const STANDARD = Object.fromEntries([...standardCss.matchAll(/^\s*(--[a-z0-9-]+):\s*([^;]+);/gm)].map((m) => [m[1], m[2].trim()]));
const variablesOf = (t) => (t.base ? themeVariables(t) : STANDARD);

describe('theme table', () => {
    test('thirteen themes in menu order, four of them light, with the fixed values', () => {
        assert.deepEqual(THEME_IDS, ['standard', 'daylight', 'lilac', 'rose', 'latte', 'aurora', 'nord', 'solarized',
            'gruvbox', 'hc-dark', 'crimson', 'graphite', 'forest']);
        assert.deepEqual(LIGHT_THEME_IDS, ['daylight', 'lilac', 'rose', 'latte']);
        const fixed = {
            standard: ['#232422', '#00bcd4', '#ff5252', '#11120f'], daylight: ['#f0f9ff', '#7dd3fc', '#ef4444', '#e0f2fe'],
            nord: ['#141a26', '#88c0d0', '#bf616a', '#0f1420'], 'hc-dark': ['#000000', '#00e5ff', '#ff2d55', '#000000'],
            forest: ['#193124', '#10b981', '#f59e0b', '#0f2017'],
        };
        for (const [id, [bg, accent, playhead, canvas]] of Object.entries(fixed)) {
            const v = variablesOf(THEMES.find((t) => t.id === id));
            assert.deepEqual([v['--ui-bg'], v['--ui-accent'], v['--playhead-color'], v['--ui-canvas-bg']], [bg, accent, playhead, canvas], id);
        }
    });

    test('every theme sets the 71 colour variables of the standard set', () => {
        const names = Object.keys(STANDARD).sort();
        assert.equal(names.length, 71);
        for (const t of THEMES.filter((x) => x.base)) assert.deepEqual(Object.keys(themeVariables(t)).sort(), names, t.id);
        const css = themesCss();
        for (const t of THEMES.filter((x) => x.base)) assert.ok(css.includes(`[data-theme="${t.id}"] {`), t.id);
    });

    test('text is readable in every theme: body 4.5:1, secondary 3:1', () => {
        for (const t of THEMES) {
            const v = variablesOf(t);
            const pairs = [
                ['--ui-text', '--ui-bg', 4.5], ['--ui-text', '--ui-panel-bg', 4.5], ['--ui-text-strong', '--ui-panel-bg', 4.5],
                ['--ui-text-muted', '--ui-bg', 3], ['--ui-text-muted', '--ui-panel-bg', 3], ['--ui-text-subtle', '--ui-panel-bg', 3],
                ['--ui-statusbar-text', '--ui-statusbar-bg', 3], ['--ui-btn-primary-text', '--ui-btn-primary-bg', 4.5],
            ];
            for (const [fg, bg, min] of pairs) {
                const ratio = contrastRatio(v[fg], v[bg]);
                assert.ok(ratio >= min, `${t.id}: ${fg} on ${bg} is ${ratio.toFixed(2)}:1`);
            }
        }
    });
});

/** A root element and a storage that can be told to fail. */
function fakePage(entries = {}, { failing = false } = {}) {
    const attrs = new Map();
    const map = new Map(Object.entries(entries));
    const storage = {
        getItem: (k) => { if (failing) throw new Error('denied'); return map.has(k) ? map.get(k) : null; },
        setItem: (k, v) => { if (failing) throw new Error('denied'); map.set(k, String(v)); },
    };
    const doc = {
        documentElement: { getAttribute: (k) => attrs.get(k) ?? null, setAttribute: (k, v) => attrs.set(k, v) },
    };
    const icon = { className: '' };
    const button = {
        attrs: new Map(), title: '', listeners: [],
        setAttribute(k, v) { this.attrs.set(k, v); },
        querySelector: () => icon,
        addEventListener(type, fn) { this.listeners.push(fn); },
    };
    return { doc, storage, map, button, icon };
}

describe('theme manager', () => {
    test('Nord, then the toggle twice, is Nord again; the first toggle goes to Daylight or the last light theme', () => {
        for (const [lastLight, want] of [[null, 'daylight'], ['rose', 'rose'], ['nord', 'daylight'], ['bogus', 'daylight']]) {
            const page = fakePage(lastLight ? { [THEME_STORAGE_KEYS.lastLight]: lastLight } : {});
            const changes = [];
            const themes = new ThemeManager({ doc: page.doc, storage: page.storage }).init({ onThemeChange: (id) => changes.push(id) });
            themes.setTheme('nord');
            assert.equal(themes.toggleLightDark(), want, `last light ${lastLight}`);
            assert.equal(themes.isLightTheme(), true);
            assert.equal(themes.toggleLightDark(), 'nord');
            assert.deepEqual(changes, ['nord', want, 'nord']);
            assert.equal(page.map.get(THEME_STORAGE_KEYS.theme), 'nord');
            assert.equal(page.map.get(THEME_STORAGE_KEYS.lastLight), want);
        }
    });

    test('start-up applies the saved theme; an unknown one, or storage that fails, gives standard', () => {
        const cases = [[{ [THEME_STORAGE_KEYS.theme]: 'gruvbox' }, {}, 'gruvbox'], [{ [THEME_STORAGE_KEYS.theme]: 'neon' }, {}, 'standard'],
            [{}, {}, 'standard'], [{ [THEME_STORAGE_KEYS.theme]: 'gruvbox' }, { failing: true }, 'standard']];
        for (const [entries, options, want] of cases) {
            const page = fakePage(entries, options);
            const themes = new ThemeManager({ doc: page.doc, storage: page.storage }).init();
            assert.equal(themes.getCurrentTheme(), want);
            assert.equal(page.doc.documentElement.getAttribute('data-theme'), want);
        }
        const broken = fakePage({}, { failing: true });
        const themes = new ThemeManager({ doc: broken.doc, storage: broken.storage }).init();
        assert.equal(themes.setTheme('lilac'), 'lilac');
        assert.equal(themes.setTheme('no-such'), 'standard');
    });

    test('the toggle button follows the kind of theme and toggles without passing the click on', () => {
        const page = fakePage();
        const themes = new ThemeManager({ doc: page.doc, storage: page.storage }).init({ toggleButton: page.button });
        assert.deepEqual([page.button.attrs.get('aria-pressed'), page.button.title, page.icon.className],
            ['false', 'Switch to light theme (Alt+T)', 'fas fa-circle-half-stroke']);
        let stopped = false;
        page.button.listeners[0]({ stopPropagation: () => { stopped = true; } });
        assert.equal(stopped, true);
        assert.equal(themes.getCurrentTheme(), 'daylight');
        assert.deepEqual([page.button.attrs.get('aria-pressed'), page.button.title, page.icon.className],
            ['true', 'Switch to dark theme (Alt+T)', 'fas fa-moon']);
        assert.deepEqual(themes.getAvailableThemes().slice(0, 2), [
            { name: 'standard', label: 'Standard', isLight: false }, { name: 'daylight', label: 'Daylight', isLight: true }]);
    });
});
