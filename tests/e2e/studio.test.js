// The studio page in Chromium: start-up, title, element map, notices, the
// confirmation dialog, text safety, and the page's own fonts and icons.

import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';

import { startStudio, FRONTEND, frame } from './harness.js';
import { ELEMENT_IDS, toCamelCase } from '../../frontend/src/ui/elements.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });
afterEach(async () => { await studio.closePages(); });

const MARKUP = '<img src=x onerror="window.__injected=1"><b>bold</b>';

describe('start-up', () => {
    it('loads without errors, only from its own origin, with its fonts', async () => {
        const requests = [];
        studio.context.on('request', (r) => requests.push(r.url()));
        const page = await studio.open();
        await page.evaluate(() => document.fonts.ready);
        studio.context.removeAllListeners('request');

        assert.deepEqual(page.errors.map(String), []);
        const foreign = requests.filter((u) => !u.startsWith(studio.url) && !u.startsWith('data:'));
        assert.deepEqual(foreign, []);
        const fonts = await page.evaluate(() => ({
            inter: document.fonts.check('600 13px "Inter Variable"'),
            icons: [...document.fonts].some((f) => /Font Awesome/.test(f.family) && f.status === 'loaded'),
            body: getComputedStyle(document.body).fontFamily,
        }));
        assert.ok(fonts.inter, 'interface font loaded');
        assert.ok(fonts.icons, 'icon font loaded');
        assert.match(fonts.body, /^"Inter Variable"/);
    });

    it('the shipped page starts from its bundle alone and builds the same studio as the source page', async () => {
        const requests = [];
        studio.context.on('request', (r) => requests.push(new URL(r.url()).pathname));
        const shipped = await studio.open({ path: '/app.html' });
        studio.context.removeAllListeners('request');
        assert.deepEqual(shipped.errors.map(String), []);
        const scripts = requests.filter((p) => p.endsWith('.js'));
        assert.ok(scripts.includes('/src/dist/main.js'), scripts.join(' '));
        assert.deepEqual(scripts.filter((p) => !p.startsWith('/src/dist/') && p !== '/src/themeBoot.js'), [],
            'no source module fetched');
        // The same elements, pieces and first frame as the page of plain modules.
        const look = (page) => page.evaluate(() => ({
            // Generated field ids (insp-f-…) differ from page to page.
            ids: [...document.querySelectorAll('[id]')].map((e) => e.id.replace(/^insp-f-.*/, 'insp-f')).sort(),
            pieces: Object.keys(window.app).sort(),
            lanes: document.querySelectorAll('.timeline-track, .track-lane').length,
            title: document.title,
        }));
        const source = await studio.open();
        assert.deepEqual(await look(shipped), await look(source));
        // The bundle's commands work: a track added through the registry is drawn.
        await shipped.evaluate(() => window.app.actions.run('add-track-led'));
        await shipped.evaluate(() => window.app.frames.flushNow());
        assert.equal(await shipped.evaluate(() => window.app.stateManager.get('project.tracks').length), 3);
    });

    it('has the layout variables and the standard theme on the root', async () => {
        const page = await studio.open();
        const vars = await page.evaluate(() => {
            const style = getComputedStyle(document.documentElement);
            const names = ['--track-height', '--header-width', '--ruler-height', '--inspector-width', '--palette-width',
                '--toolbar-height', '--preview-height', '--min-clip-duration', '--magnet-threshold', '--default-clip-duration',
                '--ui-bg', '--ui-accent', '--playhead-color', '--ui-canvas-bg'];
            return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim()]));
        });
        assert.deepEqual(vars, {
            '--track-height': '80px', '--header-width': '240px', '--ruler-height': '24px', '--inspector-width': '300px',
            '--palette-width': '256px', '--toolbar-height': '56px', '--preview-height': '256px', '--min-clip-duration': '100',
            '--magnet-threshold': '200', '--default-clip-duration': '3000',
            '--ui-bg': '#232422', '--ui-accent': '#00bcd4', '--playhead-color': '#ff5252', '--ui-canvas-bg': '#11120f',
        });
        const sizes = await page.evaluate(() => ({
            titlebar: document.getElementById('titlebar').getBoundingClientRect().height,
            statusbar: document.querySelector('.statusbar').getBoundingClientRect().height,
            handle: document.getElementById('preview-resize-handle').getBoundingClientRect().height,
        }));
        assert.deepEqual(sizes, { titlebar: 56, statusbar: 24, handle: 6 });
    });

    it('fills the element map under ids, camel-case names and aliases', async () => {
        const page = await studio.open();
        const result = await page.evaluate((ids) => {
            const map = window.app.elements;
            return ids.map((id) => ({
                id,
                present: Boolean(document.getElementById(id)),
                byId: map[id] === document.getElementById(id),
                camel: map[id.replace(/-([a-z])/g, (_, c) => c.toUpperCase())] === document.getElementById(id),
            })).concat([{
                id: 'aliases',
                present: true,
                byId: map.inspector === document.getElementById('inspector-content'),
                camel: map.timelineScroll === document.getElementById('timeline-scroll-area'),
            }]);
        }, [...ELEMENT_IDS]);
        // btn-export is an optional id that this page does not have.
        for (const entry of result) {
            if (entry.id === 'btn-export') {
                assert.equal(entry.present, false);
                continue;
            }
            assert.ok(entry.present && entry.byId && entry.camel, `${entry.id} (${toCamelCase(entry.id)})`);
        }
        assert.equal(await page.evaluate(() => 'btn-export' in window.app.elements || 'btnExport' in window.app.elements), false);
    });

    it('titles the window from the project name and unsaved changes', async () => {
        const page = await studio.open();
        assert.equal(await page.title(), 'My Show - Glowbard Studio');
        const steps = [
            [(s) => { s.isDirty = true; }, 'My Show* - Glowbard Studio'],
            [(s) => { s.project.name = '<i>Encore</i>'; }, '<i>Encore</i>* - Glowbard Studio'],
            [(s) => { s.isDirty = false; s.filePath = '/shows/encore.glw'; }, '<i>Encore</i> - Glowbard Studio'],
            [(s) => { s.project.name = ''; }, 'Untitled - Glowbard Studio'],
        ];
        for (const [change, title] of steps) {
            await page.evaluate((fn) => {
                window.app.stateManager.update(new Function('s', `(${fn})(s)`));
                window.app.frames.flushNow();
            }, change.toString());
            assert.equal(await page.title(), title);
        }
    });

    it('keeps the zoom read-out in step with ui.zoom', async () => {
        const page = await studio.open();
        assert.equal(await page.textContent('#zoom-display'), '50px/s');
        await page.evaluate(() => window.app.stateManager.set('ui.zoom', 80, { skipHistory: true }));
        await frame(page); // views draw at the next display frame
        assert.equal(await page.textContent('#zoom-display'), '80px/s');
        assert.equal(await page.inputValue('#zoom-slider'), '80');
    });

    it('starts with the history read-out, disabled undo and redo, and the default tracks drawn', async () => {
        const page = await studio.open();
        const state = await page.evaluate(() => ({
            history: document.getElementById('status-history').textContent,
            undo: document.getElementById('btn-undo').disabled,
            redo: document.getElementById('btn-redo').disabled,
            headers: [...document.querySelectorAll('.track-header .track-label')].map((e) => e.textContent),
            lanes: document.querySelectorAll('#tracks-container .track-lane').length,
            time: document.getElementById('time-display').textContent,
            paletteItems: [...document.querySelectorAll('.palette-item')].map((e) => e.dataset.type).length,
            dialogsHidden: [...document.querySelectorAll('.modal-overlay')].every((d) => d.getAttribute('aria-hidden') === 'true'
                && getComputedStyle(d).visibility === 'hidden'),
        }));
        assert.deepEqual(state, {
            history: 'History: 0', undo: true, redo: true, headers: ['Audio Track', 'Main Track'], lanes: 2,
            time: '00:00.00', paletteItems: 16, dialogsHidden: true,
        });
    });

    it('online, the Upload button is disabled and looks it: no accent, unlike the enabled Export', async () => {
        const page = await studio.open();
        const look = await page.evaluate(() => {
            const upload = document.getElementById('btn-upload');
            const style = getComputedStyle(upload);
            const accent = getComputedStyle(document.documentElement).getPropertyValue('--ui-btn-primary-bg').trim();
            const probe = document.createElement('div');
            probe.style.background = accent;
            document.body.append(probe);
            const accentColour = getComputedStyle(probe).backgroundColor;
            probe.remove();
            return { disabled: upload.disabled, accented: style.backgroundColor === accentColour };
        });
        assert.deepEqual(look, { disabled: true, accented: false });
    });

    it('undoes and redoes from the title-bar buttons', async () => {
        const page = await studio.open();
        await page.evaluate(() => window.app.stateManager.set('project.name', 'Changed'));
        assert.equal(await page.textContent('#status-history'), 'History: 1');
        await page.click('#btn-undo');
        assert.equal(await page.evaluate(() => window.app.stateManager.get('project.name')), 'My Show');
        assert.equal(await page.isDisabled('#btn-undo'), true);
        await page.click('#btn-redo');
        assert.equal(await page.evaluate(() => window.app.stateManager.get('project.name')), 'Changed');
    });
});

