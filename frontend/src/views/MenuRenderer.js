// The sidebar's application menu: the page table (one page, "root") and its
// drawing. Action items leave the menu at once and run their handler; the
// theme group expands in place and its items switch the theme without
// leaving the menu. Handlers come from the page's entry (the action
// registry's commands by the same names).

import { APP_EVENTS, listenAppEvent } from '../core/events.js';

const action = (label, icon, actionName, shortcut = '') => Object.freeze({ kind: 'action', label, icon, action: actionName, shortcut });
const DIVIDER = Object.freeze({ kind: 'divider' });

/** Menu pages by id: {title, items}; items are action, navigation, theme group or divider. */
export const MENU_PAGES = Object.freeze({
    root: Object.freeze({
        title: 'MENU',
        items: Object.freeze([
            action('New Project', 'fa-file', 'new', 'Ctrl+N'),
            action('Open Project', 'fa-folder-open', 'open', 'Ctrl+O'),
            DIVIDER,
            action('Save', 'fa-save', 'save', 'Ctrl+S'),
            action('Save As...', 'fa-file-export', 'save-as', 'Ctrl+Shift+S'),
            DIVIDER,
            action('Export Binary', 'fa-download', 'export'),
            action('Upload to Device', 'fa-microchip', 'upload'),
            action('Inspect Binary', 'fa-search', 'inspect'),
            DIVIDER,
            Object.freeze({ kind: 'themes', label: 'Themes', icon: 'fa-palette', action: 'theme' }),
            DIVIDER,
            action('Project Settings', 'fa-cog', 'settings'),
            action('About', 'fa-circle-info', 'about'),
            action('User Manual', 'fa-book', 'manual'),
        ]),
    }),
});

function el(doc, tag, className, text) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

function icon(doc, name) {
    const i = el(doc, 'i', `fas ${name}`);
    i.setAttribute('aria-hidden', 'true');
    return i;
}

export class MenuRenderer {
    constructor({ doc = document, win = doc.defaultView } = {}) {
        this.doc = doc;
        this.win = win;
        this.handlers = new Map();
        this.parts = {};
        this.unlisten = [];
    }

    /** @param {object} parts sidebarManager, content, title, backButton, themeManager, actions ({name: fn}) */
    init(parts = {}) {
        this.parts = parts;
        for (const [name, fn] of Object.entries(parts.actions || {})) this.registerAction(name, fn);
        this.unlisten.push(
            listenAppEvent(this.win, APP_EVENTS.SIDEBAR_MODE_CHANGED, (e) => {
                if (e.detail?.mode === 'menu') this.render();
            }),
            listenAppEvent(this.win, APP_EVENTS.SIDEBAR_MENU_NAV_CHANGED, (e) => this.render(e.detail?.pageId)),
        );
        return this;
    }

    registerAction(name, handler) {
        this.handlers.set(name, handler);
    }

    #run(name, ...args) {
        const handler = this.handlers.get(name);
        if (typeof handler === 'function') handler(...args);
    }

    render(pageId) {
        const { content, title, backButton, sidebarManager } = this.parts;
        if (!content) return;
        const id = pageId || sidebarManager?.currentMenuPage || 'root';
        const page = Object.prototype.hasOwnProperty.call(MENU_PAGES, id) ? MENU_PAGES[id] : null;
        if (!page) {
            content.replaceChildren(el(this.doc, 'div', 'menu-unknown', 'Unknown menu page'));
            return;
        }
        if (title) title.textContent = page.title;
        if (backButton) backButton.hidden = Boolean(sidebarManager?.isAtMenuRoot?.() ?? true);
        content.replaceChildren(...page.items.map((item) => this.#item(item)));
    }

    #item(item) {
        const doc = this.doc;
        if (item.kind === 'divider') {
            const hr = el(doc, 'div', 'menu-divider');
            hr.setAttribute('role', 'separator');
            return hr;
        }
        if (item.kind === 'themes') return this.#themeGroup(item);
        const button = el(doc, 'button', 'menu-item');
        button.type = 'button';
        button.setAttribute('role', 'menuitem');
        button.dataset.action = item.action || item.page || '';
        button.append(icon(doc, item.icon), el(doc, 'span', 'menu-label', item.label));
        if (item.kind === 'navigation') {
            button.append(icon(doc, 'fa-chevron-right'));
            button.addEventListener('click', () => this.parts.sidebarManager?.navigateTo(item.page));
            return button;
        }
        if (item.shortcut) button.append(el(doc, 'span', 'menu-shortcut', item.shortcut));
        button.addEventListener('click', () => {
            this.parts.sidebarManager?.exitMenu({ instant: true });
            this.#run(item.action);
        });
        return button;
    }

    #themeGroup(item) {
        const doc = this.doc;
        const group = el(doc, 'div', 'menu-group');
        const header = el(doc, 'button', 'menu-item menu-group-header');
        header.type = 'button';
        header.setAttribute('aria-expanded', 'false');
        const chevron = icon(doc, 'fa-chevron-down menu-chevron');
        header.append(icon(doc, item.icon), el(doc, 'span', 'menu-label', item.label), chevron);
        const body = el(doc, 'div', 'menu-group-body');
        body.setAttribute('role', 'group');
        body.setAttribute('aria-label', item.label);
        const themes = this.parts.themeManager;
        const current = themes?.getCurrentTheme?.();
        for (const t of themes?.getAvailableThemes?.() ?? []) {
            const option = el(doc, 'button', 'menu-item menu-theme');
            option.type = 'button';
            option.setAttribute('role', 'menuitemradio');
            option.dataset.themeId = t.name;
            option.setAttribute('aria-checked', t.name === current ? 'true' : 'false');
            option.append(icon(doc, 'fa-check menu-check'), el(doc, 'span', 'menu-label', t.label ?? t.name));
            option.addEventListener('click', (e) => {
                e.stopPropagation();
                this.#run(item.action, t.name);
                for (const other of body.children) other.setAttribute('aria-checked', other === option ? 'true' : 'false');
            });
            body.append(option);
        }
        header.addEventListener('click', () => {
            const open = header.getAttribute('aria-expanded') !== 'true';
            header.setAttribute('aria-expanded', open ? 'true' : 'false');
            group.classList.toggle('is-open', open);
            body.style.maxHeight = open ? `${body.scrollHeight}px` : '0px';
        });
        group.append(header, body);
        return group;
    }

    destroy() {
        for (const stop of this.unlisten.splice(0)) stop();
    }
}

export default MenuRenderer;
