// The sidebar menu and the themes in Chromium: every menu action that has a
// visible outcome, leaving the menu (outside click, Escape) with the
// inspector's scroll offset back, each of the thirteen themes applied with
// its text contrast measured from the computed styles, the choice surviving
// a reload, and the manual and about dialogs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { ROOT, reload, startStudio } from './harness.js';
import { THEMES, contrastRatio } from '../../frontend/src/core/themes.js';

let studio;
let page;

before(async () => {
    studio = await startStudio();
    page = await studio.open();
});

after(async () => {
    await studio?.stop();
});

const attr = (selector, name) => page.getAttribute(selector, name);
const sidebarMode = () => attr('#pane-inspector', 'data-sidebar-mode');

async function openMenu() {
    await page.click('#btn-menu');
    assert.equal(await sidebarMode(), 'menu');
}

describe('sidebar menu', () => {
    test('the menu button opens the menu; the chrome follows', async () => {
        await openMenu();
        assert.equal(await attr('#btn-menu', 'aria-expanded'), 'true');
        assert.equal(await page.textContent('#sidebar-title'), 'MENU');
        assert.equal(await page.isVisible('#btn-sidebar-close'), true);
        assert.equal(await page.isHidden('#btn-sidebar-back'), true);
        const labels = await page.$$eval('#menu-content .menu-item > .menu-label', (els) => els.map((e) => e.textContent));
        assert.deepEqual(labels.slice(0, 4), ['New Project', 'Open Project', 'Save', 'Save As...']);
        await page.click('#btn-menu');
        assert.equal(await sidebarMode(), 'inspector');
        assert.equal(await page.textContent('#sidebar-title'), 'Inspector');
    });

    const dialogs = [
        ['inspect', '#inspector-modal', null],
        ['about', '#about-modal', async () => assert.equal(await page.textContent('#about-version'), '0.1.0')],
        ['manual', '#manual-modal', async () => {
            assert.equal(await attr('#manual-frame', 'src'), 'manual.html?version=0.1.0');
            const frame = page.frameLocator('#manual-frame');
            await frame.locator('#manual-version').filter({ hasText: '0.1.0' }).waitFor();
            assert.equal(await frame.locator('nav a').count(), 16);
            // Escape while reading inside the manual closes it as well.
            await frame.locator('nav a').first().press('Escape');
            assert.equal(await attr('#manual-modal', 'aria-hidden'), 'true');
            await page.evaluate(() => document.getElementById('manual-modal').setAttribute('aria-hidden', 'false'));
            await page.focus('#btn-manual-close');
        }],
    ];
    for (const [action, modal, check] of dialogs) {
        test(`"${action}" leaves the menu at once and opens its dialog; Escape closes it`, async () => {
            await openMenu();
            await page.click(`#menu-content .menu-item[data-action="${action}"]`);
            assert.equal(await sidebarMode(), 'inspector');
            assert.equal(await attr(modal, 'aria-hidden'), 'false');
            if (check) await check();
            await page.keyboard.press('Escape');
            assert.equal(await attr(modal, 'aria-hidden'), 'true');
        });
    }

    test('project actions from the menu reach the back end (desktop bridge)', async () => {
        const desk = await studio.open({ deskhost: true });
        await desk.evaluate(() => {
            window.__calls = [];
            const record = (name, answer) => () => {
                window.__calls.push(name);
                return Promise.resolve(answer);
            };
            Object.assign(window.deskhost.App, {
                LoadProject: record('LoadProject', { error: 'Cancelled' }),
                RequestSavePath: record('RequestSavePath', ''),
                SaveBinaryData: record('SaveBinaryData', 'Cancelled'),
                SaveBinary: record('SaveBinary', 'Export cancelled'),
                GetPicoConnectionStatus: record('GetPicoConnectionStatus', { connected: false, mode: 'NONE' }),
                UploadToPico: record('UploadToPico', 'Error: no device'),
            });
        });
        const table = [['open', 'LoadProject'], ['save', 'RequestSavePath'], ['save-as', 'RequestSavePath'], ['export', 'SaveBinaryData'],
            ['upload', 'UploadToPico']];
        for (const [action, call] of table) {
            await desk.evaluate(() => { window.__calls = window.__calls.filter((c) => c === 'GetPicoConnectionStatus'); });
            await desk.click('#btn-menu');
            await desk.click(`#menu-content .menu-item[data-action="${action}"]`);
            assert.equal(await desk.getAttribute('#pane-inspector', 'data-sidebar-mode'), 'inspector', action);
            await desk.waitForFunction((name) => window.__calls.includes(name), call, { timeout: 10000 });
        }
        await desk.click('#btn-menu');
        await desk.click('#menu-content .menu-item[data-action="new"]');
        await desk.waitForFunction(() => document.getElementById('toast').textContent === 'New Project Created');
        await desk.click('#btn-menu');
        await desk.click('#menu-content .menu-item[data-action="settings"]');
        await desk.evaluate(() => window.app.frames.flushNow());
        assert.match(await desk.textContent('#inspector-content'), /Project Settings/i);
        await desk.close();
    });

    test('a click outside closes the menu and still acts; Escape closes it; the inspector scroll comes back', async () => {
        await page.$eval('#inspector-content', (el) => { el.scrollTop = 150; });
        const before = await page.$eval('#inspector-content', (el) => el.scrollTop);
        assert.ok(before > 0, 'the inspector can scroll');
        await openMenu();
        await page.click('#timeline-scroll-area', { position: { x: 300, y: 10 } });
        assert.equal(await sidebarMode(), 'inspector');
        await page.waitForFunction((top) => document.getElementById('inspector-content').scrollTop === top, before);
        await openMenu();
        await page.keyboard.press('Escape');
        assert.equal(await sidebarMode(), 'inspector');
    });
});

