// Export Video in the desktop program: the page draws the frames and mixes
// the audio, the back end encodes with GStreamer into a temporary file put in
// place at the end. Files are read back with ffprobe and ffmpeg: container,
// codecs, size, frame count, audio length, LED colours at sampled frames. A
// cancelled export and a full device leave no file and say why. Then the
// command line: two projects into a folder with no window shown, one line per
// file and the exit status, and a clear error for a file that is not there.
//
// Needs what the desktop test needs, plus sox, lame and ffmpeg.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, desktopNeeds, startDesktop } from './lib/desktop.js';

const { missing, skip } = desktopNeeds(['sox', 'lame', 'ffprobe', 'ffmpeg', 'python3']);
let desk = null;
let work = null;

const clip = (id, type, startTime, duration, props) => ({ id, type, startTime, duration, props });
/** Track A: red 0–1.5 s then green; track B blue throughout; a mono WAV then a stereo MP3. */
function showDoc() {
    return {
        version: '1.0.0',
        name: 'Desk Video',
        duration: 3000,
        settings: { profiles: [], patch: {}, fieldLayout: {} },
        propGroups: [{ id: 'gA', name: 'A', ids: '1-2' }, { id: 'gB', name: 'B', ids: '3' }],
        tracks: [
            { id: 'tA', type: 'led', label: 'A', groupId: 'gA', clips: [clip('c1', 'solid', 0, 1500, { color: '#ff0000' }), clip('c2', 'solid', 1500, 1500, { color: '#00ff00' })] },
            { id: 'tB', type: 'led', label: 'B', groupId: 'gB', clips: [clip('c3', 'solid', 0, 3000, { color: '#0000ff' })] },
            {
                id: 'tM', type: 'audio', label: 'Music', clips: [
                    { id: 'a1', type: 'audio', startTime: 0, duration: 1000, bufferId: 'b_wav', props: { volume: 1 } },
                    { id: 'a2', type: 'audio', startTime: 1000, duration: 2000, bufferId: 'b_mp3', props: { volume: 0.8 } },
                ],
            },
        ],
        cues: [],
    };
}

const audio = {};

before(async () => {
    if (skip) return;
    if (missing.length) throw new Error(`missing: ${missing.join(', ')}`);
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-deskvideo-'));
    const wav = path.join(work, 'mono.wav');
    const mp3 = path.join(work, 'stereo.mp3');
    execFileSync('sox', ['-n', '-r', '22050', '-c', '1', '-b', '16', wav, 'synth', '1', 'sine', '440', 'vol', '0.5']);
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', mp3, 'synth', '2', 'sine', '330', 'sine', '550', 'vol', '0.5']);
    audio.wav = fs.readFileSync(wav).toString('base64');
    audio.mp3 = fs.readFileSync(mp3).toString('base64');
    desk = await startDesktop({ name: 'video-export-desktop', scriptTimeoutMs: 300000 });
});

after(async () => {
    await desk?.stop();
    if (work) fs.rmSync(work, { recursive: true, force: true });
});

// Loads the show with its audio and exports it with the page's own export to `target`.
const EXPORT = `
  const [doc, audio, options, target, cancelAt] = args;
  const load = (p) => import(new URL(p, location.href).href);
  const { createInitialState } = await load('/src/core/StateManager.js');
  const { initVideoExport } = await load('/src/ui/videoExportDialog.js');
  const app = window.app;
  const state = createInitialState();
  state.project = doc;
  app.stateManager.replaceState(state, true);
  const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  await app.audioService.loadAudioFile(new File([bytes(audio.wav)], 'mono.wav', { type: 'audio/wav' }), 'b_wav');
  await app.audioService.loadAudioFile(new File([bytes(audio.mp3)], 'stereo.mp3', { type: 'audio/mpeg' }), 'b_mp3');
  const video = initVideoExport({ doc: document, stateManager: app.stateManager, audioService: app.audioService, backend: app.projectService.backend });
  const controller = new AbortController();
  const onProgress = ({ done }) => { if (done === cancelAt) controller.abort(); };
  const out = await video.exportVideo({ options, path: target, signal: controller.signal, onProgress });
  return { status: out.status, message: out.message, path: out.path, frames: out.frames, formats: await video.formats() };
`;

function probe(file) {
    return JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format', '-of', 'json', file], { encoding: 'utf8' }));
}

