// Places where the screen once disagreed with the store, each tried as a user
// would in Chromium: the preview during a clip drag, the project-settings
// button with a selection, undo bringing back zoom and playhead, and the
// inspector on Enter, Tab and Delete on a clip. One browser for the file.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

const store = (page, path) => page.evaluate((p) => window.app.stateManager.get(p), path);

/**
 * One LED track t1 holding k1 (solid red, 1000–3000 ms) and k2 (wipe,
 * 5000–6000 ms), an empty LED track t2; zoom 50, snapping to 1 s; cue A at
 * 8 s. No undo history.
 */
async function openShow() {
    const page = await studio.open();
    await page.evaluate(() => {
        const { stateManager, frames } = window.app;
        stateManager.update((s) => {
            s.project.tracks = [
                { id: 't1', type: 'led', label: 'One', groupId: 'g_all', clips: [
                    { id: 'k1', type: 'solid', startTime: 1000, duration: 2000, props: { color: '#ff0000' } },
                    { id: 'k2', type: 'wipe', startTime: 5000, duration: 1000, props: { color: '#0000ff' } },
                ] },
                { id: 't2', type: 'led', label: 'Two', groupId: 'g_all', clips: [] },
            ];
            s.project.cues[0] = { id: 'A', timeMs: 8000, enabled: true };
            s.ui.zoom = 50;
            s.ui.snapEnabled = true;
            s.ui.gridSize = 1000;
            s.ui.previewMode = 'track';
        });
        stateManager.clearHistory();
        window.app.undoController.updateUI();
        frames.flushNow();
    });
    await frame(page);
    return page;
}

/** What the timeline, status bar and inspector show of the selections. */
function shownSelection(page) {
    return page.evaluate(() => ({
        selectedBoxes: [...document.querySelectorAll('#tracks-container .clip.selected')].map((b) => b.dataset.clipId),
        pressed: [...document.querySelectorAll('#tracks-container .clip[aria-pressed="true"]')].map((b) => b.dataset.clipId),
        selectedMarkers: [...document.querySelectorAll('#ruler .cue-marker.cue-selected')].map((m) => m.dataset.cueId),
        status: document.getElementById('status-selection').textContent,
        inspector: document.getElementById('inspector-content').dataset.view,
        copyDisabled: document.getElementById('btn-copy').disabled,
    }));
}

/** A digest of the preview canvas's pixels. */
function previewPixels(page) {
    return page.evaluate(() => {
        const canvas = document.getElementById('preview-canvas');
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        let hash = 0;
        let red = 0;
        for (let i = 0; i < data.length; i += 4) {
            hash = (Math.imul(hash, 31) + data[i] * 65536 + data[i + 1] * 256 + data[i + 2]) | 0;
            if (data[i] > 150 && data[i + 1] < 80 && data[i + 2] < 80) red++;
        }
        return { hash, red };
    });
}

describe('the preview during a clip drag', () => {
    it('shows the clip where the pointer has it, before the release, as it shows the released clip', async () => {
        const page = await openShow();
        // The playhead inside k1: the preview shows it lit.
        await page.evaluate(() => window.app.timelineController.setCurrentTime(2000));
        await frame(page);
        const before = await previewPixels(page);
        assert.ok(before.red > 0, 'k1 under the playhead lights the preview red');

        const box = await page.locator('#clip-k1').boundingBox();
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        // 150 px at 50 px/s: k1 to 4000–6000 ms, off the playhead.
        await page.mouse.move(x + 75, y, { steps: 3 });
        await page.mouse.move(x + 150, y, { steps: 3 });
        await frame(page);
        const drag = await store(page, 'ui.drag');
        assert.deepEqual(drag?.dragged, [{ id: 'k1', trackId: 't1', start: 4000, duration: 2000 }]);
        assert.equal((await store(page, 'project.tracks'))[0].clips[0].startTime, 1000, 'the document waits for the release');
        const during = await previewPixels(page);
        assert.notDeepEqual(during, before, 'the preview follows the drag');
        assert.equal(during.red, 0, 'nothing red under the playhead while k1 is dragged away');

        await page.mouse.up();
        await frame(page);
        assert.equal((await store(page, 'project.tracks'))[0].clips[0].startTime, 4000);
        assert.equal(await store(page, 'ui.drag'), null);
        assert.deepEqual(await previewPixels(page), during, 'the released clip looks as it did while dragged');
        await page.close();
    });
});

describe('the project-settings button', () => {
    const cases = [
        {
            name: 'two selected clips',
            select: async (page) => {
                await page.click('#clip-k1');
                await page.click('#clip-k2', { modifiers: ['Control'] });
            },
            shown: { selectedBoxes: ['k1', 'k2'], pressed: ['k1', 'k2'], selectedMarkers: [], status: 'Selection: 2 clips · 00:01.00–00:06.00 (5.00 s)', inspector: 'multiple', copyDisabled: false },
        },
        {
            name: 'a selected clip and a selected cue',
            select: async (page) => {
                await page.click('#clip-k1');
                await page.locator('#ruler .cue-marker[data-cue-id="A"]').click();
            },
            check: (shown) => assert.deepEqual(shown.selectedMarkers, ['A']),
        },
    ];
    for (const c of cases) {
        it(`with ${c.name}: clears both, and boxes, marker, status bar and inspector follow`, async () => {
            const page = await openShow();
            await c.select(page);
            await frame(page);
            const shown = await shownSelection(page);
            if (c.shown) assert.deepEqual(shown, c.shown);
            c.check?.(shown);
            await page.click('#btn-settings');
            await frame(page);
            assert.deepEqual([await store(page, 'selection'), await store(page, 'ui.selectedCue')], [[], null]);
            assert.deepEqual(await shownSelection(page), {
                selectedBoxes: [], pressed: [], selectedMarkers: [], status: 'Selection: none', inspector: 'project', copyDisabled: true,
            });
            await page.close();
        });
    }
});

