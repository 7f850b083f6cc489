// The binary inspector dialog in Chromium: files from the real generator
// dropped or picked, the prop filter, exports compared with the parser's own
// output, the limits of the lists, closing, the desktop export path, and the
// Play view's colours for a one-clip show.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { startStudio } from './harness.js';
import { compileShow, writeShowBin } from '../js/fixtures/showBin.js';
import { defaultProject } from '../js/fixtures/showDocs.js';
import { exportAsCSV, exportAsJSON, parseShowBin } from '../../frontend/src/core/showBinParser.js';

let studio;
let page;

before(async () => {
    studio = await startStudio();
    page = await studio.open();
});

after(async () => {
    await studio?.stop();
});

const openDialog = () => page.evaluate(async () => (await import('/src/main.js')).openBinaryInspector());
const closeDialog = () => page.click('#btn-inspector-close');

/** Drops `bytes` as a file named `name` onto the drop zone. */
async function drop(bytes, name = 'show.bin') {
    await page.evaluate(({ b64, name: fileName }) => {
        const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const dt = new DataTransfer();
        dt.items.add(new File([data], fileName, { type: 'application/octet-stream' }));
        const zone = document.getElementById('inspector-drop-zone');
        zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
        zone.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, { b64: Buffer.from(bytes).toString('base64'), name });
    await page.waitForFunction(() => document.getElementById('inspector-status-text').textContent !== 'Reading file...');
}

const text = (selector) => page.locator(selector).textContent();
const rows = () => page.$$eval('#inspector-events-table tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));

/** The JSON and CSV buttons download exactly what the parser exports for `parsed`. */
async function exportsMatch(parsed, fileName) {
    for (const [button, name, want] of [
        ['#btn-inspector-export-json', `${fileName}_export.json`, JSON.stringify(exportAsJSON(parsed), null, 2)],
        ['#btn-inspector-export-csv', `${fileName}_export.csv`, exportAsCSV(parsed)],
    ]) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
        assert.equal(download.suggestedFilename(), name);
        assert.equal(readFileSync(await download.path(), 'utf8'), want);
    }
}

/** A show of `n` one-prop events on props 19..36 (no overlaps). */
const eventsOnProps = (n) => writeShowBin({
    events: Array.from({ length: n }, (_, k) => ({ start: k * 10, dur: 10, effectCode: 1, color1: 0xff0000, props: [19 + (k % 18)] })),
});

describe('binary inspector', () => {
    test('the default project\'s show.bin: status, figures, no warnings, one OFF row, exports as the parser gives them', async () => {
        await openDialog();
        assert.equal(await page.getAttribute('#inspector-modal', 'aria-hidden'), 'false');
        assert.equal(await page.evaluate(() => document.body.style.overflow), 'hidden');
        assert.equal(await page.isChecked('#inspector-filter-prop'), true, 'filter on at the first opening');
        const compiled = (await compileShow(defaultProject())).bytes;
        await drop(compiled);
        assert.equal(await text('#inspector-status-text'), 'Parsed V3 (1 events)');
        assert.equal(await page.getAttribute('#inspector-status', 'class'), 'bi-status is-ok');
        const figures = await page.$$eval('#inspector-stats .bi-tile-value', (els) => els.map((e) => e.textContent));
        assert.deepEqual(figures, ['1', '1:00', '224', '1.8 KB']);
        assert.equal(await page.isHidden('#inspector-validation'), true);
        assert.deepEqual(await rows(), [['1', '0:00.00', '1:00.00', 'OFF', '#000000', '#000000', '0.0x', '0%', '18']]);
        const header = await page.$$eval('#inspector-header-table tr', (trs) => trs.map((tr) => tr.textContent));
        assert.deepEqual(header, ['Magic0x5049434F (OK)', 'Version3', 'Event Count1', 'Reserved8 bytes (offset 8-15)']);
        const prop = await page.$$eval('#inspector-prop-table tr', (trs) => trs.map((tr) => tr.textContent));
        assert.deepEqual(prop, ['LED Count164', 'LED Type0 (WS2812B)', 'Color Order1 (RGB)', 'Brightness Cap255 (100%)',
            'Derived' + 'rgbw=false · freq=800kHz']);
        await exportsMatch(parseShowBin(compiled), 'show.bin');
    });

    test('filter by prop; a crafted file\'s exports equal the parser\'s own output', async () => {
        const file = eventsOnProps(150);
        await page.setInputFiles('#inspector-file', { name: 'props.bin', mimeType: 'application/octet-stream', buffer: Buffer.from(file) });
        await page.waitForFunction(() => document.getElementById('inspector-status-text').textContent.startsWith('Parsed'));
        assert.deepEqual(await rows(), [['No events match filter']]);
        await page.selectOption('#inspector-prop-select', '20');
        const forProp = await rows();
        assert.equal(forProp.length, 9);
        assert.deepEqual(forProp.map((r) => r[0]), ['2', '20', '38', '56', '74', '92', '110', '128', '146']);
        await page.uncheck('#inspector-filter-prop');
        const all = await rows();
        assert.equal(all.length, 101);
        assert.deepEqual(all[100], ['Showing 100/150 events']);

        await exportsMatch(parseShowBin(file), 'props.bin');
    });

    test('25 warnings show 20 and a count; a bad file shows the parse error and nothing else', async () => {
        const events = Array.from({ length: 25 }, (_, k) => ({ start: k * 10, dur: 0, effectCode: 1, props: [1] }));
        await drop(writeShowBin({ events }));
        assert.equal(await text('#inspector-validation-count'), '25');
        const items = await page.$$eval('#inspector-validation-list li', (lis) => lis.map((li) => li.textContent));
        assert.equal(items.length, 21);
        assert.equal(items[0], 'Event 1 has 0 duration');
        assert.equal(items[20], '... and 5 more');

        await drop(new Uint8Array(10), 'bad.bin');
        assert.equal(await text('#inspector-error'), 'File too small (need at least 16 bytes)');
        assert.equal(await text('#inspector-status-text'), 'Parse error');
        assert.equal(await page.getAttribute('#inspector-status', 'class'), 'bi-status is-error');
        for (const id of ['stats', 'details', 'validation', 'events-panel', 'play-panel']) {
            assert.equal(await page.isHidden(`#inspector-${id}`), true, id);
        }
    });

    test('Escape closes and resets; the next opening starts empty with the filter off; the project is untouched', async () => {
        const projectNow = () => page.evaluate(async () => {
            const { app } = window;
            return JSON.stringify([app.stateManager.get('project'), app.stateManager.getHistoryInfo()]);
        });
        const before = await projectNow();
        await drop(eventsOnProps(3));
        await page.click('#btn-inspector-play');
        await page.waitForTimeout(50);
        await page.press('#inspector-prop-select', 'Escape');
        assert.equal(await page.getAttribute('#inspector-modal', 'aria-hidden'), 'true');
        assert.equal(await page.evaluate(() => document.body.style.overflow), '');
        await openDialog();
        assert.equal(await text('#inspector-status-text'), 'Select or drop a file...');
        assert.equal(await page.isChecked('#inspector-filter-prop'), false);
        assert.equal(await page.isHidden('#inspector-stats'), true);
        assert.deepEqual(await rows(), [['No events']]);
        // A click on the backdrop closes too.
        await page.mouse.click(5, 5);
        assert.equal(await page.getAttribute('#inspector-modal', 'aria-hidden'), 'true');
        assert.equal(await projectNow(), before);
        assert.deepEqual(page.errors, []);
    });

    test('Play view: a one-clip show at three times, and the count against the project preview', async () => {
        const doc = defaultProject();
        doc.propGroups.push({ id: 'g_p1', name: 'P1', ids: '1' });
        doc.tracks[1].groupId = 'g_p1';
        doc.tracks[1].clips.push({ id: 'c1', type: 'solid', startTime: 1000, duration: 2000, props: { color: '#ff8000' } });
        await openDialog();
        await drop((await compileShow(doc)).bytes, 'one.bin');
        assert.equal(await page.isVisible('#inspector-play-canvas'), true);
        const at = async (ms) => {
            await page.fill('#inspector-play-time', String(ms));
            return page.evaluate(async () => {
                const scene = await import('/src/views/previewScene.js');
                const canvas = document.getElementById('inspector-play-canvas');
                const [pos] = scene.propPositions([1], {}, canvas.clientWidth, canvas.clientHeight);
                // LED 0 sits straight above the ring's centre.
                const px = canvas.getContext('2d').getImageData(Math.round(pos.x), Math.round(pos.y - scene.FIELD_PROP_RADIUS), 1, 1).data;
                return {
                    rgb: [px[0], px[1], px[2]],
                    time: document.getElementById('inspector-play-time-text').textContent,
                    compare: document.getElementById('inspector-play-compare').textContent,
                };
            });
        };
        // The open project is the default one: its track on props 1-18 has no clips.
        assert.deepEqual(await at(500), { rgb: [0, 0, 0], time: '0:00.50', compare: 'Matches the project preview (18 props)' });
        assert.deepEqual(await at(1500), { rgb: [255, 128, 0], time: '0:01.50', compare: '1 of 18 props differ from the project preview' });
        assert.deepEqual(await at(3500), { rgb: [0, 0, 0], time: '0:03.50', compare: 'Matches the project preview (18 props)' });
        await closeDialog();
    });

    test('desktop: exports go through the back end\'s save path', async () => {
        const desk = await studio.open({ deskhost: true });
        await desk.evaluate(() => {
            window.__saved = [];
            window.deskhost.App.SaveTextFile = (name, body) => {
                window.__saved.push([name, body]);
                return Promise.resolve('OK');
            };
        });
        await desk.evaluate(async () => (await import('/src/main.js')).openBinaryInspector());
        const file = eventsOnProps(2);
        await desk.setInputFiles('#inspector-file', { name: 'x.bin', mimeType: 'application/octet-stream', buffer: Buffer.from(file) });
        await desk.waitForFunction(() => document.getElementById('inspector-status-text').textContent.startsWith('Parsed'));
        await desk.click('#btn-inspector-export-csv');
        await desk.waitForFunction(() => window.__saved.length === 1);
        assert.deepEqual(await desk.evaluate(() => window.__saved), [['x.bin_export.csv', exportAsCSV(parseShowBin(file))]]);
        await desk.close();
    });
});
