// A large show on the real page in Chromium: only the clip boxes near the
// view are drawn, and every way of reaching a clip still reaches those off
// screen (scrolling, selection marks, Tab and arrow keys, a drag of a
// selection that reaches beyond the view). One browser, one page.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { startStudio } from './harness.js';
import { installShow } from './lib/shows.js';

const TRACKS = 40;
const PER_TRACK = 100;
const LAST = PER_TRACK - 1;

let studio;
let page;
before(async () => {
    studio = await startStudio();
    page = await studio.open({ viewport: { width: 1280, height: 800 } });
    await page.evaluate(installShow, { ledTracks: TRACKS, clipsPerTrack: PER_TRACK });
    await page.evaluate(() => {
        window.app.stateManager.update((s) => { s.ui.snapEnabled = false; s.ui.zoom = 50; }, { skipHistory: true });
        window.app.stateManager.clearHistory();
        window.app.frames.flushNow();
    });
    await frame();
});
after(async () => { await studio?.stop(); });

function frame() {
    return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}
const scrollTo = async (left, top = 0) => {
    await page.evaluate(([x, y]) => {
        const scroll = document.getElementById('timeline-scroll-area');
        scroll.scrollLeft = x;
        scroll.scrollTop = y;
    }, [left, top]);
    await frame();
};
const hasBox = (id) => page.evaluate((cid) => Boolean(document.getElementById(`clip-${cid}`)), id);
/** Whether the box of `id` lies within the scroll area's visible rectangle. */
const boxVisible = (id) => page.evaluate((cid) => {
    const box = document.getElementById(`clip-${cid}`)?.getBoundingClientRect();
    const view = document.getElementById('timeline-scroll-area').getBoundingClientRect();
    return Boolean(box) && box.left >= view.left - 1 && box.right <= view.right + 1 && box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
}, id);
const clipStart = (id) => page.evaluate((cid) => window.app.stateManager.get('project.tracks').flatMap((t) => t.clips).find((c) => c.id === cid).startTime, id);

describe('clip boxes near the view', () => {
    it('draws the boxes within a screen of the view, and those at the new place after scrolling', async () => {
        await scrollTo(0);
        const count = await page.evaluate(() => document.querySelectorAll('#tracks-container .clip').length);
        assert.ok(count > 0 && count < TRACKS * PER_TRACK / 2, `${count} boxes for ${TRACKS * PER_TRACK} clips`);
        assert.equal(await hasBox('c_0_0'), true);
        assert.equal(await hasBox(`c_0_${LAST}`), false);
        // Positions are those of a full draw: 2.5 s per clip at zoom 50.
        assert.equal(await page.evaluate(() => document.getElementById('clip-c_0_1').style.left), '125px');

        await page.evaluate((id) => window.app.timelineController.selectClips([id]), `c_3_${LAST}`);
        await scrollTo(1e9);
        assert.equal(await hasBox(`c_0_${LAST}`), true);
        assert.equal(await hasBox('c_0_0'), false);
        assert.equal(await page.evaluate((id) => document.getElementById(`clip-${id}`).classList.contains('selected'), `c_3_${LAST}`), true);
        const marked = await page.evaluate(() => [...document.querySelectorAll('.clip.selected')].map((b) => b.dataset.clipId));
        assert.deepEqual(marked, [`c_3_${LAST}`]);
        await scrollTo(0);
        assert.equal(await hasBox(`c_3_${LAST}`), false);
    });

    it('Shift+Tab and the arrow keys reach clips off screen: scrolled to, focused and selected', async () => {
        // A box far down, focused; then the view goes back to the top-left corner.
        await scrollTo(0, 1e9);
        await page.evaluate((id) => document.getElementById(`clip-${id}`).focus(), `c_${TRACKS - 1}_0`);
        await scrollTo(0, 0);
        assert.equal(await hasBox(`c_${TRACKS - 1}_0`), true, 'the focused box stays drawn');

        // Before the first clip of the last track: the last clip of the track above, at the far end.
        await page.keyboard.press('Shift+Tab');
        await frame();
        const target = `c_${TRACKS - 2}_${LAST}`;
        assert.equal(await page.evaluate(() => document.activeElement?.dataset.clipId), target);
        assert.deepEqual(await page.evaluate(() => window.app.stateManager.get('selection')), [target]);
        assert.equal(await boxVisible(target), true);

        await page.keyboard.press('ArrowUp');
        await frame();
        const above = `c_${TRACKS - 3}_${LAST}`;
        assert.equal(await page.evaluate(() => document.activeElement?.dataset.clipId), above);
        assert.equal(await boxVisible(above), true);
    });

    it('a drag moves the selected clips without boxes too, in one undo step', async () => {
        await scrollTo(0, 0);
        const far = `c_${TRACKS - 1}_${LAST}`;
        const before = { near: await clipStart('c_0_1'), far: await clipStart(far) };
        await page.evaluate((ids) => window.app.timelineController.selectClips(ids), ['c_0_1', far]);
        await frame();
        assert.equal(await hasBox(far), false);
        const box = await page.locator('#clip-c_0_1').boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width / 2 + 50, box.y + box.height / 2, { steps: 5 });
        await page.mouse.move(box.x + box.width / 2 + 100, box.y + box.height / 2, { steps: 5 });
        await page.mouse.up();
        await frame();
        assert.equal(await clipStart('c_0_1'), before.near + 2000);
        assert.equal(await clipStart(far), before.far + 2000);
        await page.evaluate(() => window.app.undoController.undo());
        await frame();
        assert.equal(await clipStart('c_0_1'), before.near);
        assert.equal(await clipStart(far), before.far);
    });
});
