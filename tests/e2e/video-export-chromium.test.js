// Export Video in Chromium, through the menu command's dialog: the file the
// page offers as a download is read back with ffprobe and ffmpeg (container,
// codecs, size, frame count = length × rate, audio length), sampled frames'
// LED centres have the colours the preview's formulas give at those times,
// a mono WAV and a stereo MP3 both reach the sound track, cues A–B export
// only their part, and Cancel leaves no file. One browser for the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startStudio } from './harness.js';
import { defineWavMaker } from './lib/fixtures.js';

let studio;
let page;
let work;

before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-video-'));
    studio = await startStudio();
    page = await studio.open();
    await page.evaluate(defineWavMaker);
    // No save picker in this browser: the page offers the file as a download.
    await page.evaluate(() => { delete window.showSaveFilePicker; });
});

after(async () => {
    await studio?.stop();
    fs.rmSync(work, { recursive: true, force: true });
});

const clip = (id, type, startTime, duration, props) => ({ id, type, startTime, duration, props });

/** Track A: red 0–1.5 s then green 1.5–3 s; track B: blue throughout. 3 s long. */
const DOC = {
    tracks: [
        { id: 'tA', type: 'led', label: 'A', groupId: 'gA', clips: [clip('c1', 'solid', 0, 1500, { color: '#ff0000' }), clip('c2', 'solid', 1500, 1500, { color: '#00ff00' })] },
        { id: 'tB', type: 'led', label: 'B', groupId: 'gB', clips: [clip('c3', 'solid', 0, 3000, { color: '#0000ff' })] },
        { id: 'tM', type: 'audio', label: 'Music', clips: [] },
    ],
    propGroups: [{ id: 'gA', name: 'A', ids: '1-2' }, { id: 'gB', name: 'B', ids: '3' }],
};

function stereoMp3() {
    const file = path.join(work, 'stereo.mp3');
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', file, 'synth', '2', 'sine', '330', 'sine', '550', 'vol', '0.5']);
    return fs.readFileSync(file).toString('base64');
}

async function loadDoc(audio) {
    await page.evaluate(async ({ doc, mp3 }) => {
        const { createInitialState } = await import('/src/core/StateManager.js');
        const state = createInitialState();
        Object.assign(state.project, structuredClone(doc), { duration: 3000, name: 'Video Test' });
        window.app.stateManager.replaceState(state, true);
        if (!mp3) return;
        const audioService = window.app.audioService;
        const wav = window.makeWavFile({ name: 'mono.wav', seconds: 1, rate: 22050, frequency: 440 });
        await audioService.loadAudioFile(wav, 'b_wav');
        const bytes = Uint8Array.from(atob(mp3), (c) => c.charCodeAt(0));
        await audioService.loadAudioFile(new File([bytes], 'stereo.mp3', { type: 'audio/mpeg' }), 'b_mp3');
        window.app.stateManager.update((s) => {
            const music = s.project.tracks.find((t) => t.id === 'tM');
            music.clips = [
                { id: 'a1', type: 'audio', startTime: 0, duration: 1000, bufferId: 'b_wav', props: { volume: 1 } },
                { id: 'a2', type: 'audio', startTime: 1000, duration: 2000, bufferId: 'b_mp3', props: { volume: 0.8 } },
            ];
        }, { skipHistory: true });
    }, { doc: DOC, mp3: audio ? stereoMp3() : null });
}

async function openDialog(choices) {
    await page.evaluate(() => window.app.actions.run('export-video'));
    await page.waitForSelector('#video-export-modal[aria-hidden="false"] #video-export-start:not([disabled])');
    for (const [field, value] of Object.entries(choices)) await page.selectOption(`#video-export-${field}`, String(value));
}

/** Exports through the dialog and saves the download; returns its path. */
async function exportThroughDialog(choices, name) {
    await openDialog(choices);
    const [download] = await Promise.all([
        page.waitForEvent('download', { timeout: 120000 }),
        page.click('#video-export-start'),
    ]);
    const file = path.join(work, name);
    await download.saveAs(file);
    await page.waitForSelector('#video-export-modal[aria-hidden="true"]', { state: 'attached' });
    return file;
}

function probe(file) {
    const out = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format', '-of', 'json', file], { encoding: 'utf8' });
    return JSON.parse(out);
}

