// The sidebar's application menu: the page table (one page, "root") and its
// drawing. Items are commands of the action registry (core/actions.js) by id:
// label, icon and shortcut hint are the command's own, so the menu, the
// toolbar and the keys cannot disagree. A command item leaves the menu at
// once and runs the command; the theme group expands in place and its items
// switch the theme without leaving the menu. A command that has not joined
// the registry (its piece is missing) is left out of the menu.

import { APP_EVENTS, listenAppEvent } from '../core/events.js';

const DIVIDER = Object.freeze({ kind: 'divider' });
/** The theme group: its header is the "theme" command, its options the theme manager's themes. */
const THEMES = Object.freeze({ kind: 'themes', action: 'theme' });

/** Menu pages by id: {title, items}; an item is a command id, a divider or the theme group. */
export const MENU_PAGES = Object.freeze({
    root: Object.freeze({
        title: 'MENU',
        items: Object.freeze([
            'new', 'open', DIVIDER,
            'save', 'save-as', 'recover', DIVIDER,
            'generate-show', 'export', 'export-video', 'upload', 'inspect', DIVIDER,
            THEMES, DIVIDER,
            'settings', 'about', 'manual',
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
        this.parts = {};
        this.unlisten = [];
    }

    /**
     * @param {object} parts  sidebarManager, content, title, backButton, themeManager, and
     *        actions: the action registry ({get(id), run(id, ...args)}), read when a page is drawn
     */
    init(parts = {}) {
        this.parts = parts;
        this.unlisten.push(
            listenAppEvent(this.win, APP_EVENTS.SIDEBAR_MODE_CHANGED, (e) => {
                if (e.detail?.mode === 'menu') this.render();
            }),
            listenAppEvent(this.win, APP_EVENTS.SIDEBAR_MENU_NAV_CHANGED, (e) => this.render(e.detail?.pageId)),
        );
        return this;
    }

    #action(id) {
        return this.parts.actions?.get(id) ?? null;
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
        content.replaceChildren(...page.items.map((item) => this.#item(item)).filter(Boolean));
    }

    #item(item) {
        const doc = this.doc;
        if (item === DIVIDER) {
            const hr = el(doc, 'div', 'menu-divider');
            hr.setAttribute('role', 'separator');
            return hr;
        }
        const action = this.#action(item === THEMES ? item.action : item);
        if (!action) return null;
        if (item === THEMES) return this.#themeGroup(action);
        const button = el(doc, 'button', 'menu-item');
        button.type = 'button';
        button.setAttribute('role', 'menuitem');
        button.dataset.action = action.id;
        button.append(icon(doc, action.icon), el(doc, 'span', 'menu-label', action.label));
        if (action.shortcut) button.append(el(doc, 'span', 'menu-shortcut', action.shortcut));
        button.addEventListener('click', () => {
            this.parts.sidebarManager?.exitMenu({ instant: true });
            this.parts.actions.run(action.id);
        });
        return button;
    }

    #themeGroup(action) {
        const doc = this.doc;
        const group = el(doc, 'div', 'menu-group');
        const header = el(doc, 'button', 'menu-item menu-group-header');
        header.type = 'button';
        header.setAttribute('aria-expanded', 'false');
        const chevron = icon(doc, 'fa-chevron-down menu-chevron');
        header.append(icon(doc, action.icon), el(doc, 'span', 'menu-label', action.label), chevron);
        const body = el(doc, 'div', 'menu-group-body');
        body.setAttribute('role', 'group');
        body.setAttribute('aria-label', action.label);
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
                this.parts.actions.run(action.id, t.name);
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
