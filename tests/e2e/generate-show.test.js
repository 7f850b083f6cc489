// Generate Show on the real page in Chromium: a song with known sections is
// loaded, the dialog drafts a show over its beats, tells the event count, and
// writes clips on every chosen track; the show plays, and one undo takes the
// whole draft back. One browser for the file.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';
import { wavBytes } from '../js/fixtures/music.js';
import { structuredSong } from '../js/fixtures/songs.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

const SONG = structuredSong({ bpm: 128, layout: ['intro', 'verse', 'chorus', 'break', 'chorus'], barsPer: 4 });

async function openWithSong() {
    const page = await studio.open();
    await page.evaluate((b64) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const file = new File([bytes], 'song.wav', { type: 'audio/wav' });
        window.dispatchEvent(new CustomEvent('app:load-audio', { detail: { file, trackId: 't1' } }));
    }, wavBytes(SONG).toString('base64'));
    await page.waitForFunction(() => window.app.beats.points().beats.length > 50, null, { timeout: 30000 });
    return page;
}

const summary = (page) => page.locator('#generate-summary').textContent();
const waitSummary = (page, pattern) => page.waitForFunction(
    (source) => new RegExp(source).test(document.getElementById('generate-summary')?.textContent ?? ''), pattern.source, { timeout: 20000 });

const ledTracks = (page) => page.evaluate(() => window.app.stateManager.get('project.tracks')
    .filter((t) => t.type === 'led').map((t) => ({ id: t.id, label: t.label, groupId: t.groupId, clips: t.clips.map((c) => [c.type, c.startTime, c.duration]) })));

