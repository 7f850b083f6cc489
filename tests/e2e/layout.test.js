// Window frame and pane layout in Chromium: pane toggles and the preview
// height (kept across reloads), the preview mode selector, the narrow-window
// rules, and the desktop chrome against a stand-in for the shell's bridge.

import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { startStudio, reload } from './harness.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });
afterEach(async () => { await studio.closePages(); });

const PANES = [
    // name, toggle button, pane, style variable, open size
    ['palette', '#btn-toggle-palette', '#pane-palette', '--palette-width', '256px'],
    ['preview', '#btn-toggle-preview', '#pane-preview', '--preview-height', '256px'],
    ['inspector', '#btn-toggle-inspector', '#pane-inspector', '--inspector-width', '300px'],
];

function paneState(page, button, pane, variable) {
    return page.evaluate(([b, p, v]) => {
        const el = document.querySelector(p);
        return {
            variable: getComputedStyle(document.documentElement).getPropertyValue(v).trim(),
            pressed: document.querySelector(b).getAttribute('aria-pressed'),
            collapsed: el.classList.contains('pane-collapsed'),
            hidden: el.getAttribute('aria-hidden'),
            size: Math.round(v === '--preview-height' ? el.getBoundingClientRect().height : el.getBoundingClientRect().width),
        };
    }, [button, pane, variable]);
}

const storedLayout = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('glowbard:ui')));

async function settle(page) {
    // Widths and the preview height animate over 160 ms.
    await page.waitForTimeout(250);
}

describe('pane toggles', () => {
    for (const [name, button, pane, variable, openSize] of PANES) {
        it(`${name}: open by default, closes, survives a reload, opens again`, async () => {
            const page = await studio.open();
            assert.deepEqual(await paneState(page, button, pane, variable),
                { variable: openSize, pressed: 'true', collapsed: false, hidden: 'false', size: parseInt(openSize, 10) });
            assert.equal(await storedLayout(page), null);

            await page.click(button);
            await settle(page);
            assert.deepEqual(await paneState(page, button, pane, variable),
                { variable: '0px', pressed: 'false', collapsed: true, hidden: 'true', size: 0 });
            assert.equal((await storedLayout(page))[`${name}Open`], false);

            await reload(page);
            assert.deepEqual(await paneState(page, button, pane, variable),
                { variable: '0px', pressed: 'false', collapsed: true, hidden: 'true', size: 0 });

            await page.click(button);
            await settle(page);
            assert.deepEqual(await paneState(page, button, pane, variable),
                { variable: openSize, pressed: 'true', collapsed: false, hidden: 'false', size: parseInt(openSize, 10) });
            assert.deepEqual(await storedLayout(page),
                { paletteOpen: true, previewOpen: true, inspectorOpen: true, previewHeight: null });
        });
    }

    it('togglePane flips one pane and ignores unknown names', async () => {
        const page = await studio.open();
        await page.evaluate(() => import('/src/main.js').then((m) => { m.togglePane('inspector'); m.togglePane('timeline'); }));
        assert.deepEqual(await storedLayout(page), { paletteOpen: true, previewOpen: true, inspectorOpen: false, previewHeight: null });
    });

    it('a closed pane takes no pointer input or focus', async () => {
        const page = await studio.open({ storage: { 'glowbard:ui': '{"paletteOpen":false}' } });
        const state = await page.evaluate(() => {
            const pane = document.getElementById('pane-palette');
            return { pointer: getComputedStyle(pane).pointerEvents, inert: pane.inert, border: getComputedStyle(pane).borderRightWidth };
        });
        assert.deepEqual(state, { pointer: 'none', inert: true, border: '0px' });
    });

    const records = [
        ['unreadable text', 'not json'],
        ['a list', '[false,false]'],
        ['wrong types', '{"paletteOpen":"false","previewHeight":"tall"}'],
    ];
    for (const [name, text] of records) {
        it(`a stored record with ${name} leaves the defaults`, async () => {
            const page = await studio.open({ storage: { 'glowbard:ui': text } });
            for (const [, button, pane, variable, openSize] of PANES) {
                assert.equal((await paneState(page, button, pane, variable)).variable, openSize);
            }
        });
    }
});

