// Timeline ergonomics on the real page in Chromium, with the real mouse and
// keyboard: Space after a click and after Tab, track names, range and
// select-all, the cue buttons and markers, rubber-band selection, clip
// colours. One browser for the file.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

const get = (page, path) => page.evaluate((p) => window.app.stateManager.get(p), path);
const clip = (id, startTime, duration = 1000, type = 'solid', props = { color: '#ff0000' }) => ({ id, type, startTime, duration, props });

/**
 * Tracks: L1 [a 0, b 2000, c 4000, d 6000] (clip list not in time order for
 * c and b), L2 [e 1000, f 5000], an empty audio track AU; zoom 50, snapping off.
 */
const SHOW = Object.freeze([
    { id: 'L1', type: 'led', label: 'One', groupId: 'g_all', clips: [clip('a', 0), clip('c', 4000), clip('b', 2000), clip('d', 6000)] },
    { id: 'L2', type: 'led', label: 'Two', groupId: 'g_all', clips: [clip('e', 1000), clip('f', 5000)] },
    { id: 'AU', type: 'audio', label: 'Audio', groupId: null, clips: [] },
]);

async function openShow({ tracks = SHOW, zoom = 50 } = {}) {
    const page = await studio.open();
    await page.evaluate(([given, z]) => {
        window.app.stateManager.update((s) => {
            s.project.tracks = given;
            s.ui.snapEnabled = false;
            s.ui.zoom = z;
            s.selection = [];
        });
        window.app.stateManager.clearHistory();
        window.app.frames.flushNow();
    }, [tracks, zoom]);
    await frame(page);
    return page;
}

const centre = async (page, selector) => {
    const b = await page.locator(selector).boundingBox();
    return [b.x + b.width / 2, b.y + b.height / 2];
};
const click = async (page, selector, modifiers = []) => {
    const [x, y] = await centre(page, selector);
    for (const m of modifiers) await page.keyboard.down(m);
    await page.mouse.click(x, y);
    for (const m of modifiers) await page.keyboard.up(m);
    await frame(page);
};
const playing = (page) => get(page, 'playback.isPlaying');

describe('Space', () => {
    it('plays and pauses after a mouse click on a clip; the click selected it', async () => {
        const page = await openShow();
        await click(page, '#clip-b');
        assert.deepEqual(await get(page, 'selection'), ['b']);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'clip-b');
        await page.keyboard.press('Space');
        assert.equal(await playing(page), true);
        await page.keyboard.press('Space');
        assert.equal(await playing(page), false);
        // A Ctrl-click that adds a second clip: Space still plays, the selection stays.
        await click(page, '#clip-e', ['Control']);
        await page.keyboard.press('Space');
        assert.deepEqual([await playing(page), await get(page, 'selection')], [true, ['b', 'e']]);
        await page.keyboard.press('Space');
        await page.close();
    });

    it('on a clip reached with Tab selects it first, then plays', async () => {
        const page = await openShow();
        // From the playhead handle, the last control before the clips.
        await page.focus('#playhead-handle');
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'clip-a');
        assert.deepEqual(await get(page, 'selection'), [], 'Tab does not select');
        await page.keyboard.press('Space');
        assert.deepEqual([await get(page, 'selection'), await playing(page)], [['a'], false]);
        await page.keyboard.press('Space');
        assert.equal(await playing(page), true, 'the only selected clip: Space plays');
        await page.keyboard.press('Space');
        // Tab between clips selects the next one alone: Space plays at once.
        await page.keyboard.press('Tab');
        assert.deepEqual(await get(page, 'selection'), ['c']);
        await page.keyboard.press('Space');
        assert.equal(await playing(page), true);
        await page.keyboard.press('Space');
        await page.close();
    });
});

describe('track names', () => {
    const labels = (page) => page.evaluate(() => window.app.stateManager.get('project.tracks').map((t) => t.label));
    const nameField = (page) => page.evaluate(() => {
        const field = document.activeElement;
        if (!field || !field.classList.contains('track-label-input')) return null;
        return { value: field.value, selected: field.value.slice(field.selectionStart, field.selectionEnd), track: field.closest('.track-header').dataset.trackId };
    });

    it('a new track gets a name of its own and opens it for typing', async () => {
        const page = await openShow({ tracks: [{ id: 'L1', type: 'led', label: 'LED Track', groupId: 'g_all', clips: [] }] });
        await click(page, '#btn-add-track-led');
        const field = await nameField(page);
        assert.deepEqual([field?.value, field?.selected], ['LED Track 2', 'LED Track 2']);
        await page.keyboard.type('Drums');
        await page.keyboard.press('Enter');
        await click(page, '#btn-add-track-led');
        assert.equal((await nameField(page))?.value, 'LED Track 2', 'the name "Drums" freed nothing, "LED Track 2" is free again');
        // Leaving the field keeps the name offered.
        await click(page, '#btn-add-track-audio');
        assert.equal((await nameField(page))?.value, 'Audio Track');
        await page.keyboard.press('Escape');
        await frame(page);
        assert.deepEqual(await labels(page), ['LED Track', 'Drums', 'LED Track 2', 'Audio Track']);
        await page.close();
    });

    it('a double-click on a name renames the track; Escape keeps the old name; the tooltip says so', async () => {
        const page = await openShow();
        const name = page.locator('.track-header[data-track-id="L2"] .track-label');
        assert.equal(await name.getAttribute('title'), 'Double-click to rename');
        await name.dblclick();
        assert.equal((await nameField(page))?.track, 'L2');
        await page.keyboard.type('Lasers');
        await page.keyboard.press('Escape');
        await frame(page);
        assert.equal((await labels(page))[1], 'Two');
        await name.dblclick();
        await page.keyboard.type('Lasers');
        await page.keyboard.press('Enter');
        await frame(page);
        assert.equal((await labels(page))[1], 'Lasers');
        assert.equal(await page.locator('.track-header[data-track-id="L2"] .track-label').textContent(), 'Lasers');
        await page.close();
    });
});

