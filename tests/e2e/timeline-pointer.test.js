// Pointer editing on the real page in Chromium: drops from the palette and
// of audio files (a real DataTransfer), select, move, resize, move between
// tracks, scrub, with real mouse input. One browser for the file.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';
import { defineWavMaker } from './lib/fixtures.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

const clipsOf = (page, trackId) => page.evaluate((id) => window.app.stateManager.get('project.tracks')
    .find((t) => t.id === id).clips.map((c) => [c.id, c.startTime, c.duration]), trackId);
const selection = (page) => page.evaluate(() => window.app.stateManager.get('selection'));
const toast = (page) => page.textContent('#toast');

/**
 * Tracks: tA (audio), t1 and t2 (LED); t1 holds k1 at 1000–3000 and k2 at
 * 5000–6000 ms. Counts the store's notifications in window.__notified.
 */
async function openShow({ snap = true } = {}) {
    const page = await studio.open();
    await page.evaluate((snapEnabled) => {
        const { stateManager } = window.app;
        stateManager.update((s) => {
            s.project.tracks = [
                { id: 'tA', type: 'audio', label: 'Song', groupId: null, clips: [] },
                { id: 't1', type: 'led', label: 'One', groupId: 'g_all', clips: [
                    { id: 'k1', type: 'solid', startTime: 1000, duration: 2000, props: { color: '#ff0000' } },
                    { id: 'k2', type: 'wipe', startTime: 5000, duration: 1000, props: { color: '#0000ff' } },
                ] },
                { id: 't2', type: 'led', label: 'Two', groupId: 'g_all', clips: [] },
            ];
            s.ui.snapEnabled = snapEnabled;
        });
        stateManager.clearHistory();
        window.__notified = 0;
        stateManager.subscribe(() => { window.__notified++; });
        window.app.frames.flushNow();
    }, snap);
    await frame(page);
    return page;
}

async function boxOf(page, clipId) {
    return page.locator(`#clip-${clipId}`).boundingBox();
}

/** Presses at (x, y), moves by dx (and to y2), releases; returns the store notifications after the press until the release. */
async function drag(page, x, y, dx, { y2 = y, modifiers = [] } = {}) {
    for (const m of modifiers) await page.keyboard.down(m);
    await page.mouse.move(x, y);
    await page.mouse.down();
    const before = await page.evaluate(() => window.__notified);
    await page.mouse.move(x + dx / 2, (y + y2) / 2, { steps: 2 });
    await page.mouse.move(x + dx, y2, { steps: 2 });
    const during = (await page.evaluate(() => window.__notified)) - before;
    await page.mouse.up();
    for (const m of modifiers) await page.keyboard.up(m);
    await frame(page);
    return during;
}

/** A small mono 16-bit WAV of `seconds`, as a File made in the page, dropped through a real DataTransfer. */
async function dropFile(page, laneTrackId, { seconds = 0.5, garbage = false, type = 'audio/wav', name = 'beep.wav' } = {}) {
    await page.evaluate(defineWavMaker);
    await page.evaluate(({ laneTrackId, seconds, garbage, type, name }) => {
        const file = window.makeWavFile({ name, seconds, garbage, type, frequency: 8000 / (6 * Math.PI) });
        const dt = new DataTransfer();
        dt.items.add(file);
        const lane = document.querySelector(`.track-lane[data-track-id="${laneTrackId}"]`);
        const r = lane.getBoundingClientRect();
        for (const kind of ['dragenter', 'dragover', 'drop']) {
            lane.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: dt, clientX: r.left + 100, clientY: r.top + 40 }));
        }
    }, { laneTrackId, seconds, garbage, type, name });
}