describe('undo bringing back zoom and playhead', () => {
    /** What shows the zoom and the playhead. */
    const shownView = (page) => page.evaluate(() => ({
        slider: document.getElementById('zoom-slider').value,
        zoom: document.getElementById('zoom-display').textContent,
        ruler: [...document.querySelectorAll('#ruler .ruler-label')].slice(0, 4).map((l) => `${l.textContent}@${l.style.left}`),
        width: document.getElementById('timeline-content').style.width,
        playhead: document.getElementById('playhead-line').style.transform,
        handle: document.getElementById('playhead-handle').style.transform,
        time: document.getElementById('time-display').textContent,
        cue: document.querySelector('#ruler .cue-marker[data-cue-id="A"]').style.left,
        k1: document.getElementById('clip-k1').style.left,
    }));

    it('zoom slider, ruler, playhead line and time read-out follow undo and redo', async () => {
        const page = await openShow();
        const atStart = await shownView(page);
        assert.equal(atStart.slider, '50');
        assert.equal(atStart.playhead, 'translateX(0px)');
        // One step recorded while at zoom 50, playhead 0.
        await page.click('#btn-add-track-led');
        // Then the view changes, outside the history.
        await page.locator('#zoom-slider').fill('100');
        const ruler = await page.locator('#ruler').boundingBox();
        await page.mouse.click(ruler.x + 250, ruler.y + ruler.height - 3);
        await frame(page);
        assert.deepEqual([await store(page, 'ui.zoom'), await store(page, 'playback.currentTime')], [100, 2500]);
        const moved = await shownView(page);
        assert.deepEqual(
            [moved.slider, moved.zoom, moved.playhead, moved.time, moved.cue, moved.k1],
            ['100', '100px/s', 'translateX(250px)', '00:02.50', '800px', '100px'],
        );
        assert.notDeepEqual(moved.ruler, atStart.ruler);

        await page.click('#btn-undo');
        await frame(page);
        assert.deepEqual([await store(page, 'ui.zoom'), await store(page, 'playback.currentTime')], [50, 0]);
        assert.deepEqual(await shownView(page), atStart);

        await page.keyboard.press('Control+Shift+z');
        await frame(page);
        assert.deepEqual(await shownView(page), moved);
        await page.close();
    });
});

describe('the inspector on keys of a clip', () => {
    // Counts the times the inspector panel is emptied to be drawn anew.
    const watchDraws = (page) => page.evaluate(() => {
        const panel = document.getElementById('inspector-content');
        window.__draws = 0;
        window.__drawObserver?.disconnect();
        window.__drawObserver = new MutationObserver((records) => {
            for (const r of records) if (r.target === panel && r.removedNodes.length > 0) window.__draws++;
        });
        window.__drawObserver.observe(panel, { childList: true });
    });
    const draws = async (page) => {
        await frame(page);
        return page.evaluate(() => {
            window.__drawObserver.takeRecords().forEach((r) => {
                if (r.removedNodes.length > 0) window.__draws++;
            });
            return window.__draws;
        });
    };
    const heading = (page) => page.locator('#inspector-content h2').first().textContent();

    const keys = [
        { key: 'Enter', on: 'k1', selection: ['k1'], heading: 'SOLID CLIP', focused: 'k1' },
        { key: 'Tab', on: 'k1', selection: ['k2'], heading: 'WIPE CLIP', focused: 'k2' },
        { key: 'Shift+Tab', on: 'k2', selection: ['k1'], heading: 'SOLID CLIP', focused: 'k1' },
    ];
    for (const k of keys) {
        it(`${k.key} on ${k.on} draws the inspector once, for ${k.selection.join(', ')}`, async () => {
            const page = await openShow();
            await page.locator(`#clip-${k.on}`).focus();
            await frame(page);
            await watchDraws(page);
            await page.keyboard.press(k.key);
            assert.equal(await draws(page), 1);
            assert.deepEqual(await store(page, 'selection'), k.selection);
            assert.equal(await heading(page), k.heading);
            assert.equal(await page.evaluate(() => document.activeElement?.dataset.clipId), k.focused);
            assert.deepEqual((await shownSelection(page)).selectedBoxes, k.selection);
            await page.close();
        });
    }

    it('Delete on a focused selected clip empties the selection, and the screen follows', async () => {
        const page = await openShow();
        await page.click('#clip-k1');
        await page.click('#clip-k2', { modifiers: ['Control'] });
        await page.locator('#clip-k1').focus();
        await frame(page);
        await watchDraws(page);
        await page.keyboard.press('Delete');
        assert.equal(await draws(page), 1);
        assert.deepEqual(await store(page, 'selection'), []);
        assert.deepEqual((await store(page, 'project.tracks'))[0].clips, []);
        assert.equal(await page.locator('#tracks-container .clip').count(), 0);
        assert.deepEqual(await shownSelection(page), {
            selectedBoxes: [], pressed: [], selectedMarkers: [], status: 'Selection: none', inspector: 'project', copyDisabled: true,
        });
        assert.equal(await page.locator('#btn-duplicate').isDisabled(), true);
        // One step: undo brings both back, selected as they were.
        await page.click('#btn-undo');
        await frame(page);
        assert.deepEqual((await shownSelection(page)).selectedBoxes, ['k1', 'k2']);
        assert.equal(await page.textContent('#status-selection'), 'Selection: 2 clips · 00:01.00–00:06.00 (5.00 s)');
        await page.close();
    });
});
