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
        // Three tracks added, one renamed; names taken as offered are no steps of their own.
        assert.equal(await page.evaluate(() => window.app.stateManager.getHistoryInfo().undoCount), 4);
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

describe('rubber band', () => {
    // L1 p0…p59 at 0, 2, 4 … s; L2 q0…q59 half a second later; L3 r0…r59 as L1; 1 s each; 120 s show at zoom 50.
    const LONG = Object.freeze(['p', 'q', 'r'].map((prefix, t) => ({
        id: `L${t + 1}`, type: 'led', label: `Lane ${t + 1}`, groupId: 'g_all',
        clips: Array.from({ length: 60 }, (_, i) => clip(`${prefix}${i}`, i * 2000 + (t === 1 ? 500 : 0))),
    })));
    const openLong = async () => {
        const page = await openShow({ tracks: LONG });
        await page.setViewportSize({ width: 1280, height: 720 });
        await page.evaluate(() => {
            window.app.stateManager.update((s) => { s.project.duration = 120000; }, { skipHistory: true });
            window.app.frames.flushNow();
        });
        await frame(page);
        return page;
    };
    /** Viewport point of time `ms` in the middle of lane `lane` (0-based). */
    const at = (page, ms, lane) => page.evaluate(([t, i]) => {
        const scroll = document.getElementById('timeline-scroll-area');
        const laneEl = document.querySelectorAll('#tracks-container .track-lane')[i];
        const r = laneEl.getBoundingClientRect();
        return [scroll.getBoundingClientRect().left - scroll.scrollLeft + (t / 1000) * 50, r.top + r.height / 2];
    }, [ms, lane]);
    const bandShown = (page) => page.evaluate(() => document.querySelectorAll('.rubber-band').length);

    it('across two lanes with auto-scroll at the edge: the clips it touches by their times, drawn or not', async () => {
        const page = await openLong();
        const [x0, y0] = await at(page, 1700, 0);
        const [, y1] = await at(page, 1700, 1);
        const view = await page.locator('#timeline-scroll-area').boundingBox();
        await page.mouse.move(x0, y0);
        await page.mouse.down();
        await page.mouse.move(x0 + 200, y1, { steps: 4 });
        assert.equal(await bandShown(page), 1);
        assert.deepEqual(await get(page, 'selection'), ['p1', 'p2', 'q1', 'q2'], 'selected while drawn: p1, p2 (2–5 s) and q1, q2 (2.5–5.5 s) reach 1.7–5.7 s');
        // Held against the right edge, the view scrolls and the band follows.
        const edgeX = view.x + view.width - 4;
        await page.mouse.move(edgeX, y1, { steps: 2 });
        await page.waitForFunction(() => document.getElementById('timeline-scroll-area').scrollLeft > 2500, null, { timeout: 10000 });
        await page.mouse.up();
        await frame(page);
        assert.equal(await bandShown(page), 0, 'the band goes with the release');
        const { scrollLeft, selection, drawn } = await page.evaluate(() => ({
            scrollLeft: document.getElementById('timeline-scroll-area').scrollLeft,
            selection: window.app.stateManager.get('selection'),
            drawn: [...document.querySelectorAll('#tracks-container .clip')].map((b) => b.dataset.clipId),
        }));
        const end = ((scrollLeft + edgeX - view.x) / 50) * 1000;
        const expected = LONG.slice(0, 2).flatMap((t) => t.clips.filter((c) => c.startTime <= end && c.startTime + c.duration >= 1700).map((c) => c.id));
        assert.deepEqual([...selection].sort(), [...expected].sort());
        assert.ok(selection.includes('p1') && !drawn.includes('p1'), 'p1 is selected though its box is no longer drawn');
        assert.ok(!selection.some((id) => id.startsWith('r')), 'the third lane was not reached');
        assert.deepEqual(page.errors.map(String), []);
        await page.close();
    });

    it('a press and release without movement clears; Ctrl adds; Escape gives back the selection of the press', async () => {
        const page = await openLong();
        await page.evaluate(() => window.app.timelineController.selectClips(['q0']));
        const [x0, y0] = await at(page, 1700, 0);
        await page.mouse.click(x0, y0);
        await frame(page);
        assert.deepEqual([await get(page, 'selection'), await bandShown(page)], [[], 0]);

        await page.evaluate(() => window.app.timelineController.selectClips(['q0']));
        const [x1] = await at(page, 3500, 0);
        await page.keyboard.down('Control');
        await page.mouse.move(x0, y0 - 10);
        await page.mouse.down();
        await page.mouse.move(x1, y0 + 10, { steps: 3 });
        await page.mouse.up();
        await page.keyboard.up('Control');
        assert.deepEqual(await get(page, 'selection'), ['q0', 'p1']);

        await page.mouse.move(x0, y0);
        await page.mouse.down();
        await page.mouse.move(x1, y0 + 200, { steps: 3 });
        assert.deepEqual(await get(page, 'selection'), ['p1', 'q1', 'r1']);
        await page.keyboard.press('Escape');
        assert.deepEqual([await get(page, 'selection'), await bandShown(page)], [[], 0], 'the press had cleared the selection');
        await page.mouse.up();
        await page.close();
    });
});

