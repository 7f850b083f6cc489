// The keyboard on the real page in Chromium with real key presses: each page
// shortcut once, shortcuts typed into a field, and editing clips without a
// mouse (Tab into the timeline, clip navigation, nudge, resize, delete,
// letting go). One browser for the file.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

const get = (page, path) => page.evaluate((p) => window.app.stateManager.get(p), path);
const active = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const clipIds = (page) => page.evaluate(() => window.app.stateManager.get('project.tracks').map((t) => t.clips.map((c) => c.id)));
const clipById = (page, id) => page.evaluate((cid) => window.app.stateManager.get('project.tracks').flatMap((t) => t.clips).find((c) => c.id === cid), id);

/**
 * Two LED tracks whose clip lists are not in time order, and an empty audio
 * track: L1 [b 4000, a 0], L2 [d 5000, c 3000, e 1000]; snapping as given.
 */
async function openShow({ snap = true, grid = 500 } = {}) {
    const page = await studio.open();
    await page.evaluate(([snapEnabled, gridSize]) => {
        const clip = (id, startTime, duration = 1000) => ({ id, type: 'solid', startTime, duration, props: { color: '#ff0000' } });
        window.app.stateManager.update((s) => {
            s.project.tracks = [
                { id: 'L1', type: 'led', label: 'One', groupId: 'g_all', clips: [clip('b', 4000), clip('a', 0, 300)] },
                { id: 'L2', type: 'led', label: 'Two', groupId: 'g_all', clips: [clip('d', 5000), clip('c', 3000), clip('e', 1000)] },
                { id: 'AU', type: 'audio', label: 'Audio', groupId: null, clips: [] },
            ];
            s.ui.snapEnabled = snapEnabled;
            s.ui.gridSize = gridSize;
            s.ui.zoom = 20;
        });
        window.app.stateManager.clearHistory();
        window.app.frames.flushNow();
    }, [snap, grid]);
    await frame(page);
    return page;
}

/** Records the project commands instead of running the project service. */
const stubProjectService = (page) => page.evaluate(() => {
    window.__projectCalls = [];
    const service = window.app.projectService;
    const record = (name) => async (...args) => {
        window.__projectCalls.push([name, ...args.filter((a) => a !== undefined)]);
        return name === 'save' ? { success: true, message: '' } : { success: false, message: 'Load cancelled' };
    };
    service.save = record('save');
    service.createNew = record('createNew');
    service.load = record('load');
});