describe('drops', () => {
    it('a palette effect dropped 125 px into a lane at zoom 50 lands at 3000 ms (2500 without snapping), selected alone', async () => {
        for (const [snap, expected] of [[true, 3000], [false, 2500]]) {
            const page = await openShow({ snap });
            await page.locator('.palette-item[data-type="chase"]').dragTo(page.locator('.track-lane[data-track-id="t2"]'), { targetPosition: { x: 125, y: 40 } });
            await frame(page);
            const clips = await clipsOf(page, 't2');
            assert.equal(clips.length, 1);
            assert.deepEqual(clips[0].slice(1), [expected, 3000]);
            assert.match(clips[0][0], /^c\d+_[0-9a-z]{1,9}$/);
            assert.deepEqual(await selection(page), [clips[0][0]]);
            assert.equal(await page.$eval(`#clip-${clips[0][0]}`, (e) => e.classList.contains('selected')), true);
            assert.equal(await page.$$eval('.track-lane.drag-over', (els) => els.length), 0);
            await page.close();
        }
    });

    it('an effect dropped onto a clip goes after it; onto an audio lane it is refused', async () => {
        const page = await openShow();
        await page.locator('.palette-item[data-type="solid"]').dragTo(page.locator('.track-lane[data-track-id="t1"]'), { targetPosition: { x: 75, y: 40 } });
        await frame(page);
        assert.deepEqual((await clipsOf(page, 't1')).map((c) => c[1]), [1000, 5000, 6000]);
        await page.locator('.palette-item[data-type="solid"]').dragTo(page.locator('.track-lane[data-track-id="tA"]'), { targetPosition: { x: 300, y: 40 } });
        assert.equal(await toast(page), 'Add Clip: LED clips can only be placed on LED tracks');
        assert.deepEqual(await clipsOf(page, 'tA'), []);
        await page.close();
    });

    it('a card dragged with a ghost: released off the lanes or cancelled with Escape it adds nothing; a click is no drag', async () => {
        const page = await openShow();
        const card = await page.locator('.palette-item[data-type="fire"]').boundingBox();
        const lane = await page.locator('.track-lane[data-track-id="t2"]').boundingBox();
        const press = async () => {
            await page.mouse.move(card.x + 20, card.y + 10);
            await page.mouse.down();
        };
        await press();
        await page.mouse.move(lane.x + 100, lane.y + 30, { steps: 4 });
        assert.equal(await page.$$eval('.palette-drag-ghost', (g) => g.length), 1);
        assert.equal(await page.$eval('.track-lane[data-track-id="t2"]', (e) => e.classList.contains('drag-over')), true);
        await page.keyboard.press('Escape');
        await page.mouse.up();
        await press();
        await page.mouse.move(card.x + 20, lane.y - 200); // over the preview
        await page.mouse.up();
        await press();
        await page.mouse.up();
        await frame(page);
        assert.deepEqual(await clipsOf(page, 't2'), []);
        assert.equal(await page.$$eval('.palette-drag-ghost, .track-lane.drag-over', (els) => els.length), 0);
        // One movement straight to the lane is enough.
        await press();
        await page.mouse.move(lane.x + 100, lane.y + 30);
        await page.mouse.up();
        await frame(page);
        assert.deepEqual((await clipsOf(page, 't2')).map((c) => c[1]), [2000]);
        await page.close();
    });

    it('audio files: decoded onto an audio lane at the playhead, refused on an LED lane, a bad file reported', async () => {
        const page = await openShow();
        await page.evaluate(() => window.app.timelineController.setCurrentTime(1500));
        await dropFile(page, 't2');
        assert.equal(await toast(page), 'Audio files can only be dropped on audio tracks');
        await dropFile(page, 'tA', { seconds: 0.5 });
        await page.waitForFunction(() => window.app.stateManager.get('project.tracks')[0].clips.length === 1);
        const [clip] = await clipsOf(page, 'tA');
        assert.deepEqual(clip.slice(1), [1500, 500]);
        assert.match(clip[0], /^c\d+$/);
        assert.equal(await toast(page), 'Loaded: beep.wav');
        assert.deepEqual(await selection(page), []);
        await dropFile(page, 'tA', { garbage: true, name: 'broken.wav' });
        await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Audio Load Failed: '));
        assert.equal((await clipsOf(page, 'tA')).length, 1);
        await page.close();
    });
});