describe('clip colours', () => {
    it('solid, two-colour and rainbow clips show what they light, with the effect\'s icon and name; the view setting brings type colours back', async () => {
        const page = await openShow({ tracks: [{ id: 'L1', type: 'led', label: 'One', groupId: 'g_all', clips: [
            clip('s', 0, 2000, 'solid', { color: '#ffff00' }),
            clip('g', 3000, 2000, 'glitch', { color: '#ff0000', color2: '#0000ff', amount: 0.2 }),
            clip('r', 6000, 2000, 'rainbow', { speed: 1, frequency: 1 }),
        ] }] });
        const look = () => page.$$eval('#tracks-container .clip', (boxes) => Object.fromEntries(boxes.map((b) => {
            const style = getComputedStyle(b);
            return [b.dataset.clipId, {
                color: style.backgroundColor, image: style.backgroundImage.replace(/\s+/g, ' '), ink: style.color,
                icon: b.querySelector('.clip-icon').className, name: b.querySelector('.clip-label').textContent,
            }];
        })));
        const own = await look();
        assert.deepEqual(own.s, { color: 'rgb(255, 255, 0)', image: 'none', ink: 'rgb(0, 0, 0)', icon: 'fas fa-square clip-icon', name: 'Solid Color' });
        assert.equal(own.g.image, 'linear-gradient(90deg, rgb(255, 0, 0) 50%, rgb(0, 0, 255) 50%)');
        assert.deepEqual([own.g.ink, own.g.name, own.g.icon], ['rgb(255, 255, 255)', 'Glitch', 'fas fa-bug clip-icon']);
        assert.match(own.r.image, /^linear-gradient\(90deg, rgb\(255, 0, 0\), rgb\(255, 165, 0\), rgb\(255, 255, 0\)/);
        assert.equal(await page.getAttribute('#btn-clip-colors', 'aria-pressed'), 'true');

        // A new colour from the inspector's write path shows at once.
        await page.evaluate(() => window.app.timelineController.updateClipProps('s', { color: '#00ff00' }));
        await frame(page);
        assert.equal((await look()).s.color, 'rgb(0, 255, 0)');

        await click(page, '#btn-clip-colors');
        assert.equal(await get(page, 'ui.clipColors'), 'type');
        assert.equal(await page.getAttribute('#btn-clip-colors', 'aria-pressed'), 'false');
        const typed = await look();
        assert.deepEqual([typed.s.color, typed.g.image, typed.s.name], ['rgb(63, 81, 181)', 'repeating-linear-gradient(45deg, rgb(0, 0, 0) 0px, rgb(0, 0, 0) 5px, rgb(0, 255, 0) 5px, rgb(0, 255, 0) 10px)', 'Solid Color']);
        await click(page, '#btn-clip-colors');
        assert.equal((await look()).s.color, 'rgb(0, 255, 0)');
        assert.equal(await get(page, 'ui.clipColors'), 'clip');
        assert.deepEqual(page.errors.map(String), []);
        await page.close();
    });
});