function pixel(file, index, { x, y }) {
    const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${index}),format=rgb24,crop=1:1:${Math.floor(x)}:${Math.floor(y)}`, '-vframes', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
    return [...raw];
}

const near = (actual, expected, what) => {
    for (let c = 0; c < 3; c++) assert.ok(Math.abs(actual[c] - expected[c]) <= 60, `${what}: ${actual} is not near ${expected}`);
};

test('the studio exports a WebM with every frame, the LED colours at their times and the mixed sound', { skip }, async () => {
    const target = path.join(work, 'studio.webm');
    const out = await desk.inPage(EXPORT, showDoc(), audio, { size: '1280x720', fps: 30, view: 'track' }, target, -1);
    assert.equal(out.status, 'ok', out.message);
    assert.ok(out.formats.includes('webm'));
    const info = probe(target);
    const video = info.streams.find((s) => s.codec_type === 'video');
    const sound = info.streams.find((s) => s.codec_type === 'audio');
    assert.equal(video.codec_name, 'vp9');
    assert.deepEqual([video.width, video.height, Number(video.nb_read_frames)], [1280, 720, 90]);
    assert.equal(sound.codec_name, 'opus');
    assert.equal(sound.channels, 2);
    assert.ok(Math.abs(Number(info.format.duration) - 3) < 0.1, `duration ${info.format.duration}`);

    const centres = await desk.inPage(`
      const { stripGeometry } = await import(new URL('/src/views/previewScene.js', location.href).href);
      const g = stripGeometry(1280, 720, 2);
      return [[0, 5], [1, 20]].map(([k, i]) => ({ x: g.stripX + i * g.spacing + g.spacing / 2, y: g.rowsTop + k * g.rowHeight + g.rowHeight / 2 }));
    `);
    near(pixel(target, 15, centres[0]), [255, 0, 0], 'track A at 0.5 s');
    near(pixel(target, 60, centres[0]), [0, 255, 0], 'track A at 2 s');
    near(pixel(target, 60, centres[1]), [0, 0, 255], 'track B at 2 s');

    const pcm = execFileSync('ffmpeg', ['-v', 'error', '-i', target, '-f', 'f32le', '-ac', '2', '-ar', '48000', '-'], { maxBuffer: 64 << 20 });
    const s = new Float32Array(pcm.buffer, pcm.byteOffset, pcm.byteLength / 4);
    const rms = (a, b, ch) => {
        let sum = 0;
        for (let i = a * 48000; i < b * 48000; i++) sum += s[i * 2 + ch] ** 2;
        return Math.sqrt(sum / ((b - a) * 48000));
    };
    for (const ch of [0, 1]) {
        assert.ok(rms(0.2, 0.8, ch) > 0.1, `mono WAV on channel ${ch}`);
        assert.ok(rms(1.2, 2.8, ch) > 0.1, `stereo MP3 on channel ${ch}`);
    }
});

test('a cancelled export and a full device leave no file and say why', { skip }, async () => {
    const folder = path.join(work, 'cancel');
    fs.mkdirSync(folder);
    const cancelled = await desk.inPage(EXPORT, showDoc(), audio, { size: '1920x1080', fps: 30 }, path.join(folder, 'c.webm'), 10);
    assert.equal(cancelled.status, 'cancelled');
    assert.deepEqual(fs.readdirSync(folder), []);

    const full = await desk.inPage(EXPORT, showDoc(), audio, { size: '1280x720', fps: 30 }, '/dev/full', -1);
    assert.equal(full.status, 'error');
    assert.match(full.message, /Error writing the video: .*(space|write)/i);

    const nowhere = await desk.inPage(EXPORT, showDoc(), audio, { size: '1280x720', fps: 30 }, path.join(folder, 'no/such/x.webm'), -1);
    assert.equal(nowhere.status, 'error');
    assert.match(nowhere.message, /Cannot write the video: open .*No such file or directory/);
    assert.deepEqual(fs.readdirSync(folder), []);
});

/** A .glw archive of `doc` with the test's audio, written with Python's zipfile. */
function writeGlw(file, doc) {
    const script = `
import json, sys, base64, zipfile
doc, wav, mp3 = json.loads(sys.stdin.read())
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('project.json', json.dumps(doc))
    z.writestr('audio/b_wav.wav', base64.b64decode(wav))
    z.writestr('audio/b_mp3.mp3', base64.b64decode(mp3))
`;
    execFileSync('python3', ['-c', script, file], { input: JSON.stringify([doc, audio.wav, audio.mp3]) });
}

test('the command line exports several projects with no window and reports each', { skip }, async () => {
    const shows = path.join(work, 'shows');
    const out = path.join(work, 'videos');
    fs.mkdirSync(shows);
    fs.mkdirSync(out);
    writeGlw(path.join(shows, 'first.glw'), showDoc());
    writeGlw(path.join(shows, 'second.glw'), { ...showDoc(), duration: 2000 });
    const run = (args) => spawnSync('xvfb-run', ['-a', BINARY, '--export-video', ...args], {
        encoding: 'utf8', timeout: 240000, env: { ...process.env, XDG_RUNTIME_DIR: work, HOME: work },
    });

    const ok = run([path.join(shows, 'first.glw'), path.join(shows, 'second.glw'), '-o', out, '--size', '1280x720', '--fps', '30']);
    assert.equal(ok.status, 0, ok.stderr);
    const lines = ok.stdout.trim().split('\n').filter((l) => l.includes(' -> '));
    assert.equal(lines.length, 2, ok.stdout);
    assert.match(lines[0], /first\.glw -> .*first\.webm: 90 frames in/);
    assert.match(lines[1], /second\.glw -> .*second\.webm: 60 frames in/);
    assert.equal(Number(probe(path.join(out, 'second.webm')).streams.find((s) => s.codec_type === 'video').nb_read_frames), 60);

    const bad = run([path.join(shows, 'missing.glw'), '-o', path.join(out, 'missing.webm')]);
    assert.equal(bad.status, 1);
    assert.match(bad.stderr, /Error: .*missing\.glw: /);
    assert.ok(!fs.existsSync(path.join(out, 'missing.webm')));

    const usage = run([path.join(shows, 'first.glw'), '--size', '800x600']);
    assert.equal(usage.status, 2);
    assert.match(usage.stderr, /unknown size 800x600/);
});
