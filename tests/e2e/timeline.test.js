// The timeline view on the real page in Chromium: geometry, the toolbar's
// commands and controls, track headers, zoom, grid, waveform and scrolling.
// One browser for the file.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';
import { defineWavMaker } from './lib/fixtures.js';
import { installShow } from './lib/shows.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

const store = (page, path) => page.evaluate((p) => window.app.stateManager.get(p), path);
const trackLabels = (page) => page.evaluate(() => window.app.stateManager.get('project.tracks').map((t) => t.label));
const headerLabels = (page) => page.$$eval('.track-header .track-label', (els) => els.map((e) => e.textContent));

/** Three LED tracks A, B, C with one clip on A from 2000 to 5000 ms. */
async function openAbc() {
    const page = await studio.open();
    await page.evaluate(() => {
        window.app.stateManager.update((s) => {
            s.project.tracks = ['A', 'B', 'C'].map((label) => ({ id: `t${label}`, type: 'led', label, groupId: 'g_all', clips: [] }));
            s.project.tracks[0].clips.push({ id: 'k1', type: 'solid', startTime: 2000, duration: 3000, props: { color: '#ff0000' } });
        });
        window.app.stateManager.clearHistory();
        window.app.frames.flushNow();
    });
    await frame(page);
    return page;
}