describe('range and all', () => {
    const status = (page) => page.textContent('#status-selection');

    it('Shift+click takes the clips between the last clicked one and this one on its track, in time order', async () => {
        const page = await openShow();
        await click(page, '#clip-a');
        await click(page, '#clip-c', ['Shift']);
        assert.deepEqual(await get(page, 'selection'), ['a', 'b', 'c']);
        assert.equal(await status(page), 'Selection: 3 clips · 00:00.00–00:05.00 (5.00 s)');
        assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.clip.selected')].map((b) => b.dataset.clipId).sort()), ['a', 'b', 'c']);
        // The anchor stays: a second Shift+click reaches from it again.
        await click(page, '#clip-b', ['Shift']);
        assert.deepEqual(await get(page, 'selection'), ['a', 'b']);
        // Another track: a plain selection there, which becomes the anchor.
        await click(page, '#clip-e', ['Shift']);
        assert.deepEqual(await get(page, 'selection'), ['e']);
        // Ctrl toggles as before; Ctrl+Shift adds the range.
        await click(page, '#clip-d', ['Control']);
        await click(page, '#clip-f', ['Control', 'Shift']);
        assert.deepEqual(await get(page, 'selection'), ['e', 'd', 'f']);
        assert.equal(await status(page), 'Selection: 3 clips · 00:01.00–00:07.00 (6.00 s)');
        await page.close();
    });

    it('Ctrl+A selects the focused clip\'s track, or everything; Ctrl+Shift+A every track; in a field it selects the text', async () => {
        const page = await openShow();
        await page.keyboard.press('Control+a');
        assert.deepEqual(await get(page, 'selection'), ['a', 'c', 'b', 'd', 'e', 'f']);
        await click(page, '#clip-f');
        await page.keyboard.press('Control+a');
        await frame(page);
        assert.deepEqual(await get(page, 'selection'), ['e', 'f']);
        assert.equal(await status(page), 'Selection: 2 clips · 00:01.00–00:06.00 (5.00 s)');
        await page.keyboard.press('Control+Shift+A');
        assert.equal((await get(page, 'selection')).length, 6);
        await page.locator('.track-header[data-track-id="L1"] .track-label').dblclick();
        await page.keyboard.press('Control+a');
        assert.equal((await get(page, 'selection')).length, 6);
        assert.equal(await page.evaluate(() => String(document.getSelection()) || document.activeElement.value.slice(document.activeElement.selectionStart, document.activeElement.selectionEnd)), 'One');
        await page.keyboard.press('Escape');
        await page.close();
    });
});

describe('cues at hand', () => {
    it('the toolbar sets cues A–D at the playhead; a selected marker stands out; clips and a cue are selected together', async () => {
        const page = await openShow();
        const titles = await page.$$eval('.cue-buttons .cue-btn', (buttons) => buttons.map((b) => b.title));
        assert.deepEqual(titles, [1, 2, 3, 4].map((n) => `Set Cue ${'ABCD'[n - 1]} at Playhead (Shift+${n})`));
        await page.evaluate(() => window.app.timelineController.setCurrentTime(2500));
        await click(page, '#btn-set-cue-b');
        const cueB = (await get(page, 'project.cues')).find((c) => c.id === 'B');
        assert.deepEqual([cueB.timeMs, cueB.enabled], [2500, true]);
        assert.deepEqual(await page.$$eval('.cue-btn.is-set', (b) => b.map((x) => x.dataset.cueId)), ['B']);
        assert.equal(await page.$eval('#btn-set-cue-b', (b) => getComputedStyle(b).color), 'rgb(34, 197, 94)');

        // Selected or not: the letter's badge shows it.
        const label = () => page.$eval('.cue-marker[data-cue-id="B"] .cue-label', (l) => ({ bg: getComputedStyle(l).backgroundColor, color: getComputedStyle(l).color }));
        assert.deepEqual(await label(), { bg: 'rgba(0, 0, 0, 0)', color: 'rgb(34, 197, 94)' });
        await click(page, '#clip-a');
        await click(page, '.cue-marker[data-cue-id="B"]', ['Control']);
        assert.deepEqual([await get(page, 'selection'), await get(page, 'ui.selectedCue')], [['a'], 'B']);
        assert.deepEqual(await label(), { bg: 'rgb(34, 197, 94)', color: 'rgb(255, 255, 255)' });
        await click(page, '#clip-e', ['Control']);
        assert.deepEqual([await get(page, 'selection'), await get(page, 'ui.selectedCue')], [['a', 'e'], 'B']);
        assert.equal(await page.textContent('#status-selection'), 'Selection: 2 clips · 00:00.00–00:02.00 (2.00 s) + Cue B');
        // A plain click on the marker selects the cue alone, as before.
        await click(page, '.cue-marker[data-cue-id="B"]');
        assert.deepEqual([await get(page, 'selection'), await get(page, 'ui.selectedCue')], [[], 'B']);
        assert.deepEqual(page.errors.map(String), []);
        await page.close();
    });
});