describe('page-wide shortcuts', () => {
    it('each shortcut of the table once', async () => {
        const page = await openShow();
        await stubProjectService(page);
        const blur = () => page.evaluate(() => document.activeElement?.blur());
        const projectCalls = () => page.evaluate(() => window.__projectCalls.splice(0));
        const select = (ids) => page.evaluate((s) => window.app.timelineController.selectClips(s), ids);
        const clipCount = async () => (await clipIds(page)).flat().length;

        // [keys, before, check]
        const rows = [
            ['Control+z', () => page.evaluate(() => window.app.timelineController.addTrack('led')),
                async () => assert.equal((await get(page, 'project.tracks')).length, 3)],
            ['Control+Shift+Z', null, async () => assert.equal((await get(page, 'project.tracks')).length, 4)],
            ['Control+s', null, async () => assert.deepEqual(await projectCalls(), [['save']])],
            ['Control+Shift+S', null, async () => assert.deepEqual(await projectCalls(), [['save', null, true]])],
            ['Control+n', null, async () => assert.deepEqual(await projectCalls(), [['createNew', true]])],
            ['Control+o', null, async () => assert.deepEqual(await projectCalls(), [['load']])],
            ['Alt+1', null, async () => assert.equal(await page.getAttribute('#btn-toggle-palette', 'aria-pressed'), 'false')],
            ['Alt+2', null, async () => assert.equal(await page.getAttribute('#btn-toggle-preview', 'aria-pressed'), 'false')],
            ['Alt+3', null, async () => assert.equal(await page.getAttribute('#btn-toggle-inspector', 'aria-pressed'), 'false')],
            ['Alt+t', null, async () => assert.match(await page.getAttribute('html', 'data-theme'), /light/)],
            ['Control+c', () => select(['a']), async () => assert.deepEqual((await get(page, 'clipboard')).map((c) => c.id), ['a'])],
            ['Control+v', null, async () => assert.equal(await clipCount(), 6)],
            ['Control+d', null, async () => assert.equal(await clipCount(), 7)],
            ['Delete', () => select(['b']), async () => assert.ok(!(await clipIds(page))[0].includes('b'))],
            ['Space', null, async () => assert.equal(await get(page, 'playback.isPlaying'), true)],
            ['Space', null, async () => assert.equal(await get(page, 'playback.isPlaying'), false)],
            ['Shift+2', () => page.evaluate(() => window.app.timelineController.setCurrentTime(2500)),
                async () => assert.deepEqual(await get(page, 'project.cues.1'), { id: 'B', timeMs: 2500, enabled: true })],
            ['2', () => page.evaluate(() => window.app.timelineController.setCurrentTime(9000)),
                async () => assert.equal(await get(page, 'playback.currentTime'), 2500)],
            ['Escape', () => page.evaluate(() => document.getElementById('about-modal').setAttribute('aria-hidden', 'false')),
                async () => assert.equal(await page.getAttribute('#about-modal', 'aria-hidden'), 'true')],
        ];
        for (const [keys, prepare, check] of rows) {
            if (prepare) await prepare();
            await blur();
            await page.keyboard.press(keys);
            await frame(page);
            await check();
        }
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    it('typed into a text field: Ctrl+Z is the studio\'s undo, Ctrl+C, digits and Space stay the field\'s', async () => {
        const page = await openShow();
        await page.evaluate(() => {
            window.app.timelineController.selectClips(['a']);
            window.app.cueController.setCue('A', 4000);
        });
        const field = page.locator('#inspector-content input[type="text"]').first();
        await field.click();
        await field.fill('show 1 2');
        await page.keyboard.press('Control+a');
        await page.keyboard.press('Control+c');
        assert.equal(await get(page, 'clipboard'), null, 'the clip clipboard is left alone');
        await page.keyboard.type(' 1');
        await page.keyboard.press('Space');
        assert.equal(await get(page, 'playback.currentTime'), 0, 'no cue jump');
        assert.equal(await get(page, 'playback.isPlaying'), false);
        assert.match(await field.inputValue(), /1 $/);
        await page.keyboard.press('Control+z');
        assert.equal(await get(page, 'project.cues.0.timeMs'), null, 'the cue set before was undone');
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});

describe('clip navigation', () => {
    it('Tab into the timeline, Tab and Shift+Tab in stored order with both ends held, Up and Down across tracks', async () => {
        const page = await openShow();
        // Tab from the toolbar reaches the first clip box in document order without selecting it.
        await page.focus('#btn-zoom-selection');
        for (let i = 0; i < 80 && !(await active(page)).startsWith('clip-'); i++) await page.keyboard.press('Tab');
        assert.equal(await active(page), 'clip-b');
        assert.deepEqual(await get(page, 'selection'), []);
        assert.equal(await page.getAttribute('#clip-b', 'aria-label'), 'solid clip at 4 seconds, duration 1 seconds');

        // [key, focused and selected afterwards]
        const steps = [
            ['Shift+Tab', 'b'], ['Tab', 'a'], ['Tab', 'd'], ['Tab', 'c'], ['Tab', 'e'], ['Tab', 'e'],
            ['ArrowUp', 'a'], ['ArrowDown', 'e'], ['ArrowDown', 'e'], ['Shift+Tab', 'c'], ['ArrowUp', 'b'],
        ];
        for (const [key, id] of steps) {
            await page.keyboard.press(key);
            await frame(page);
            assert.equal(await active(page), `clip-${id}`, key);
            if (key !== 'Shift+Tab' || id !== 'b') assert.deepEqual(await get(page, 'selection'), [id], key);
        }
        assert.equal(await page.getAttribute('#clip-b', 'aria-pressed'), 'true');
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    it('nudge with and without snapping, Shift-resize to 100 ms, Delete, Escape', async () => {
        for (const [snap, right] of [[true, 4500], [false, 4250]]) {
            const page = await openShow({ snap, grid: 500 });
            await page.focus('#clip-b');
            await page.keyboard.press('Enter');
            await page.keyboard.press('ArrowRight');
            await frame(page);
            assert.equal((await clipById(page, 'b')).startTime, right);
            assert.equal(await active(page), 'clip-b', 'focus comes back after the rebuild');
            await page.keyboard.press('ArrowRight', { delay: 0 });
            await page.keyboard.press('Control+z');
            await frame(page);
            assert.equal((await clipById(page, 'b')).startTime, right, 'one undo step per key press');
            await page.close();
        }

        const page = await openShow({ snap: true, grid: 1000 });
        await page.focus('#clip-a');
        await page.keyboard.press('Enter');
        await page.keyboard.press('Shift+ArrowLeft');
        await frame(page);
        assert.equal((await clipById(page, 'a')).duration, 100);
        await page.keyboard.press('ArrowLeft');
        assert.equal((await clipById(page, 'a')).startTime, 0);
        // Right on a clip that is not selected moves nothing.
        await page.focus('#clip-b');
        await page.keyboard.press('ArrowRight');
        assert.equal((await clipById(page, 'b')).startTime, 4000);

        // Delete on a focused clip removes the selection once and focuses the first remaining box.
        await page.keyboard.press('Enter');
        await page.keyboard.press('Delete');
        await frame(page);
        assert.deepEqual(await clipIds(page), [['a'], ['d', 'c', 'e'], []]);
        assert.equal(await active(page), 'clip-a');
        assert.equal(await page.locator('#toast').textContent(), 'Deleted 1 clip(s)');

        // Escape lets go of the clip and a selected cue: the inspector shows the project settings.
        await page.keyboard.press('Enter');
        await page.evaluate(() => {
            window.app.cueController.setCue('A', 1000);
            window.app.cueController.selectCue('A');
            document.getElementById('clip-a').focus();
        });
        await page.keyboard.press('Escape');
        await frame(page);
        assert.deepEqual([await get(page, 'selection'), await get(page, 'ui.selectedCue')], [[], null]);
        assert.equal(await active(page), 'BODY');
        assert.equal(await page.locator('#inspector-content .insp-cue-row').count(), 4);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});