describe('geometry', () => {
    it('places a clip 2000–5000 ms at zoom 50 at 100 px, 150 px wide; 60 s is 3500 px with 61 ticks', async () => {
        const page = await openAbc();
        const box = await page.evaluate(() => {
            const clip = document.getElementById('clip-k1').getBoundingClientRect();
            const lane = document.querySelector('.track-lane[data-track-id="tA"]').getBoundingClientRect();
            return { left: clip.left - lane.left, width: clip.width, top: clip.top - lane.top, height: clip.height, laneHeight: lane.height };
        });
        assert.deepEqual([box.left, box.width], [100, 150]);
        assert.ok(Math.abs(box.top - box.laneHeight * 0.1) <= 1 && Math.abs(box.height - box.laneHeight * 0.8) <= 1, JSON.stringify(box));
        const ruler = await page.evaluate(() => ({
            width: document.getElementById('timeline-content').getBoundingClientRect().width,
            ticks: document.querySelectorAll('#ruler .ruler-tick').length,
            labels: [...document.querySelectorAll('#ruler .ruler-label')].map((l) => l.textContent),
        }));
        assert.equal(ruler.width, 3500);
        assert.equal(ruler.ticks, 61);
        assert.deepEqual(ruler.labels, Array.from({ length: 13 }, (_, i) => `${i * 5}s`));
        const clip = await page.$eval('#clip-k1', (e) => ({ cls: e.className, label: e.getAttribute('aria-label'), handles: e.querySelectorAll('.clip-handle.left, .clip-handle.right').length }));
        assert.deepEqual(clip, { cls: 'clip bg-solid', label: 'solid clip at 2 seconds, duration 3 seconds', handles: 2 });
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});

describe('toolbar', () => {
    it('adds tracks, copies, pastes, duplicates with the buttons following the selection; undo and redo', async () => {
        const page = await openAbc();
        const enabled = () => page.evaluate(() => ['btn-copy', 'btn-paste', 'btn-duplicate'].map((id) => !document.getElementById(id).disabled));
        assert.deepEqual(await enabled(), [false, false, false]);
        await page.click('#btn-add-track-led');
        await page.click('#btn-add-track-audio');
        // A new track opens its name for typing; Enter keeps the name offered.
        await page.keyboard.press('Enter');
        await frame(page);
        assert.deepEqual(await headerLabels(page), ['A', 'B', 'C', 'LED Track', 'Audio Track']);
        await page.evaluate(() => window.app.timelineController.selectClips(['k1']));
        await frame(page);
        assert.deepEqual(await enabled(), [true, false, true]);
        assert.equal(await page.$eval('#clip-k1', (e) => [e.classList.contains('selected'), e.getAttribute('aria-pressed'), e.getAttribute('aria-label')].join('|')),
            'true|true|solid clip at 2 seconds, duration 3 seconds, selected');
        await page.click('#btn-copy');
        await frame(page);
        assert.deepEqual(await enabled(), [true, true, true]);
        await page.click('#btn-paste');
        await page.click('#btn-duplicate');
        await frame(page);
        const starts = await page.$$eval('.track-lane[data-track-id="tA"] .clip', (els) => els.map((e) => e.style.left));
        // Paste at 5000 ms selects the copy; duplicating that puts the next one at 8000 ms.
        assert.deepEqual(starts, ['100px', '250px', '400px']);
        await page.click('#btn-undo');
        await frame(page);
        assert.equal(await page.$$eval('.track-lane[data-track-id="tA"] .clip', (els) => els.length), 2);
        await page.click('#btn-redo');
        await frame(page);
        assert.equal(await page.$$eval('.track-lane[data-track-id="tA"] .clip', (els) => els.length), 3);
        await page.evaluate(() => window.app.timelineController.clearSelection());
        await frame(page);
        assert.deepEqual(await enabled(), [false, true, false]);
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    it('zooms by slider and by Ctrl+wheel in steps of 10 within 10…200; plain wheel scrolls sideways', async () => {
        const page = await openAbc();
        await page.locator('#zoom-slider').fill('100');
        await frame(page);
        assert.equal(await store(page, 'ui.zoom'), 100);
        assert.equal(await page.textContent('#zoom-display'), '100px/s');
        assert.equal(await page.$eval('#clip-k1', (e) => e.style.left), '200px');
        const area = await page.locator('#timeline-scroll-area').boundingBox();
        await page.mouse.move(area.x + 200, area.y + 60);
        await page.keyboard.down('Control');
        await page.mouse.wheel(0, 100);
        await page.keyboard.up('Control');
        await frame(page);
        assert.deepEqual([await store(page, 'ui.zoom'), await page.textContent('#zoom-display'), await page.inputValue('#zoom-slider')], [90, '90px/s', '90']);
        await page.evaluate(() => window.app.timelineController.setZoom(200));
        await page.keyboard.down('Control');
        await page.mouse.wheel(0, -100);
        await page.keyboard.up('Control');
        assert.equal(await store(page, 'ui.zoom'), 200);
        await page.mouse.wheel(0, 300);
        await frame(page);
        assert.equal(await page.$eval('#timeline-scroll-area', (e) => e.scrollLeft), 300);
        await page.close();
    });

    it('hides the grid while snapping is off and follows the grid size', async () => {
        const page = await openAbc();
        const grid = () => page.$eval('#timeline-content', (e) => [e.classList.contains('grid-hidden'), e.style.getPropertyValue('--grid-spacing')]);
        assert.deepEqual(await grid(), [false, '50px']);
        await page.uncheck('#chk-snap');
        await frame(page);
        assert.deepEqual([await grid(), await store(page, 'ui.snapEnabled')], [[true, '50px'], false]);
        assert.equal(await page.textContent('#status-snap'), 'Snap: Off');
        await page.check('#chk-snap');
        await page.selectOption('#sel-grid', '250');
        await frame(page);
        assert.deepEqual([await grid(), await store(page, 'ui.gridSize')], [[false, '12.5px'], 250]);
        await page.close();
    });

    it('zoom to fit shows the whole show; zoom to selection frames the selected clips', async () => {
        const page = await studio.open({ viewport: { width: 1600, height: 800 } });
        await page.evaluate(installShow, { ledTracks: 2, clipsPerTrack: 32 });
        await frame(page);
        await page.click('#btn-zoom-fit');
        await frame(page);
        const fit = await page.evaluate(() => {
            const scroll = document.getElementById('timeline-scroll-area');
            const last = [...document.querySelectorAll('.clip')].reduce((m, c) => Math.max(m, c.getBoundingClientRect().right), 0);
            return { zoom: window.app.stateManager.get('ui.zoom'), scrollLeft: scroll.scrollLeft, lastRight: last, viewRight: scroll.getBoundingClientRect().right };
        });
        assert.equal(fit.scrollLeft, 0);
        assert.ok(fit.lastRight <= fit.viewRight, JSON.stringify(fit));
        await page.evaluate(() => window.app.timelineController.selectClips(['c_0_20', 'c_0_21']));
        await page.click('#btn-zoom-selection');
        await frame(page);
        const framed = await page.evaluate(() => {
            const view = document.getElementById('timeline-scroll-area').getBoundingClientRect();
            const a = document.getElementById('clip-c_0_20').getBoundingClientRect();
            const b = document.getElementById('clip-c_0_21').getBoundingClientRect();
            return { inside: a.left >= view.left && b.right <= view.right, zoom: window.app.stateManager.get('ui.zoom') };
        });
        assert.ok(framed.inside && framed.zoom > fit.zoom, JSON.stringify(framed));
        await page.close();
    });
});

describe('track headers', () => {
    it('reorder by a real drag: A onto C gives B, C, A; then C onto B gives C, B, A', async () => {
        const page = await openAbc();
        await page.locator('.track-header[data-track-id="tA"] .track-header-icon').dragTo(page.locator('.track-header[data-track-id="tC"]'));
        await frame(page);
        assert.deepEqual(await trackLabels(page), ['B', 'C', 'A']);
        assert.deepEqual(await headerLabels(page), ['B', 'C', 'A']);
        assert.deepEqual(await page.$$eval('.track-lane', (els) => els.map((e) => e.dataset.trackId)), ['tB', 'tC', 'tA']);
        await page.locator('.track-header[data-track-id="tC"] .track-header-icon').dragTo(page.locator('.track-header[data-track-id="tB"]'));
        await frame(page);
        assert.deepEqual(await trackLabels(page), ['C', 'B', 'A']);
        assert.equal(await page.$$eval('.track-header.is-dragging, .track-header.drop-target', (els) => els.length), 0);
        await page.click('#btn-undo');
        await frame(page);
        assert.deepEqual(await headerLabels(page), ['B', 'C', 'A']);
        await page.close();
    });

    it('rename by double-click: Enter saves trimmed, blanks keep the field open', async () => {
        const page = await openAbc();
        await page.dblclick('.track-header[data-track-id="tB"] .track-label');
        const input = page.locator('.track-header[data-track-id="tB"] input.track-label-input');
        await input.fill('   ');
        await input.press('Enter');
        assert.equal(await input.count(), 1);
        assert.equal((await trackLabels(page))[1], 'B');
        await input.fill('  Stage left ');
        await input.press('Enter');
        await frame(page);
        assert.equal((await trackLabels(page))[1], 'Stage left');
        assert.equal((await headerLabels(page))[1], 'Stage left');
        assert.equal(await store(page, 'isDirty'), true);
        await page.close();
    });

    it('delete asks first: cancel keeps the track, OK removes it with its clips', async () => {
        const page = await openAbc();
        await page.click('.track-header[data-track-id="tA"] .is-delete');
        assert.equal(await page.textContent('#confirm-message'), 'Delete this track?');
        await page.click('#confirm-cancel');
        assert.deepEqual(await trackLabels(page), ['A', 'B', 'C']);
        await page.click('.track-header[data-track-id="tA"] .is-delete');
        await page.click('#confirm-ok');
        await frame(page);
        assert.deepEqual(await headerLabels(page), ['B', 'C']);
        assert.equal(await page.$('#clip-k1'), null);
        await page.close();
    });

    it('the prop-group list sets the group in one step', async () => {
        const page = await openAbc();
        await page.selectOption('.track-header[data-track-id="tC"] select', 'g_odd');
        assert.equal((await store(page, 'project.tracks'))[2].groupId, 'g_odd');
        assert.equal((await page.evaluate(() => window.app.stateManager.getHistoryInfo())).undoCount, 1);
        await page.close();
    });
});

describe('audio and scrolling', () => {
    it('draws the waveform of a loaded WAV into the clip canvas, one column per pixel', async () => {
        const page = await openAbc();
        await page.evaluate(defineWavMaker);
        const drawn = await page.evaluate(async () => {
            const file = window.makeWavFile({ seconds: 1, frequency: 440, amplitude: 20000 }); // 1 s of a 440 Hz tone
            const { audioService, timelineController } = window.app;
            await audioService.loadAudioFile(file, 'audio_test');
            timelineController.addTrack('audio');
            const track = window.app.stateManager.get('project.tracks').at(-1);
            timelineController.addClip(track.id, { id: 'wav1', type: 'audio', startTime: 0, duration: 1000, bufferId: 'audio_test', props: { name: 'tone.wav' } });
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            const canvas = document.querySelector('#clip-wav1 canvas.clip-waveform');
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let painted = 0;
            for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted++;
            return { width: canvas.width, height: canvas.height, painted, label: document.querySelector('#clip-wav1 .clip-label').textContent };
        });
        assert.deepEqual([drawn.width, drawn.height, drawn.label], [50, 80, 'tone.wav']);
        assert.ok(drawn.painted > 50 * 40, `painted pixels: ${drawn.painted}`);
        await page.close();
    });

    it('keeps the headers at the scroll area\'s vertical offset; the wheel over the headers scrolls it', async () => {
        const page = await studio.open({ viewport: { width: 1280, height: 700 } });
        await page.evaluate(installShow, { ledTracks: 14, clipsPerTrack: 5 });
        await frame(page);
        await page.$eval('#timeline-scroll-area', (e) => { e.scrollTop = 200; });
        await frame(page);
        assert.equal(await page.$eval('#track-headers', (e) => e.scrollTop), 200);
        const headers = await page.locator('#track-headers').boundingBox();
        await page.mouse.move(headers.x + 50, headers.y + 150);
        await page.mouse.wheel(0, 120);
        await frame(page);
        const [area, head] = await page.evaluate(() => [document.getElementById('timeline-scroll-area').scrollTop, document.getElementById('track-headers').scrollTop]);
        assert.equal(area, 320);
        assert.equal(head, 320);
        const aligned = await page.evaluate(() => {
            const h = document.querySelector('.track-header[data-track-id="t_8"]').getBoundingClientRect();
            const l = document.querySelector('.track-lane[data-track-id="t_8"]').getBoundingClientRect();
            return Math.abs(h.top - l.top);
        });
        assert.ok(aligned <= 1, `header and lane apart by ${aligned}px`);
        await page.close();
    });
});