describe('notices', () => {
    const isShown = (page) => page.evaluate(() => document.getElementById('toast').classList.contains('show'));

    it('stay 4 s for errors and 2 s for the other kinds', async () => {
        const page = await studio.open({ clock: true });
        // Time moves only when the test says so.
        await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
        const cases = [
            ['handle("Something went wrong")', 'Error: Something went wrong', 4000],
            ['handle("Failed", { prefix: "Save" })', 'Save: Failed', 4000],
            ['success("Saved")', 'Saved', 2000],
            ['info("Undo")', 'Undo', 2000],
            ['warning("Careful")', 'Careful', 2000],
        ];
        for (const [call, text, ms] of cases) {
            await page.evaluate((c) => { new Function('h', `h.${c}`)(window.app.errorHandler); }, call);
            assert.equal(await page.textContent('#toast'), text);
            assert.equal(await isShown(page), true, call);
            await page.clock.runFor(ms - 10);
            assert.equal(await isShown(page), true, `${call} still shown before ${ms} ms`);
            await page.clock.runFor(10);
            assert.equal(await isShown(page), false, `${call} hidden at ${ms} ms`);
        }
    });

    it('sit at the bottom centre above the panes and take no pointer input', async () => {
        const page = await studio.open();
        await page.evaluate(() => window.app.errorHandler.info('Hello'));
        await page.waitForTimeout(350);
        const box = await page.evaluate(() => {
            const el = document.getElementById('toast');
            const r = el.getBoundingClientRect();
            const s = getComputedStyle(el);
            return { centre: Math.round(r.left + r.width / 2), bottom: Math.round(innerHeight - r.bottom), pointer: s.pointerEvents,
                opacity: s.opacity, position: s.position, bg: s.backgroundColor, color: s.color, weight: s.fontWeight };
        });
        assert.deepEqual(box, { centre: 640, bottom: 20, pointer: 'none', opacity: '1', position: 'fixed',
            bg: 'rgba(0, 188, 212, 0.9)', color: 'rgb(0, 0, 0)', weight: '700' });
    });

    it('show markup literally and answer the app:toast event', async () => {
        const page = await studio.open();
        await page.evaluate((m) => window.dispatchEvent(new CustomEvent('app:toast', { detail: m })), MARKUP);
        const result = await page.evaluate(() => ({
            text: document.getElementById('toast').textContent,
            children: document.getElementById('toast').children.length,
            injected: window.__injected === 1,
        }));
        assert.deepEqual(result, { text: MARKUP, children: 0, injected: false });
    });
});

