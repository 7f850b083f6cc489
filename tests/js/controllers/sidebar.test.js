// The sidebar's modes without a page: entering and leaving the menu, the
// navigation stack, the inspector snapshot and the events it sends.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { SidebarModeManager } from '../../../frontend/src/controllers/SidebarModeManager.js';
import { APP_EVENTS } from '../../../frontend/src/core/events.js';

function fakeSidebar() {
    const win = new EventTarget();
    win.requestAnimationFrame = (fn) => { fn(); return 1; };
    const sent = [];
    for (const name of [APP_EVENTS.SIDEBAR_MODE_CHANGED, APP_EVENTS.SIDEBAR_MENU_NAV_CHANGED]) {
        win.addEventListener(name, (e) => sent.push([name, e.detail]));
    }
    const doc = Object.assign(new EventTarget(), { defaultView: win, getElementById: () => null });
    const restored = [];
    const inspectorRenderer = {
        captureSnapshot: () => ({ scrollTop: 120, collapsedSections: { colorPalettes: true } }),
        restoreSnapshot: (s) => restored.push(s),
    };
    const attrs = {};
    const pane = { setAttribute: (k, v) => { attrs[k] = v; }, contains: () => false, classList: { add() {}, remove() {} } };
    const manager = new SidebarModeManager({ doc, win }).init({ inspectorRenderer, pane });
    return { manager, sent, restored, attrs, doc };
}

test('menu and inspector: stack, snapshot and events', () => {
    const { manager, sent, restored, attrs } = fakeSidebar();
    assert.equal(manager.mode, 'inspector');
    manager.goBack(); // ignored outside the menu
    manager.navigateTo('x');
    assert.deepEqual(sent, []);

    manager.enterMenu();
    manager.enterMenu(); // already there
    assert.equal(attrs['data-sidebar-mode'], 'menu');
    manager.navigateTo('themes');
    manager.navigateTo('more');
    assert.equal(manager.currentMenuPage, 'more');
    assert.equal(manager.isAtMenuRoot(), false);
    manager.goBack();
    manager.goBack();
    assert.equal(manager.isAtMenuRoot(), true);
    manager.goBack(); // at the root: leaves the menu
    assert.equal(manager.mode, 'inspector');
    assert.deepEqual(restored, [{ scrollTop: 120, collapsedSections: { colorPalettes: true } }]);
    assert.deepEqual(sent, [
        ['sidebar-mode-changed', { mode: 'menu' }],
        ['sidebar-menu-nav-changed', { pageId: 'themes', stack: ['root', 'themes'] }],
        ['sidebar-menu-nav-changed', { pageId: 'more', stack: ['root', 'themes', 'more'] }],
        ['sidebar-menu-nav-changed', { pageId: 'themes', stack: ['root', 'themes'] }],
        ['sidebar-menu-nav-changed', { pageId: 'root', stack: ['root'] }],
        ['sidebar-mode-changed', { mode: 'inspector' }],
    ]);
});

test('Escape and a click outside leave the menu; destroy stops listening', () => {
    const { manager, doc } = fakeSidebar();
    manager.toggle();
    doc.dispatchEvent(Object.assign(new Event('keydown'), { key: 'Escape' }));
    assert.equal(manager.mode, 'inspector');
    manager.toggle();
    doc.dispatchEvent(new Event('click'));
    assert.equal(manager.mode, 'inspector');
    manager.destroy();
    manager.toggle();
    doc.dispatchEvent(Object.assign(new Event('keydown'), { key: 'Escape' }));
    assert.equal(manager.mode, 'menu');
});
