// The right-hand sidebar shows either the inspector or the application menu.
// This controller switches between them: the menu's navigation stack, the
// inspector's snapshot (scroll offset and collapsed sections) taken on the
// way into the menu and given back on the way out, the sidebar's chrome, and
// the ways out of the menu (close and back buttons, the menu button, a click
// outside the sidebar, Escape). It sends the mode and menu navigation page
// events (core/events.js); the menu renderer draws on them.

import { APP_EVENTS, sendAppEvent } from '../core/events.js';

export const SIDEBAR_MODES = Object.freeze({ inspector: 'inspector', menu: 'menu' });
const ROOT = 'root';

export class SidebarModeManager {
    constructor({ doc = document, win = doc.defaultView } = {}) {
        this.doc = doc;
        this.win = win;
        this._mode = SIDEBAR_MODES.inspector;
        this.stack = [ROOT];
        this.snapshot = null;
        this.parts = {};
        this.unlisten = [];
    }

    /**
     * @param {object} parts inspectorRenderer (captureSnapshot/restoreSnapshot), pane, title,
     *   icon, backButton, closeButton, menuButton (elements; each optional)
     */
    init(parts = {}) {
        this.parts = parts;
        const { backButton, closeButton, menuButton, pane } = parts;
        backButton?.addEventListener('click', () => this.goBack());
        closeButton?.addEventListener('click', () => this.exitMenu());
        menuButton?.addEventListener('click', (e) => {
            e.stopPropagation();
            this.toggle();
        });
        const onDocClick = (e) => {
            if (this._mode !== SIDEBAR_MODES.menu) return;
            const target = e.target;
            if (pane && pane.contains(target)) return;
            if (menuButton && menuButton.contains(target)) return;
            this.exitMenu();
        };
        const onKey = (e) => {
            if (this._mode === SIDEBAR_MODES.menu && e.key === 'Escape') this.exitMenu();
        };
        this.doc.addEventListener('click', onDocClick, true);
        this.doc.addEventListener('keydown', onKey);
        this.unlisten.push(
            () => this.doc.removeEventListener('click', onDocClick, true),
            () => this.doc.removeEventListener('keydown', onKey),
        );
        this.#drawChrome();
        return this;
    }

    get mode() {
        return this._mode;
    }

    get currentMenuPage() {
        return this.stack.length > 0 ? this.stack[this.stack.length - 1] : ROOT;
    }

    isAtMenuRoot() {
        return this.stack.length <= 1;
    }

    enterMenu() {
        if (this._mode === SIDEBAR_MODES.menu) return;
        this.snapshot = this.parts.inspectorRenderer?.captureSnapshot?.() ?? null;
        this._mode = SIDEBAR_MODES.menu;
        this.stack = [ROOT];
        this.#drawChrome();
        sendAppEvent(this.win, APP_EVENTS.SIDEBAR_MODE_CHANGED, { mode: this._mode });
    }

    exitMenu({ instant = false } = {}) {
        if (this._mode === SIDEBAR_MODES.inspector) return;
        const pane = this.parts.pane;
        if (instant && pane) {
            pane.classList.add('no-slide');
            const frame = this.win?.requestAnimationFrame?.bind(this.win) ?? ((fn) => setTimeout(fn, 0));
            frame(() => frame(() => pane.classList.remove('no-slide')));
        }
        this._mode = SIDEBAR_MODES.inspector;
        this.stack = [ROOT];
        this.#drawChrome();
        sendAppEvent(this.win, APP_EVENTS.SIDEBAR_MODE_CHANGED, { mode: this._mode });
        const snapshot = this.snapshot;
        this.snapshot = null;
        const restore = () => this.parts.inspectorRenderer?.restoreSnapshot?.(snapshot);
        if (!snapshot) return;
        if (instant || !this.win?.requestAnimationFrame) restore();
        else this.win.requestAnimationFrame(restore);
    }

    toggle() {
        if (this._mode === SIDEBAR_MODES.menu) this.exitMenu();
        else this.enterMenu();
    }

    navigateTo(pageId) {
        if (this._mode !== SIDEBAR_MODES.menu) return;
        this.stack.push(pageId);
        this.#drawChrome();
        this.#sendNav();
    }

    goBack() {
        if (this._mode !== SIDEBAR_MODES.menu) return;
        if (this.stack.length > 1) {
            this.stack.pop();
            this.#drawChrome();
            this.#sendNav();
        } else {
            this.exitMenu();
        }
    }

    destroy() {
        for (const stop of this.unlisten.splice(0)) stop();
    }

    #sendNav() {
        sendAppEvent(this.win, APP_EVENTS.SIDEBAR_MENU_NAV_CHANGED, { pageId: this.currentMenuPage, stack: [...this.stack] });
    }

    #drawChrome() {
        const { pane, title, icon, backButton, closeButton, menuButton } = this.parts;
        const menu = this._mode === SIDEBAR_MODES.menu;
        pane?.setAttribute('data-sidebar-mode', this._mode);
        if (menuButton) {
            menuButton.setAttribute('aria-expanded', menu ? 'true' : 'false');
            menuButton.classList.toggle('btn--active', menu);
        }
        if (title) title.textContent = menu ? 'Menu' : 'Inspector';
        if (icon) icon.className = `fas ${menu ? 'fa-bars' : 'fa-sliders'}`;
        if (backButton) backButton.hidden = !menu || this.isAtMenuRoot();
        if (closeButton) closeButton.hidden = !menu;
        const inspector = this.doc.getElementById('inspector-content');
        const menuContent = this.doc.getElementById('menu-content');
        inspector?.setAttribute('aria-hidden', menu ? 'true' : 'false');
        menuContent?.setAttribute('aria-hidden', menu ? 'false' : 'true');
    }
}

export default SidebarModeManager;
