// Cue markers on the ruler in Chromium: drawn from the document, clicked to
// select, dragged (one undo step on release), the ruler's cue menu, and the
// inspector's cue list and view on the real cue controller. One browser for
// the file.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

const cues = (page) => page.evaluate(() => window.app.stateManager.get('project.cues').map((c) => [c.id, c.timeMs, c.enabled]));
const markers = (page) => page.$$eval('#ruler .cue-marker', (els) => els.map((e) => ({
    id: e.dataset.cueId, cls: e.className, left: e.style.left, label: e.querySelector('.cue-label').textContent,
})));

/** Cue A active at 10 s, C disabled at 20 s; zoom 20 (the whole show in view), snapping as given. */
async function openWithCues({ snap = true, grid = 500 } = {}) {
    const page = await studio.open();
    await page.evaluate(([snapEnabled, gridSize]) => {
        window.app.stateManager.update((s) => {
            s.project.cues[0] = { id: 'A', timeMs: 10000, enabled: true };
            s.project.cues[2] = { id: 'C', timeMs: 20000, enabled: false };
            s.ui.snapEnabled = snapEnabled;
            s.ui.gridSize = gridSize;
            s.ui.zoom = 20;
        });
        window.app.stateManager.clearHistory();
        window.app.frames.flushNow();
    }, [snap, grid]);
    await page.evaluate(() => window.app.frames.flushNow());
    await frame(page);
    return page;
}

/** Viewport x of a time on the ruler. */
const rulerX = (page, ms) => page.$eval('#ruler', (ruler, t) => ruler.getBoundingClientRect().left + (t / 1000) * 20, ms);