describe('preview height handle', () => {
    async function drag(page, dy) {
        const box = await page.locator('#preview-resize-handle').boundingBox();
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        await page.mouse.move(x, y + dy / 2);
        const during = await page.evaluate(() => document.body.classList.contains('is-resizing-preview'));
        await page.mouse.move(x, y + dy);
        await page.mouse.up();
        return during;
    }
    const height = (page) => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--preview-height').trim());

    it('follows the pointer from the default height and is kept across a reload', async () => {
        const page = await studio.open();
        assert.equal(await drag(page, 44), true);
        assert.equal(await height(page), '300px');
        assert.equal((await storedLayout(page)).previewHeight, 300);
        assert.equal(await page.evaluate(() => document.body.classList.contains('is-resizing-preview')), false);
        await reload(page);
        assert.equal(await height(page), '300px');
        await settle(page);
        assert.equal(Math.round((await page.locator('#pane-preview').boundingBox()).height), 300);
    });

    it('applies an old stored height as is, then limits drags to 80..600', async () => {
        const page = await studio.open({ storage: { 'glowbard:ui': '{"previewHeight":1000}' } });
        assert.equal(await height(page), '1000px');
        await drag(page, -10);
        assert.equal(await height(page), '600px');
        await drag(page, -1000);
        assert.equal(await height(page), '80px');
        assert.equal((await storedLayout(page)).previewHeight, 80);
    });

    it('does nothing while the preview is closed, and closing keeps the custom height', async () => {
        const page = await studio.open({ storage: { 'glowbard:ui': '{"previewHeight":200}' } });
        await page.click('#btn-toggle-preview');
        await drag(page, 60);
        assert.equal(await height(page), '0px');
        assert.deepEqual(await storedLayout(page), { paletteOpen: true, previewOpen: false, inspectorOpen: true, previewHeight: 200 });
        await page.click('#btn-toggle-preview');
        assert.equal(await height(page), '200px');
    });
});

describe('preview mode selector', () => {
    const modes = (page) => page.evaluate(() => ({
        active: [...document.querySelectorAll('#preview-mode button.active')].map((b) => b.dataset.mode),
        stored: window.app.stateManager.get('ui.previewMode'),
        history: window.app.stateManager.getHistoryInfo().undoCount,
        tips: [...document.querySelectorAll('#preview-mode button')].map((b) => `${b.dataset.mode}:${b.title}`),
    }));

    it('stores the clicked mode without an undo step and marks its button', async () => {
        const page = await studio.open();
        assert.deepEqual(await modes(page), { active: ['track'], stored: 'track', history: 0,
            tips: ['track:Track view', 'field:Field view', 'off:Preview off'] });
        for (const mode of ['field', 'off', 'track']) {
            await page.click(`#preview-mode button[data-mode="${mode}"]`);
            const state = await modes(page);
            assert.deepEqual([state.active, state.stored, state.history], [[mode], mode, 0]);
        }
    });

    it('shows track when the store has no mode, and follows changes of the store', async () => {
        const page = await studio.open();
        await page.evaluate(() => window.app.stateManager.update((s) => { delete s.ui.previewMode; }, { skipHistory: true }));
        assert.deepEqual((await modes(page)).active, ['track']);
        await page.evaluate(() => window.app.stateManager.set('ui.previewMode', 'field'));
        assert.deepEqual((await modes(page)).active, ['field']);
        await page.click('#btn-undo');
        assert.deepEqual((await modes(page)).active, ['track']);
    });
});