describe('clip gestures', () => {
    it('3 px selects without moving; 4 px moves; nothing reaches the store while dragging; one undo', async () => {
        const page = await openShow({ snap: false });
        const b = await boxOf(page, 'k1');
        const y = b.y + b.height / 2;
        assert.equal(await drag(page, b.x + 40, y, 3), 0);
        assert.deepEqual([await selection(page), (await clipsOf(page, 't1'))[0]], [['k1'], ['k1', 1000, 2000]]);
        assert.equal(await drag(page, b.x + 40, y, 4), 0);
        assert.deepEqual((await clipsOf(page, 't1'))[0], ['k1', 1080, 2000]);
        const history = await page.evaluate(() => window.app.stateManager.getHistoryInfo().undoCount);
        assert.equal(history, 1);
        await page.click('#btn-undo');
        assert.deepEqual((await clipsOf(page, 't1'))[0], ['k1', 1000, 2000]);
        await page.close();
    });

    it('a multi-selection moves together, keeping offsets, stopping at 0; a click then selects one', async () => {
        const page = await openShow();
        await page.evaluate(() => window.app.timelineController.selectClips(['k1', 'k2']));
        const b2 = await boxOf(page, 'k2');
        await drag(page, b2.x + 20, b2.y + 20, -100); // 2000 ms left, led by k2
        assert.deepEqual((await clipsOf(page, 't1')).map((c) => c[1]), [0, 3000]);
        await page.click('#btn-undo');
        await frame(page);
        const b1 = await boxOf(page, 'k1');
        await drag(page, b1.x + 20, b1.y + 20, -100); // the lead stops at 0: both shift by 1000 ms
        assert.deepEqual((await clipsOf(page, 't1')).map((c) => c[1]), [0, 4000]);
        const again = await boxOf(page, 'k2');
        await drag(page, again.x + 20, again.y + 20, 0);
        assert.deepEqual(await selection(page), ['k2']);
        await page.close();
    });

    it('Ctrl toggles a clip in and out of the selection', async () => {
        const page = await openShow();
        const b1 = await boxOf(page, 'k1');
        const b2 = await boxOf(page, 'k2');
        await page.mouse.click(b1.x + 30, b1.y + 20);
        await drag(page, b2.x + 20, b2.y + 20, 0, { modifiers: ['Control'] });
        assert.deepEqual(await selection(page), ['k1', 'k2']);
        await drag(page, b1.x + 30, b1.y + 20, 0, { modifiers: ['Control'] });
        assert.deepEqual(await selection(page), ['k2']);
        await page.close();
    });

    it('resizing never goes below 100 ms, the left edge never below 0', async () => {
        const page = await openShow();
        let b = await boxOf(page, 'k1');
        await drag(page, b.x + b.width - 2, b.y + 20, -200); // right edge far left: snapped end, raised to 100 ms
        assert.deepEqual((await clipsOf(page, 't1'))[0].slice(1), [1000, 100]);
        await page.click('#btn-undo');
        await frame(page);
        b = await boxOf(page, 'k1');
        await drag(page, b.x + 2, b.y + 20, -200); // left edge past 0
        assert.deepEqual((await clipsOf(page, 't1'))[0].slice(1), [0, 3000]);
        await page.click('#btn-undo');
        await frame(page);
        b = await boxOf(page, 'k1');
        await drag(page, b.x + b.width - 2, b.y + 20, 52); // snapped end: 4000 ms
        assert.deepEqual((await clipsOf(page, 't1'))[0].slice(1), [1000, 3000]);
        await page.close();
    });

    it('moves to another LED track in one undo step, never onto the audio track', async () => {
        const page = await openShow();
        const b = await boxOf(page, 'k2');
        const audio = await page.locator('.track-lane[data-track-id="tA"]').boundingBox();
        await drag(page, b.x + 20, b.y + 20, 10, { y2: audio.y + 40 });
        assert.deepEqual([(await clipsOf(page, 'tA')).length, (await clipsOf(page, 't1')).length], [0, 2]);
        const two = await page.locator('.track-lane[data-track-id="t2"]').boundingBox();
        await drag(page, b.x + 20, b.y + 20, 30, { y2: two.y + 40 });
        assert.deepEqual((await clipsOf(page, 't2')).map((c) => c[0]), ['k2']);
        assert.deepEqual((await clipsOf(page, 't1')).map((c) => c[0]), ['k1']);
        assert.equal(await page.$$eval('.track-lane[data-track-id="t2"] .clip', (els) => els.map((e) => e.id).join()), 'clip-k2');
        await page.click('#btn-undo');
        await frame(page);
        assert.deepEqual((await clipsOf(page, 't1')).map((c) => c[0]), ['k1', 'k2']);
        await page.close();
    });
});

describe('presses on the scroll area', () => {
    it('the ruler scrubs the playhead without snapping and keeps the selection; empty space deselects', async () => {
        const page = await openShow();
        await page.evaluate(() => window.app.timelineController.selectClips(['k1']));
        const ruler = await page.locator('#ruler').boundingBox();
        await page.mouse.move(ruler.x + 123, ruler.y + 10);
        await page.mouse.down();
        assert.equal(await page.evaluate(() => window.app.stateManager.get('playback.currentTime')), 2460);
        await page.mouse.move(ruler.x + 251, ruler.y + 300);
        assert.equal(await page.evaluate(() => window.app.stateManager.get('playback.currentTime')), 5020);
        await frame(page);
        assert.equal(await page.textContent('#time-display'), '00:05.02');
        await page.mouse.up();
        await page.mouse.move(ruler.x + 400, ruler.y + 10);
        assert.equal(await page.evaluate(() => window.app.stateManager.get('playback.currentTime')), 5020);
        assert.deepEqual(await selection(page), ['k1']);
        const lane = await page.locator('.track-lane[data-track-id="t2"]').boundingBox();
        await page.mouse.click(lane.x + 400, lane.y + 40);
        assert.deepEqual(await selection(page), []);
        await frame(page);
        assert.equal(await page.$eval('#btn-copy', (e) => e.disabled), true);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});