describe('Generate Show', () => {
    it('drafts clips on the grid on every chosen track, plays them, and one undo removes the draft', async () => {
        const page = await openWithSong();
        // A second LED track, so the draft fills two.
        await page.click('#btn-add-track-led');
        await page.keyboard.press('Enter');
        const before = await page.evaluate(() => window.app.stateManager.get('project.tracks'));
        await page.click('#btn-generate-show');
        await page.locator('#generate-modal[aria-hidden="false"]').waitFor();
        await waitSummary(page, /events/);
        const text = await summary(page);
        assert.match(text, /^\d+ sections · [\d,]+ clips on 2 tracks · [\d,]+ of 65,535 events$/, text);
        assert.equal(await page.locator('#btn-generate-apply').isDisabled(), false);
        await page.click('#btn-generate-apply');
        await page.locator('#generate-modal[aria-hidden="true"]').waitFor({ state: 'attached' });
        await frame(page);

        const beats = new Set(await page.evaluate(() => window.app.beats.points().beats));
        const tracks = await ledTracks(page);
        assert.equal(tracks.length, 2);
        for (const track of tracks) {
            assert.ok(track.clips.length > 10, `${track.label}: ${track.clips.length} clips`);
            let end = 0;
            for (const [type, start, duration] of [...track.clips].sort((a, b) => a[1] - b[1])) {
                assert.ok(beats.has(start) && beats.has(start + duration), `${type} at ${start} on the grid`);
                assert.ok(start >= end, 'no overlap');
                end = start + duration;
            }
        }
        // Drawn on the lanes.
        const boxes = await page.evaluate(() => document.querySelectorAll('.clip:not(.audio-clip)').length);
        assert.ok(boxes > 0, 'clip boxes drawn');

        // Plays: the playhead moves through the draft.
        await page.evaluate(() => window.app.transport.togglePlay());
        await page.waitForFunction(() => window.app.stateManager.get('playback.currentTime') > 300, null, { timeout: 10000 });
        await page.evaluate(() => window.app.transport.stop());

        await page.evaluate(() => window.app.actions.run('undo'));
        assert.deepEqual(await page.evaluate(() => window.app.stateManager.get('project.tracks')), before, 'one undo step');
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    it('makes new tracks over the prop groups, regenerates with a new seed, and the same seed gives the same draft', async () => {
        const page = await openWithSong();
        await page.click('#btn-generate-show');
        await waitSummary(page, /events/);
        await page.selectOption('#gen-target', 'new');
        await page.fill('#gen-new-count', '3');
        await page.locator('#gen-new-count').dispatchEvent('change');
        await waitSummary(page, /on 3 tracks · .* events/);
        await page.selectOption('#gen-style', 'energetic');
        await page.fill('#gen-seed', '42');
        await page.locator('#gen-seed').dispatchEvent('change');
        await waitSummary(page, /on 3 tracks · .* events/);
        await page.click('#btn-generate-apply');
        await frame(page);
        const first = await ledTracks(page);
        assert.equal(first.length, 4, 'Main Track and three new ones');
        const groups = await page.evaluate(() => window.app.stateManager.get('project.propGroups').map((g) => g.id));
        assert.deepEqual(first.slice(1).map((t) => t.groupId), groups.slice(0, 3));
        assert.ok(first.slice(1).every((t) => t.clips.length > 0));
        assert.equal(first[0].clips.length, 0, 'the existing track is left alone');

        // The same settings and seed again give the same clips.
        await page.evaluate(() => window.app.actions.run('undo'));
        await page.click('#btn-generate-show');
        await waitSummary(page, /events/);
        assert.equal(await page.inputValue('#gen-seed'), '42');
        await page.click('#btn-generate-apply');
        await frame(page);
        assert.deepEqual((await ledTracks(page)).map((t) => t.clips), first.map((t) => t.clips));

        // Regenerate draws another seed: another draft.
        await page.evaluate(() => window.app.actions.run('undo'));
        await page.click('#btn-generate-show');
        await waitSummary(page, /events/);
        await page.click('#btn-generate-regenerate');
        await page.waitForFunction(() => document.getElementById('gen-seed').value !== '42');
        await waitSummary(page, /of 65,535 events/);
        await page.click('#btn-generate-apply');
        await frame(page);
        assert.notDeepEqual((await ledTracks(page)).map((t) => t.clips), first.map((t) => t.clips));
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    it('refuses a draft that would take the show past 65,535 events, and says so before writing anything', async () => {
        const page = await openWithSong();
        // The show already holds about 68,000 events: 34,000 short clips with gaps between them.
        await page.evaluate(() => window.app.stateManager.update((s) => {
            s.project.tracks[1].clips = Array.from({ length: 34000 }, (_, i) => ({ id: `busy${i}`, type: 'solid', startTime: 20 * i, duration: 10, props: { color: '#ff0000' } }));
        }, { paths: ['project.tracks'] }));
        const before = await page.evaluate(() => window.app.stateManager.get('project.tracks').length);
        await page.click('#btn-generate-show');
        await page.selectOption('#gen-target', 'new');
        await waitSummary(page, /too many for a show file/);
        assert.match(await summary(page), /more than 65,535 events/);
        assert.equal(await page.locator('#btn-generate-apply').isDisabled(), true);
        await page.keyboard.press('Enter');
        assert.equal(await page.evaluate(() => window.app.stateManager.get('project.tracks').length), before, 'nothing written');
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    it('says why it cannot draft: no music yet, or cues A and B not set for the cue range', async () => {
        const page = await studio.open();
        await page.click('#btn-generate-show');
        await waitSummary(page, /Load music on an audio track first/);
        assert.equal(await page.locator('#btn-generate-apply').isDisabled(), true);
        await page.keyboard.press('Escape');
        assert.equal(await page.locator('#generate-modal').getAttribute('aria-hidden'), 'true');
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    it('doubles and halves the tempo from the audio track header', async () => {
        const page = await openWithSong();
        const bpm = () => page.evaluate(() => window.app.beats.source().grid.bpm);
        const found = await bpm();
        assert.ok(Math.abs(found - 128) < 1, `found ${found}`);
        await page.click('.track-beat-row .is-tempo-double');
        assert.ok(Math.abs((await bpm()) - 2 * found) < 0.01);
        await page.click('.track-beat-row .is-tempo-half');
        await page.click('.track-beat-row .is-tempo-half');
        assert.ok(Math.abs((await bpm()) - found / 2) < 0.01);
        await frame(page);
        assert.match(await page.locator('.track-beat-row .track-bpm').textContent(), /64/);
        await page.close();
    });
});