describe('confirmation dialog', () => {
    const ask = (page, message, title) => page.evaluate(([m, t]) => {
        window.__answer = undefined;
        import('/src/ui/confirmDialog.js').then(({ showConfirm }) => {
            (t === undefined ? showConfirm(m) : showConfirm(m, t)).then((a) => { window.__answer = a; });
        });
    }, [message, title]);
    const answer = async (page) => {
        await page.waitForFunction(() => window.__answer !== undefined);
        return page.evaluate(() => window.__answer);
    };
    const isOpen = (page) => page.getAttribute('#confirm-modal', 'aria-hidden').then((v) => v === 'false');

    const cases = [
        ['OK button', (page) => page.click('#confirm-ok'), true],
        ['Cancel button', (page) => page.click('#confirm-cancel'), false],
        ['Enter key', (page) => page.keyboard.press('Enter'), true],
        ['Escape key', (page) => page.keyboard.press('Escape'), false],
    ];

    it('answers by button and key, hides again and keeps working with fresh handlers', async () => {
        const page = await studio.open();
        for (const [name, act, expected] of cases) {
            await ask(page, 'Delete this track?');
            await page.waitForFunction(() => document.getElementById('confirm-modal').getAttribute('aria-hidden') === 'false');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-ok', `${name}: focus on OK`);
            assert.equal(await page.textContent('#confirm-title'), 'Glowbard Studio');
            await act(page);
            assert.equal(await answer(page), expected, name);
            assert.equal(await isOpen(page), false, `${name}: hidden after the answer`);
        }
        // Old handlers are gone: pressing the keys with the dialog closed answers nothing.
        await page.evaluate(() => { window.__answer = 'untouched'; });
        await page.keyboard.press('Enter');
        await page.click('#confirm-ok', { force: true }).catch(() => {});
        assert.equal(await page.evaluate(() => window.__answer), 'untouched');
    });

    it('sets title and message as text, keeps line breaks, ignores clicks on the backdrop', async () => {
        const page = await studio.open();
        await ask(page, `${MARKUP}\nsecond line`, 'Upload <b>failed</b>');
        await page.waitForFunction(() => document.getElementById('confirm-modal').getAttribute('aria-hidden') === 'false');
        const shown = await page.evaluate(() => ({
            title: document.getElementById('confirm-title').textContent,
            message: document.getElementById('confirm-message').textContent,
            children: document.getElementById('confirm-message').children.length,
            lines: document.getElementById('confirm-message').getClientRects()[0]
                && Math.round(document.getElementById('confirm-message').getBoundingClientRect().height
                / parseFloat(getComputedStyle(document.getElementById('confirm-message')).lineHeight)),
            panelWidth: document.querySelector('#confirm-modal .modal-panel').getBoundingClientRect().width,
        }));
        assert.equal(shown.title, 'Upload <b>failed</b>');
        assert.equal(shown.message, `${MARKUP}\nsecond line`);
        assert.equal(shown.children, 0);
        assert.ok(shown.lines >= 2, 'the line break shows');
        assert.ok(shown.panelWidth <= 380);
        await page.mouse.click(10, 10);
        assert.equal(await isOpen(page), true);
        await page.keyboard.press('Escape');
        assert.equal(await answer(page), false);
        assert.equal(await page.evaluate(() => window.__injected === 1), false);
    });
});