describe('narrow windows', () => {
    const sizes = (page) => page.evaluate(() => {
        const v = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();
        const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
        return { palette: v('--palette-width'), inspector: v('--inspector-width'), header: v('--header-width'),
            preview: v('--preview-height'), sidePanes: shown('pane-palette') && shown('pane-inspector'),
            hint: shown('pane-palette') && getComputedStyle(document.querySelector('.status-hint')).display !== 'none' };
    });
    const cases = [
        [{ width: 1280, height: 800 }, { palette: '256px', inspector: '300px', header: '240px', preview: '256px', sidePanes: true, hint: true }],
        [{ width: 1000, height: 700 }, { palette: '200px', inspector: '240px', header: '180px', preview: '256px', sidePanes: true, hint: false }],
        [{ width: 760, height: 600 }, { palette: '0px', inspector: '0px', header: '120px', preview: '150px', sidePanes: false, hint: false }],
    ];
    for (const [viewport, expected] of cases) {
        it(`${viewport.width} px wide`, async () => {
            const page = await studio.open({ viewport });
            assert.deepEqual(await sizes(page), expected);
            // The title bar fits: nothing of it lies beyond the window's right edge.
            const overflow = await page.evaluate(() => {
                const bar = document.getElementById('titlebar');
                return [...bar.querySelectorAll('button')].filter((b) => b.offsetParent && b.getBoundingClientRect().right > innerWidth).map((b) => b.id);
            });
            assert.deepEqual(overflow, []);
        });
    }

    it('the default sizes follow the window once a pane is reopened', async () => {
        const page = await studio.open({ viewport: { width: 1000, height: 700 } });
        await page.click('#btn-toggle-palette');
        await page.click('#btn-toggle-palette');
        await page.setViewportSize({ width: 1280, height: 800 });
        assert.equal((await sizes(page)).palette, '256px');
    });
});

describe('desktop window chrome', () => {
    const chrome = (page) => page.evaluate(() => ({
        controls: !document.getElementById('window-controls').hidden,
        frame: !document.getElementById('window-frame').hidden,
        edges: !document.getElementById('resize-handles').hidden,
        desktop: document.documentElement.classList.contains('is-desktop'),
        maximised: document.documentElement.classList.contains('window--maximised'),
    }));
    const calls = (page) => page.evaluate(() => window.__deskhost.calls.filter((c) => c[0] !== 'isMaximised'));
    const asks = (page) => page.evaluate(() => window.__deskhost.calls.filter((c) => c[0] === 'isMaximised').length);

    it('stays hidden in a plain browser, where a double-click on the title bar does nothing', async () => {
        const page = await studio.open({ viewport: { width: 1280, height: 800 } });
        assert.deepEqual(await chrome(page), { controls: false, frame: false, edges: false, desktop: false, maximised: false });
        await page.dblclick('.tb-spacer');
        assert.deepEqual(page.errors.map(String), []);
    });

    it('shows window buttons, frame and edges with the bridge, and the buttons call the shell', async () => {
        const page = await studio.open({ deskhost: { maximised: false } });
        assert.deepEqual(await chrome(page), { controls: true, frame: true, edges: true, desktop: true, maximised: false });
        assert.equal(await page.locator('#resize-handles [data-edge]').count(), 8);

        await page.click('#btn-window-minimize');
        await page.click('#btn-window-maximize');
        await page.waitForFunction(() => document.documentElement.classList.contains('window--maximised'));
        assert.deepEqual(await chrome(page), { controls: true, frame: false, edges: true, desktop: true, maximised: true });
        assert.equal(await page.getAttribute('#btn-window-maximize i', 'class'), 'fas fa-window-restore');
        const edgesShown = await page.evaluate(() => getComputedStyle(document.getElementById('resize-handles')).display !== 'none');
        assert.equal(edgesShown, false, 'no edge strips while maximised');
        await page.click('#btn-window-close');
        assert.deepEqual(await calls(page), [['minimise'], ['toggleMaximise'], ['quit']]);
    });

    it('each edge strip starts a resize from its edge', async () => {
        const page = await studio.open({ deskhost: true });
        for (let edge = 1; edge <= 8; edge++) {
            const box = await page.locator(`.resize-handle[data-edge="${edge}"]`).boundingBox();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            await page.mouse.down();
            await page.mouse.up();
        }
        assert.deepEqual(await calls(page), [1, 2, 3, 4, 5, 6, 7, 8].map((e) => ['startResize', e]));
    });

    const doubleClicks = [
        ['on the empty title bar of a normal window maximises', { maximised: false }, '.tb-spacer', [['maximise']]],
        ['on a maximised window does nothing', { maximised: true }, '.brand', []],
        ['with a failing answer counts as not maximised', { isMaximised: 'fail' }, '.brand', [['maximise']]],
    ];
    for (const [name, deskhost, target, expected] of doubleClicks) {
        it(`a double-click ${name}`, async () => {
            const page = await studio.open({ deskhost });
            await page.dblclick(target);
            await page.waitForTimeout(120);
            assert.deepEqual(await calls(page), expected);
        });
    }

    it('a double-click on a control of the title bar does not maximise', async () => {
        const page = await studio.open({ deskhost: { maximised: false } });
        for (const selector of ['#btn-undo', '#vol-slider', '#time-display', '#btn-window-minimize']) {
            await page.locator(selector).dblclick({ force: true });
        }
        const ops = (await calls(page)).map((c) => c[0]);
        assert.equal(ops.includes('maximise'), false);
        assert.equal(ops.includes('toggleMaximise'), false);
    });

    it('refreshes the chrome 100 ms after the last window size change', async () => {
        const page = await studio.open({ deskhost: { maximised: false } });
        await page.waitForTimeout(50);
        const before = await asks(page);
        // Three size changes inside the 100 ms, sent in one go: separate viewport changes can be
        // further apart than that on a busy machine.
        await page.evaluate(() => { for (let i = 0; i < 3; i++) window.dispatchEvent(new Event('resize')); });
        await page.waitForTimeout(250);
        assert.equal(await asks(page), before + 1);
        await page.evaluate(() => window.__deskhost.setMaximised(true));
        await page.setViewportSize({ width: 1200, height: 760 });
        await page.waitForFunction(() => document.documentElement.classList.contains('window--maximised'));
    });

    it('without start-resize there are no edge strips; without is-maximised no refresh', async () => {
        const page = await studio.open({ deskhost: { startResize: false, isMaximised: false } });
        const state = await chrome(page);
        assert.deepEqual(state, { controls: true, frame: true, edges: false, desktop: true, maximised: false });
        await page.click('#btn-window-maximize');
        await page.waitForTimeout(100);
        assert.equal((await chrome(page)).maximised, false);
    });

    it('a bridge without the three window operations counts as a browser', async () => {
        const page = await studio.context.newPage();
        await page.addInitScript(() => { window.deskhost = { App: {}, events: { on: () => () => {} }, window: { minimise() {} } }; });
        await page.goto(`${studio.url}/`);
        await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
        assert.deepEqual(await chrome(page), { controls: false, frame: false, edges: false, desktop: false, maximised: false });
        await page.close();
    });
});

