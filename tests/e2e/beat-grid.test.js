// The beat grid on the real page in Chromium: a generated drum loop is loaded
// onto the audio track, its beats are found off the page's thread, drawn
// across the lanes with the BPM by the header, and the "Beats" grid snaps a
// dropped effect to the nearest beat. One browser for the file.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';
import { drumPattern, wavBytes } from '../js/fixtures/music.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });

describe('beat grid', () => {
    // The analysis of a 5-minute song takes 0.4 s or more when it runs on the page's thread, as one
    // task; off the thread no task comes near that. The ≤ 50 ms figure itself is measured by
    // bench/beats.bench.js: a one-off pause of the page (a garbage collection on a busy machine)
    // must not fail this test.
    it('keeps the page responsive while a 5-minute song is analysed: the analysis runs off the page', async () => {
        const page = await studio.open();
        // The song is made in a task of its own (a long one), before the measuring starts.
        await page.evaluate(() => {
            const rate = 44100;
            const seconds = 300;
            const ctx = new OfflineAudioContext(1, rate, rate);
            const buffer = ctx.createBuffer(1, rate * seconds, rate);
            const data = buffer.getChannelData(0);
            for (let t = 0; t < seconds; t += 0.5) {
                const at = Math.round(t * rate);
                for (let i = 0; i < 2000; i++) data[at + i] = Math.sin(i / 5) * Math.exp(-i / 400);
            }
            window.__song = buffer;
        });
        const result = await page.evaluate(async () => {
            const buffer = window.__song;
            const long = [];
            const observer = new PerformanceObserver((list) => long.push(...list.getEntries().map((e) => e.duration)));
            observer.observe({ type: 'longtask' });
            const done = new Promise((resolve) => window.addEventListener('app:beats-changed', resolve, { once: true }));
            const t0 = performance.now();
            window.app.stateManager.update((s) => { s.assets.big = buffer; }, { skipHistory: true, paths: ['assets'] });
            await done;
            const ms = performance.now() - t0;
            await new Promise((r) => setTimeout(r, 50));
            observer.disconnect();
            return { long, ms };
        });
        assert.deepEqual(result.long.filter((d) => d > 300), [], `long tasks: ${result.long.join(', ')}`);
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    it('a second song asks: Cancel puts it after the first, OK replaces the music; the beats follow each song', async () => {
        const page = await studio.open();
        const load = (song, name) => page.evaluate(([b64, fileName]) => {
            const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
            const file = new File([bytes], fileName, { type: 'audio/wav' });
            window.dispatchEvent(new CustomEvent('app:load-audio', { detail: { file, trackId: 't1' } }));
        }, [wavBytes(song).toString('base64'), name]);
        const clips = () => page.evaluate(() => window.app.stateManager.get('project.tracks')[0].clips
            .map((c) => [c.props.name, Math.round(c.startTime), Math.round(c.duration)]));
        const answer = async (button) => {
            await page.locator('#confirm-modal[aria-hidden="false"]').waitFor();
            await page.click(button);
        };
        await load(drumPattern({ bpm: 120, seconds: 8 }), 'first.wav');
        await page.waitForFunction(() => window.app.stateManager.get('project.tracks')[0].clips.length === 1);
        await load(drumPattern({ bpm: 100, seconds: 6 }), 'second.wav');
        await answer('#confirm-cancel');
        await page.waitForFunction(() => window.app.stateManager.get('project.tracks')[0].clips.length === 2);
        assert.deepEqual(await clips(), [['first.wav', 0, 8000], ['second.wav', 8000, 6000]], 'after the first, not on it');
        // Both songs' beats: 0.5 s apart during the first, 0.6 s apart during the second.
        await page.waitForFunction(() => window.app.beats.points().beats.some((t) => t > 8000));
        const beats = await page.evaluate(() => window.app.beats.points().beats);
        const steps = (from, to) => {
            const within = beats.filter((t) => t >= from && t < to);
            return within.slice(1).map((t, i) => Math.round(t - within[i]));
        };
        assert.ok(steps(1000, 7000).every((d) => Math.abs(d - 500) < 30), `first song: ${steps(1000, 7000)}`);
        assert.ok(steps(9000, 13000).every((d) => Math.abs(d - 600) < 30), `second song: ${steps(9000, 13000)}`);

        await load(drumPattern({ bpm: 90, seconds: 5 }), 'third.wav');
        await answer('#confirm-ok');
        await page.waitForFunction(() => window.app.stateManager.get('project.tracks')[0].clips.length === 1);
        assert.deepEqual((await clips())[0].slice(0, 1), ['third.wav']);
        await page.click('#btn-undo');
        await frame(page);
        assert.deepEqual((await clips()).map((c) => c[0]), ['first.wav', 'second.wav'], 'one undo brings the replaced music back');
    });

    it('says why a beat grid follows seconds when there is no audio', async () => {
        const page = await studio.open();
        await page.selectOption('#sel-grid', 'beat/2');
        assert.equal(await page.textContent('#toast'), 'No audio to find beats in: the grid follows seconds');
        assert.equal(await page.textContent('#status-grid'), 'Grid: ½ beat');
        await page.locator('.palette-item[data-type="solid"]').dragTo(page.locator('.track-lane[data-track-id="t2"]'), { targetPosition: { x: 140, y: 40 } });
        assert.equal(await page.evaluate(() => window.app.stateManager.get('project.tracks')[1].clips[0].startTime), 3000);
        await page.close();
    });

    it('finds the beats of a loaded song, draws them and snaps a dropped effect to the nearest beat', async () => {
        const page = await studio.open();
        const song = drumPattern({ bpm: 120, seconds: 12, start: 0.25 });
        await page.evaluate((b64) => {
            const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
            const file = new File([bytes], 'loop.wav', { type: 'audio/wav' });
            window.dispatchEvent(new CustomEvent('app:load-audio', { detail: { file, trackId: 't1' } }));
        }, wavBytes(song).toString('base64'));
        await page.waitForFunction(() => document.querySelectorAll('.beat-line').length > 10, null, { timeout: 20000 });
        assert.equal(await page.textContent('.track-header[data-track-id="t1"] .track-bpm'), '120 BPM');
        const lines = await page.$$eval('.beat-line', (els) => els.map((e) => parseFloat(e.style.left)));
        // Beats every 0.5 s from 0.25 s: at zoom 50, every 25 px from 12.5 px.
        assert.ok(Math.abs(lines[0] - 12.5) <= 2 && Math.abs(lines[1] - lines[0] - 25) <= 1.5, lines.slice(0, 4).join());
        assert.ok(await page.$$eval('.beat-line.is-downbeat', (els) => els.length) >= 5);

        await page.selectOption('#sel-grid', 'beat');
        await frame(page);
        assert.equal(await page.textContent('#status-grid'), 'Grid: Beats');
        assert.equal(await page.$eval('#timeline-content', (e) => e.classList.contains('grid-beats')), true);
        // 140 px is 2800 ms; the nearest beat is 2750 ms.
        await page.locator('.palette-item[data-type="solid"]').dragTo(page.locator('.track-lane[data-track-id="t2"]'), { targetPosition: { x: 140, y: 40 } });
        const start = await page.evaluate(() => window.app.stateManager.get('project.tracks')[1].clips[0].startTime);
        assert.ok(Math.abs(start - 2750) <= 15, `dropped at ${start} ms`);

        // Corrections by hand: the tempo typed in, then the first beat put at the playhead.
        await page.click('.track-header[data-track-id="t1"] .track-bpm');
        await page.fill('.track-header[data-track-id="t1"] .track-bpm-input', '100');
        await page.press('.track-header[data-track-id="t1"] .track-bpm-input', 'Enter');
        await frame(page);
        assert.equal(await page.textContent('.track-header[data-track-id="t1"] .track-bpm'), '100 BPM');
        let left = await page.$$eval('.beat-line', (els) => els.slice(0, 3).map((e) => parseFloat(e.style.left)));
        assert.ok(Math.abs(left[1] - left[0] - 30) < 0.01 && Math.abs(left[2] - left[1] - 30) < 0.01, left.join());
        await page.evaluate(() => window.app.timelineController.setCurrentTime(1000));
        await page.click('.track-header[data-track-id="t1"] .is-first-beat');
        await frame(page);
        left = await page.$$eval('.beat-line', (els) => els.slice(0, 2).map((e) => parseFloat(e.style.left)));
        assert.deepEqual(left.map((x) => Math.round(x * 100) / 100), [20, 50]);

        // The dropped clip (still selected alone) on every beat from cue A to cue B, in one step.
        await page.evaluate(() => {
            window.app.cueController.setCue('A', 2000);
            window.app.cueController.setCue('B', 5000);
        });
        const steps = await page.evaluate(() => window.app.stateManager.getHistoryInfo().undoCount);
        await page.click('#btn-place-beats');
        const starts = await page.evaluate(() => window.app.stateManager.get('project.tracks')[1].clips.map((c) => Math.round(c.startTime)));
        assert.deepEqual(starts.slice(1), [2200, 2800, 3400, 4000, 4600]);
        assert.equal(await page.textContent('#toast'), 'Placed 5 copies');
        assert.equal(await page.evaluate(() => window.app.stateManager.getHistoryInfo().undoCount), steps + 1);

        await page.click('#btn-metronome');
        await frame(page);
        assert.equal(await page.getAttribute('#btn-metronome', 'aria-pressed'), 'true');
        await page.click('#btn-metronome');
        await frame(page);
        assert.equal(await page.getAttribute('#btn-metronome', 'aria-pressed'), 'false');
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});
