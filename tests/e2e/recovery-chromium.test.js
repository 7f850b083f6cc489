// Nothing lost in the online version: a tab closed with unsaved work (music
// included) leaves its journal in IndexedDB, and the next visit offers it;
// Recover brings the document and its audio back, Later keeps the offer for
// another time, Discard removes it; a page that is still open is not offered
// to another; the browser asks before a page with unsaved work is left.

import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { startStudio, frame } from './harness.js';
import { defineWavMaker } from './lib/fixtures.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });
afterEach(async () => { await studio.closePages(); });

const offerText = (page) => page.evaluate(() => {
    const m = document.getElementById('choice-modal');
    return m.getAttribute('aria-hidden') === 'false' ? document.getElementById('choice-message').textContent : null;
});
const waitOffer = (page) => page.waitForFunction(() => document.getElementById('choice-modal').getAttribute('aria-hidden') === 'false', null, { timeout: 5000 });
const choose = (page, key) => page.click(`#choice-buttons [data-choice="${key}"]`);

/** Edits a user makes: three clips and music on the audio track; resolves once the journal holds them. */
async function makeWork(page) {
    await page.evaluate(defineWavMaker);
    await page.evaluate(async () => {
        const app = window.app;
        const file = window.makeWavFile({ seconds: 0.25 });
        await app.audioService.loadAudioFile(file, 'audio_t1');
        const c = app.timelineController;
        c.addClip('t1', { id: 'a1', type: 'audio', startTime: 0, duration: 250, bufferId: 'audio_t1', props: { name: 'tone.wav' } });
        for (let k = 0; k < 3; k++) c.addClip('t2', { id: `c${k}`, type: 'chase', startTime: k * 4000, duration: 3000, props: { color: '#00ff00', speed: 1, width: 0.1 } });
        c.updateClip('c1', { startTime: 4500 });
        await app.recovery.journal.flush();
    });
    return page.evaluate(() => JSON.stringify(window.app.stateManager.get('project')));
}

describe('recovery in the browser', () => {
    it('a closed tab\'s work is offered on the next visit and comes back with its music', async () => {
        const first = await studio.open();
        const project = await makeWork(first);
        await first.close(); // as a crash or a closed tab: nothing saved on the way out
        const next = await studio.open({ journals: true });
        await waitOffer(next);
        assert.match(await offerText(next), /^Recover My Show — unsaved changes from .+ \(5 edits\)\?$/);
        await choose(next, 'recover');
        await next.waitForFunction(() => window.app.stateManager.get('isDirty') === true);
        assert.equal(await next.evaluate(() => JSON.stringify(window.app.stateManager.get('project'))), project);
        await next.waitForFunction(() => window.app.audioService.getBuffer('audio_t1')?.duration > 0.2);
        assert.match(await next.evaluate(() => window.app.stateManager.get('audioLibrary').audio_t1), /^data:audio\/wav;base64,/);
        await frame(next);
        assert.equal(await next.$$eval('#tracks-container .clip', (els) => els.length), 4);
        assert.equal(await next.textContent('#toast'), 'Recovered My Show (5 edits)');
        // The recovered work is journaled again by this page, and the old journal is gone.
        const journals = await next.evaluate(async () => (await window.app.recovery.store.list()).map((j) => j.live));
        assert.deepEqual(journals, [true]);
    });

    it('Later keeps the offer, Discard removes it; a page still open is never offered', async () => {
        const first = await studio.open();
        await makeWork(first);
        await first.close();
        const later = await studio.open({ journals: true });
        await waitOffer(later);
        await choose(later, 'later');
        assert.equal(await later.evaluate(() => window.app.stateManager.get('isDirty')), false);
        await later.close();
        const again = await studio.open({ journals: true });
        await waitOffer(again);
        await choose(again, 'discard');
        await again.evaluate(() => window.app.timelineController.addClip('t2', { id: 'x', type: 'solid', startTime: 0, duration: 1000, props: {} }));
        await again.evaluate(() => window.app.recovery.journal.flush());
        // `again` is open and its journal live: another page is not offered it.
        const other = await studio.open({ journals: true });
        await other.waitForTimeout(800);
        assert.equal(await offerText(other), null);
        const left = await other.evaluate(async () => (await window.app.recovery.store.list()).length);
        assert.equal(left, 1, 'only the open page\'s journal');
    });

    it('Menu → Recover… lists the work waiting with its date and size, and recovers it', async () => {
        const first = await studio.open();
        await makeWork(first);
        await first.close();
        const page = await studio.open({ journals: true });
        await waitOffer(page);
        await choose(page, 'later');
        await page.click('#btn-menu');
        await page.click('#menu-content .menu-item[data-action="recover"]');
        await page.waitForSelector('#recover-modal[aria-hidden="false"]');
        const rows = await page.$$eval('#recover-list tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
        assert.equal(rows.length, 1);
        assert.equal(rows[0][0], 'My Show');
        assert.match(rows[0][1], /\d{4}/);
        assert.equal(rows[0][2], '5');
        assert.match(rows[0][3], /^\d+(\.\d)? (B|KB|MB)$/);
        await page.click('#recover-list tbody button');
        await waitOffer(page);
        await choose(page, 'recover');
        await page.waitForFunction(() => window.app.stateManager.get('project.tracks')[1].clips.length === 3);
        await page.click('#btn-menu');
        await page.click('#menu-content .menu-item[data-action="recover"]');
        await page.waitForSelector('#recover-modal[aria-hidden="false"]');
        assert.equal(await page.isVisible('#recover-empty'), true, 'nothing else waits');
        await page.keyboard.press('Escape');
        assert.equal(await page.getAttribute('#recover-modal', 'aria-hidden'), 'true');
    });

    it('the browser asks before a page with unsaved work is left', async () => {
        const page = await studio.open();
        const asks = () => page.evaluate(() => {
            const e = new Event('beforeunload', { cancelable: true });
            window.dispatchEvent(e);
            return e.defaultPrevented;
        });
        assert.equal(await asks(), false);
        await page.evaluate(() => window.app.timelineController.addClip('t2', { id: 'x', type: 'solid', startTime: 0, duration: 1000, props: {} }));
        assert.equal(await asks(), true);
    });
});