describe('icons', () => {
    // Every icon the page shows now or switches to later.
    const DYNAMIC_ICONS = [
        'fa-play', 'fa-pause', 'fa-volume-mute', 'fa-volume-down', 'fa-volume-up', 'fa-spinner', 'fa-window-restore',
        'fa-window-maximize', 'fa-upload', 'fa-trash', 'fa-music', 'fa-lightbulb', 'fa-file', 'fa-folder-open', 'fa-save',
        'fa-file-export', 'fa-download', 'fa-microchip', 'fa-search', 'fa-palette', 'fa-cog', 'fa-circle-info', 'fa-book',
        'fa-bars', 'fa-sliders', 'fa-chevron-down', 'fa-chevron-right', 'fa-chevron-left', 'fa-check', 'fa-moon',
        'fa-circle-half-stroke', 'fa-xmark', 'fa-question', 'fa-circle-xmark', 'fa-triangle-exclamation',
        'fa-exclamation-triangle', 'fa-info-circle', 'fa-times-circle', 'fa-plus', 'fa-grip-vertical',
    ];

    it('every icon name used by the page and its scripts draws a glyph', async () => {
        const page = await studio.open();
        await page.evaluate(() => document.fonts.ready);
        const sources = [await fs.readFile(path.join(FRONTEND, 'index.html'), 'utf8')];
        for (const dir of ['src', 'src/core', 'src/views', 'src/controllers', 'src/services', 'src/ui']) {
            const folder = path.join(FRONTEND, dir);
            const names = await fs.readdir(folder).catch(() => []);
            for (const name of names.filter((n) => n.endsWith('.js'))) sources.push(await fs.readFile(path.join(folder, name), 'utf8'));
        }
        const named = new Set(DYNAMIC_ICONS);
        const utility = new Set(['fa-solid-900', 'fa-spin', 'fa-solid', 'fa-fw', 'fa-lg', 'fa-2x', 'fa-xs', 'fa-sm']);
        for (const text of sources) {
            for (const m of text.matchAll(/\bfa-[a-z0-9-]+\b/g)) if (!utility.has(m[0])) named.add(m[0]);
        }
        const blank = await page.evaluate((names) => {
            const canvas = document.createElement('canvas');
            canvas.width = canvas.height = 40;
            const ctx = canvas.getContext('2d', { willReadFrequently: true });
            const missing = [];
            for (const name of names) {
                const i = document.createElement('i');
                i.className = `fas ${name}`;
                document.body.append(i);
                const style = getComputedStyle(i, '::before');
                const glyph = style.content.replace(/^"|"$/g, '');
                ctx.clearRect(0, 0, 40, 40);
                ctx.font = `${style.fontWeight} 24px ${style.fontFamily}`;
                ctx.fillText(glyph, 4, 30);
                const ink = ctx.getImageData(0, 0, 40, 40).data.some((v, k) => k % 4 === 3 && v > 0);
                // A missing glyph falls back to another font: compare with a plain-font drawing.
                ctx.clearRect(0, 0, 40, 40);
                ctx.font = '24px serif';
                ctx.fillText(glyph, 4, 30);
                const fallback = ctx.getImageData(0, 0, 40, 40).data.join();
                ctx.clearRect(0, 0, 40, 40);
                ctx.font = `${style.fontWeight} 24px ${style.fontFamily}`;
                ctx.fillText(glyph, 4, 30);
                const drawn = ctx.getImageData(0, 0, 40, 40).data.join();
                if (!glyph || glyph === 'none' || !ink || drawn === fallback) missing.push(name);
                i.remove();
            }
            return missing;
        }, [...named]);
        assert.deepEqual(blank, []);
    });
});
