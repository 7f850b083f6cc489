// The sidebar menu over a fake page: its items are the registry's commands
// (label, icon and shortcut hint drawn from them), clicks run the commands,
// the theme group switches themes in place, and a command the registry lacks
// is left out.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { MenuRenderer } from '../../../frontend/src/views/MenuRenderer.js';
import { ActionRegistry, studioActions } from '../../../frontend/src/core/actions.js';
import { APP_EVENTS, sendAppEvent } from '../../../frontend/src/core/events.js';

/** Just enough of an element for the menu: classes, text, attributes, children, clicks. */
class FakeElement {
    constructor(tag) {
        this.tagName = tag.toUpperCase();
        this.className = '';
        this.textContent = '';
        this.attributes = new Map();
        this.dataset = {};
        this.style = {};
        this.children = [];
        this.listeners = new Map();
        this.scrollHeight = 40;
        this.classList = { toggle: (name, on) => { this.className = on ? `${this.className} ${name}` : this.className; } };
    }

    setAttribute(name, value) { this.attributes.set(name, String(value)); }

    getAttribute(name) { return this.attributes.get(name) ?? null; }

    append(...nodes) { this.children.push(...nodes); }

    replaceChildren(...nodes) { this.children = nodes; }

    addEventListener(type, fn) { this.listeners.set(type, fn); }

    click() { this.listeners.get('click')?.({ stopPropagation() {} }); }

    /** The element's own text and its children's, as a reader sees it. */
    get text() { return [this.textContent, ...this.children.map((c) => c.text)].filter(Boolean).join(' '); }
}

function setup(pieces = {}) {
    const calls = [];
    const record = (name) => (...args) => { calls.push([name, ...args]); };
    const registry = new ActionRegistry().register(studioActions({
        project: Object.fromEntries(['createNew', 'open', 'save', 'saveAs', 'exportBinary', 'showSettings'].map((n) => [n, record(n)])),
        upload: { canUpload: () => true, run: record('upload') },
        dialogs: { inspect: record('inspect'), about: record('about'), manual: record('manual') },
        themes: { setTheme: record('setTheme'), toggleLightDark: record('toggleLightDark') },
        ...pieces,
    }));
    const win = new EventTarget();
    const doc = { defaultView: win, createElement: (tag) => new FakeElement(tag) };
    const content = new FakeElement('div');
    const title = new FakeElement('div');
    const sidebarManager = { exitMenu: record('exitMenu'), isAtMenuRoot: () => true, currentMenuPage: 'root' };
    const themeManager = {
        getCurrentTheme: () => 'nord',
        getAvailableThemes: () => [{ name: 'standard', label: 'Standard' }, { name: 'nord', label: 'Nord' }],
    };
    const menu = new MenuRenderer({ doc, win }).init({ sidebarManager, content, title, themeManager, actions: registry });
    // "label hint|icon|command"; the theme group by its header.
    const items = () => content.children.map((node) => {
        if (node.className === 'menu-divider') return '---';
        const button = node.className === 'menu-group' ? node.children[0] : node;
        return `${button.text}|${button.children[0].className}|${button.dataset.action ?? ''}`;
    });
    const find = (action) => content.children.find((node) => node.dataset.action === action);
    return { menu, win, content, title, items, find, calls };
}

describe('sidebar menu', () => {
    it('draws the root page from the registry when the sidebar enters the menu: labels, icons, hints in order', () => {
        const t = setup();
        assert.deepEqual(t.content.children, []);
        sendAppEvent(t.win, APP_EVENTS.SIDEBAR_MODE_CHANGED, { mode: 'menu' });
        assert.equal(t.title.textContent, 'MENU');
        assert.deepEqual(t.items(), [
            'New Project Ctrl+N|fas fa-file|new', 'Open Project Ctrl+O|fas fa-folder-open|open', '---',
            'Save Ctrl+S|fas fa-save|save', 'Save As... Ctrl+Shift+S|fas fa-file-export|save-as', '---',
            'Export Binary|fas fa-download|export', 'Upload to Device|fas fa-microchip|upload', 'Inspect Binary|fas fa-search|inspect', '---',
            'Themes|fas fa-palette|', '---',
            'Project Settings|fas fa-gear|settings', 'About|fas fa-circle-info|about', 'User Manual|fas fa-book|manual',
        ]);
    });

    it('an item leaves the menu at once and runs its command', () => {
        const t = setup();
        t.menu.render();
        for (const action of ['new', 'save-as', 'upload', 'settings', 'manual']) t.find(action).click();
        assert.deepEqual(t.calls, [
            ['exitMenu', { instant: true }], ['createNew'], ['exitMenu', { instant: true }], ['saveAs'],
            ['exitMenu', { instant: true }], ['upload'], ['exitMenu', { instant: true }], ['showSettings'],
            ['exitMenu', { instant: true }], ['manual'],
        ]);
    });

    it('offers Generate Show ahead of the export commands when the dialog is there', () => {
        const t = setup({ generate: { open: () => t.calls.push(['generate']) } });
        t.menu.render();
        assert.deepEqual(t.items().slice(6, 8), ['Generate Show…|fas fa-wand-magic-sparkles|generate-show', 'Export Binary|fas fa-download|export']);
        t.find('generate-show').click();
        assert.deepEqual(t.calls, [['exitMenu', { instant: true }], ['generate']]);
    });

    it('the theme group opens in place; a theme switches without leaving the menu and takes the check', () => {
        const t = setup();
        t.menu.render();
        const [header, body] = t.content.children[10].children;
        assert.deepEqual(body.children.map((o) => o.getAttribute('aria-checked')), ['false', 'true']);
        header.click();
        assert.equal(header.getAttribute('aria-expanded'), 'true');
        body.children[0].click();
        assert.deepEqual(t.calls, [['setTheme', 'standard']]);
        assert.deepEqual(body.children.map((o) => o.getAttribute('aria-checked')), ['true', 'false']);
    });

    it('leaves out the commands the registry does not hold', () => {
        const t = setup({ upload: null, dialogs: { about() {} } });
        t.menu.render();
        const actions = t.content.children.map((node) => node.dataset.action).filter(Boolean);
        assert.deepEqual(actions, ['new', 'open', 'save', 'save-as', 'export', 'settings', 'about']);
    });
});