/** RGB of the decoded frame `index` at pixel points. */
function framePixels(file, index, width, height, points) {
    const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${index})`, '-vframes', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: width * height * 4 });
    return points.map(({ x, y }) => {
        const o = (Math.floor(y) * width + Math.floor(x)) * 3;
        return [raw[o], raw[o + 1], raw[o + 2]];
    });
}

async function ledCentres(width, height, count, wanted) {
    return page.evaluate(async ({ width, height, count, wanted }) => {
        const { stripGeometry } = await import('/src/views/previewScene.js');
        const g = stripGeometry(width, height, count);
        return wanted.map(([k, i]) => ({ x: g.stripX + i * g.spacing + g.spacing / 2, y: g.rowsTop + k * g.rowHeight + g.rowHeight / 2 }));
    }, { width, height, count, wanted });
}

const near = (actual, expected, tolerance, what) => {
    for (let c = 0; c < 3; c++) assert.ok(Math.abs(actual[c] - expected[c]) <= tolerance, `${what}: ${actual} is not near ${expected}`);
};

test('a 720p30 WebM of the track view: VP9 + Opus, 90 frames for 3 s, LED colours at their times, the mixed sound', async () => {
    await loadDoc(true);
    const file = await exportThroughDialog({ size: '1280x720', fps: 30, view: 'track', range: 'show', format: 'webm' }, 'show.webm');
    const info = probe(file);
    assert.match(info.format.format_name, /webm|matroska/);
    const video = info.streams.find((s) => s.codec_type === 'video');
    const audio = info.streams.find((s) => s.codec_type === 'audio');
    assert.equal(video.codec_name, 'vp9');
    assert.equal(video.width, 1280);
    assert.equal(video.height, 720);
    assert.equal(Number(video.nb_read_frames), 90);
    assert.equal(audio.codec_name, 'opus');
    assert.equal(audio.channels, 2);
    assert.ok(Math.abs(Number(info.format.duration) - 3) < 0.1, `duration ${info.format.duration}`);

    // Frame 15 is 0.5 s (red), frame 60 is 2 s (green); track B is blue in both.
    const points = await ledCentres(1280, 720, 2, [[0, 5], [0, 40], [1, 20]]);
    const early = framePixels(file, 15, 1280, 720, points);
    near(early[0], [255, 0, 0], 60, 'track A at 0.5 s');
    near(early[1], [255, 0, 0], 60, 'track A at 0.5 s');
    near(early[2], [0, 0, 255], 60, 'track B at 0.5 s');
    const late = framePixels(file, 60, 1280, 720, points);
    near(late[0], [0, 255, 0], 60, 'track A at 2 s');
    near(late[2], [0, 0, 255], 60, 'track B at 2 s');

    // The sound: the mono WAV in the first second, the stereo MP3 after it, both on both sides.
    const pcm = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'f32le', '-ac', '2', '-ar', '48000', '-'], { maxBuffer: 64 << 20 });
    const samples = new Float32Array(pcm.buffer, pcm.byteOffset, pcm.byteLength / 4);
    const rms = (fromS, toS, ch) => {
        let sum = 0;
        let n = 0;
        for (let i = Math.floor(fromS * 48000); i < Math.floor(toS * 48000); i++, n++) sum += samples[i * 2 + ch] ** 2;
        return Math.sqrt(sum / n);
    };
    for (const ch of [0, 1]) {
        assert.ok(rms(0.2, 0.8, ch) > 0.1, `mono WAV heard on channel ${ch}: ${rms(0.2, 0.8, ch)}`);
        assert.ok(rms(1.2, 2.8, ch) > 0.1, `stereo MP3 heard on channel ${ch}: ${rms(1.2, 2.8, ch)}`);
    }
    assert.ok(Math.abs(samples.length / 2 / 48000 - 3) < 0.05, `audio length ${samples.length / 2 / 48000}`);
});

test('the field view and cues A–B: only the time between the cues, at 60 frames per second', async () => {
    await loadDoc(false);
    await page.evaluate(() => {
        window.app.stateManager.update((s) => {
            s.project.cues = [{ id: 'A', timeMs: 1000, enabled: true }, { id: 'B', timeMs: 2000, enabled: true }, { id: 'C', enabled: false }, { id: 'D', enabled: false }];
        }, { skipHistory: true });
    });
    const file = await exportThroughDialog({ size: '1280x720', fps: 60, view: 'field', range: 'cues', format: 'webm' }, 'cues.webm');
    const video = probe(file).streams.find((s) => s.codec_type === 'video');
    assert.equal(Number(video.nb_read_frames), 60);
    assert.equal(video.width, 1280);
});

test('choices the show cannot honour are said in the dialog; Cancel stops an export and leaves no file', async () => {
    await loadDoc(false);
    await page.evaluate(() => window.app.stateManager.update((s) => { s.project.cues = []; }, { skipHistory: true }));
    await openDialog({ range: 'cues' });
    await page.click('#video-export-start');
    await page.waitForSelector('#video-export-error:not([hidden])');
    assert.match(await page.textContent('#video-export-error'), /cues A and B/);

    let downloads = 0;
    page.on('download', () => downloads++);
    await page.selectOption('#video-export-range', 'show');
    await page.selectOption('#video-export-size', '3840x2160');
    await page.click('#video-export-start');
    await page.waitForFunction(() => /Frame [1-9]/.test(document.getElementById('video-export-count').textContent));
    // The studio answers while the export runs.
    assert.equal(await page.evaluate(() => typeof window.app.stateManager.get('project')), 'object');
    await page.click('#video-export-cancel');
    await page.waitForSelector('#video-export-modal[aria-hidden="true"]', { state: 'attached' });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(downloads, 0);
    assert.deepEqual(page.errors.filter((e) => !/Export cancelled/.test(e.message)), []);
});