describe('cue markers', () => {
    it('one marker per cue with a time, faded when disabled; a click selects the cue', async () => {
        const page = await openWithCues();
        assert.deepEqual(await markers(page), [
            { id: 'A', cls: 'cue-marker', left: '200px', label: 'A' },
            { id: 'C', cls: 'cue-marker cue-disabled', left: '400px', label: 'C' },
        ]);
        const look = await page.$eval('#ruler .cue-marker.cue-disabled', (e) => ({
            opacity: getComputedStyle(e).opacity, color: e.style.getPropertyValue('--cue-color'),
        }));
        assert.deepEqual(look, { opacity: '0.35', color: '#3b82f6' });

        await page.locator('#ruler .cue-marker[data-cue-id="A"]').click();
        assert.equal(await page.evaluate(() => window.app.stateManager.get('ui.selectedCue')), 'A');
        assert.match((await markers(page))[0].cls, /cue-selected/);
        assert.equal(await page.locator('#inspector-content h2').textContent(), 'CUE A');
        // The click did not reach the ruler: the playhead stayed at the start.
        assert.equal(await page.evaluate(() => window.app.stateManager.get('playback.currentTime')), 0);
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    // Pointer positions are whole pixels: 12350 ms is 247 px at zoom 20.
    it('dragging a marker moves its cue on release: snapped to the grid, or to the millisecond', async () => {
        for (const [snap, expected] of [[true, 12500], [false, 12350]]) {
            const page = await openWithCues({ snap, grid: 500 });
            const marker = page.locator('#ruler .cue-marker[data-cue-id="A"]');
            const box = await marker.boundingBox();
            await page.mouse.move(box.x + box.width / 2, box.y + 3);
            await page.mouse.down();
            await page.mouse.move(await rulerX(page, 12350), box.y + 40, { steps: 4 });
            assert.deepEqual((await cues(page))[0], ['A', 10000, true], 'unchanged until release');
            await page.mouse.up();
            await frame(page);
            assert.deepEqual((await cues(page))[0], ['A', expected, true]);
            assert.equal((await markers(page))[0].left, `${(expected / 1000) * 20}px`);
            assert.equal(await page.evaluate(() => window.app.stateManager.getHistoryInfo().undoCount), 1);
            await page.close();
        }
    });

    it('a disabled cue\'s marker follows the pointer but the cue keeps its time', async () => {
        const page = await openWithCues();
        const box = await page.locator('#ruler .cue-marker[data-cue-id="C"]').boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + 3);
        await page.mouse.down();
        await page.mouse.move(await rulerX(page, 25000), box.y + 3);
        assert.equal(await page.$eval('#ruler .cue-marker[data-cue-id="C"]', (e) => e.style.left), '500px');
        await page.mouse.up();
        await frame(page);
        assert.deepEqual((await cues(page))[2], ['C', 20000, false]);
        assert.equal((await markers(page))[1].left, '400px');
        await page.close();
    });
});

describe('cue menu of the ruler', () => {
    it('opens inside the show with Set or Move per cue, sets the cue where clicked, and none opens past the end', async () => {
        const page = await openWithCues();
        const ruler = await page.locator('#ruler').boundingBox();
        const y = ruler.y + 18;
        // Past the end of the 60 s show: no menu.
        await page.evaluate(() => { document.getElementById('timeline-scroll-area').scrollLeft = 2000; });
        await page.mouse.click(await rulerX(page, 61000), y, { button: 'right' });
        assert.equal(await page.locator('.cue-context-menu').count(), 0);
        await page.evaluate(() => { document.getElementById('timeline-scroll-area').scrollLeft = 0; });

        await page.mouse.click(await rulerX(page, 7000), y, { button: 'right' });
        const items = page.locator('.cue-context-menu .cue-context-item');
        assert.deepEqual(await items.allTextContents(), ['Move Cue A here', 'Set Cue B here', 'Move Cue C here', 'Set Cue D here']);
        await items.nth(1).click();
        assert.equal(await page.locator('.cue-context-menu').count(), 0);
        assert.deepEqual((await cues(page))[1], ['B', 7000, true]);
        assert.equal(await page.locator('#toast').textContent(), 'Cue B set at 00:07.000');

        // A click elsewhere closes an open menu without setting anything.
        await page.mouse.click(await rulerX(page, 3000), y, { button: 'right' });
        assert.equal(await page.locator('.cue-context-menu').count(), 1);
        await page.mouse.click(640, 700);
        assert.equal(await page.locator('.cue-context-menu').count(), 0);
        assert.deepEqual((await cues(page)).map((c) => c[1]), [10000, 7000, 20000, null]);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});

describe('inspector on the cue controller', () => {
    it('the cue list and the cue view set, toggle, jump, clear and go back', async () => {
        const page = await openWithCues();
        const panel = page.locator('#inspector-content');
        const rowB = panel.locator('.insp-cue-row[data-cue="B"]');
        await page.evaluate(() => window.app.timelineController.setCurrentTime(4321));
        await rowB.getByRole('button', { name: 'Set' }).click();
        assert.deepEqual((await cues(page))[1], ['B', 4321, true]);
        await panel.locator('.insp-cue-row[data-cue="A"] input[type="checkbox"]').click();
        assert.deepEqual((await cues(page))[0], ['A', 10000, false]);

        await panel.locator('.insp-cue-row[data-cue="B"] .insp-cue-letter').click();
        await frame(page);
        assert.equal(await panel.locator('h2').textContent(), 'CUE B');
        await page.getByRole('button', { name: 'Jump to Cue' }).click();
        assert.equal(await page.evaluate(() => window.app.stateManager.get('playback.currentTime')), 4321);
        await page.getByRole('button', { name: 'Clear Cue' }).click();
        assert.deepEqual((await cues(page))[1], ['B', null, false]);
        // Clearing the selected cue deselects it: the project settings come back and its marker is gone.
        assert.equal(await page.evaluate(() => window.app.stateManager.get('ui.selectedCue')), null);
        assert.equal(await page.locator('#ruler .cue-marker[data-cue-id="B"]').count(), 0);
        assert.equal(await panel.locator('.insp-cue-row').count(), 4);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});