describe('timeline toolbar at every window size', () => {
    // Every control of the toolbar is on screen and is what a click at its
    // centre reaches (nothing lies over it, it is not cut off).
    for (const [width, height] of [[1024, 700], [1280, 800], [1920, 1080]]) {
        it(`each control can be clicked at ${width} × ${height}`, async () => {
            const page = await studio.open({ viewport: { width, height } });
            const controls = await page.evaluate(() => [...document.querySelectorAll('.timeline-toolbar button, .timeline-toolbar select, .timeline-toolbar input')]
                .map((el) => {
                    const r = el.getBoundingClientRect();
                    const x = r.left + r.width / 2;
                    const y = r.top + r.height / 2;
                    const hit = document.elementFromPoint(x, y);
                    const reached = Boolean(hit && (hit === el || el.contains(hit) || hit.contains(el) || hit.closest('label')?.contains(el)));
                    const onScreen = r.width > 0 && r.height > 0 && r.right <= innerWidth && r.bottom <= innerHeight && r.left >= 0 && r.top >= 0;
                    return { id: el.id || el.title, reached, onScreen };
                }));
            assert.ok(controls.length >= 12, `${controls.length} controls`);
            for (const c of controls) assert.deepEqual(c, { id: c.id, reached: true, onScreen: true }, `${width} × ${height}: ${c.id}`);
            // A real click on the right-most control works too.
            await page.click('#btn-zoom-fit');
            await page.close();
        });
    }
});