// In the page: a control's text colour and background as painted (the
// background over every background behind it), as #rrggbb; a canvas turns
// any colour syntax into pixels.
function pressedColours(selector) {
    const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
    const paint = (colours) => {
        ctx.clearRect(0, 0, 1, 1);
        for (const c of colours) {
            ctx.fillStyle = c;
            ctx.fillRect(0, 0, 1, 1);
        }
        const d = ctx.getImageData(0, 0, 1, 1).data;
        return `#${[d[0], d[1], d[2]].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
    };
    const el = document.querySelector(selector);
    const layers = [];
    for (let node = el; node; node = node.parentElement) layers.unshift(getComputedStyle(node).backgroundColor);
    layers.unshift('#ffffff');
    const bg = paint(layers);
    return { fg: paint([bg, getComputedStyle(el).color]), bg };
}

describe('themes', () => {
    const rootColours = () => page.evaluate(() => {
        const style = getComputedStyle(document.documentElement);
        const names = ['--ui-bg', '--ui-panel-bg', '--ui-text', '--ui-text-strong', '--ui-text-muted', '--ui-text-subtle', '--ui-canvas-bg'];
        return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim()]));
    });

    test('each theme from the menu: applied, checked, readable; the menu stays open', async () => {
        await openMenu();
        await page.click('.menu-group-header');
        for (const t of THEMES) {
            await page.click(`.menu-theme[data-theme-id="${t.id}"]`);
            assert.equal(await sidebarMode(), 'menu');
            assert.equal(await attr('html', 'data-theme'), t.id);
            assert.equal(await attr(`.menu-theme[data-theme-id="${t.id}"]`, 'aria-checked'), 'true');
            assert.equal(await page.$$eval('.menu-theme[aria-checked="true"]', (els) => els.length), 1);
            assert.equal(await attr('#btn-theme-toggle', 'aria-pressed'), t.light ? 'true' : 'false');
            const c = await rootColours();
            // The preview is drawn again in the theme's canvas colour.
            const pixel = await page.evaluate(() => {
                const canvas = document.getElementById('preview-canvas');
                const d = canvas.getContext('2d').getImageData(2, 2, 1, 1).data;
                return `#${[d[0], d[1], d[2]].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
            });
            assert.ok(contrastRatio(pixel, c['--ui-canvas-bg']) < 1.05, `${t.id}: preview ${pixel}, canvas ${c['--ui-canvas-bg']}`);
            // A pressed pane toggle, as painted once its colour transition (0.12 s) has run:
            // its icon over its background over the bar.
            await page.waitForTimeout(200);
            const pressed = await page.evaluate(pressedColours, '#btn-toggle-palette');
            assert.ok(contrastRatio(pressed.fg, pressed.bg) >= 3, `${t.id}: pressed toggle ${pressed.fg} on ${pressed.bg}`);
            for (const [fg, bg, min] of [['--ui-text', '--ui-bg', 4.5], ['--ui-text', '--ui-panel-bg', 4.5],
                ['--ui-text-muted', '--ui-panel-bg', 3], ['--ui-text-subtle', '--ui-panel-bg', 3]]) {
                const ratio = contrastRatio(c[fg], c[bg]);
                assert.ok(ratio >= min, `${t.id}: ${fg} ${c[fg]} on ${bg} ${c[bg]} is ${ratio.toFixed(2)}:1`);
            }
        }
        await page.keyboard.press('Escape');
    });

    test('screenshots of four contrasting themes', async () => {
        const dir = join(ROOT, 'test-results', 'screenshots');
        mkdirSync(dir, { recursive: true });
        for (const id of ['standard', 'daylight', 'solarized', 'hc-dark']) {
            await page.evaluate((theme) => document.documentElement.setAttribute('data-theme', theme), id);
            await page.screenshot({ path: join(dir, `theme-${id}.png`) });
        }
    });

    test('the choice survives a reload; the toggle goes to the last light theme and back', async () => {
        await openMenu();
        await page.click('.menu-group-header');
        await page.click('.menu-theme[data-theme-id="nord"]');
        await page.keyboard.press('Escape');
        // Note when the root first gets its theme: while the head is still being read, before any paint.
        await page.addInitScript(() => {
            new MutationObserver((records, observer) => {
                window.__themeSet = { theme: document.documentElement.getAttribute('data-theme'), readyState: document.readyState, body: Boolean(document.body) };
                observer.disconnect();
            }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-theme'] });
        });
        await reload(page);
        assert.equal(await attr('html', 'data-theme'), 'nord');
        assert.deepEqual(await page.evaluate(() => window.__themeSet), { theme: 'nord', readyState: 'loading', body: false });
        await page.click('#btn-theme-toggle');
        const light = await attr('html', 'data-theme');
        assert.ok(THEMES.find((t) => t.id === light).light, light);
        assert.equal(await attr('#btn-theme-toggle', 'title'), 'Switch to dark theme (Alt+T)');
        assert.equal(await sidebarMode(), 'inspector', 'the toggle click does not reach the document');
        await page.click('#btn-theme-toggle');
        assert.equal(await attr('html', 'data-theme'), 'nord');
        assert.deepEqual(page.errors, []);
    });
});
