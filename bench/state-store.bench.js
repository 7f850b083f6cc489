#!/usr/bin/env node
// Benchmark of the state store on a large show, run in Chromium.
//
// Builds a realistic large tree in the page: 5,000 LED clips on 40 tracks and
// 4 audio clips whose decoded buffers and data URLs total about 200 MB, with
// an audio context and master gain node. Then measures
//   - the time of one recorded `update` with notification (global listener and
//     path listeners subscribed, as the application has them), and
//   - the JS heap growth after 50 recorded steps (history full), which stays
//     small only if the audio is shared between snapshots and never copied.
//
// Usage: node bench/state-store.bench.js [--steps N]
// Needs Debian's chromium (/usr/bin/chromium) and the playwright-core package.

import http from 'node:http';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const frontend = path.join(root, 'frontend');

const argSteps = process.argv.indexOf('--steps');
const TIMED_STEPS = argSteps > 0 ? Number(process.argv[argSteps + 1]) : 200;

const TARGET_UPDATE_MS = 10;
const TARGET_HEAP_MB = 100;

const BENCH_PAGE = `<!doctype html><meta charset="utf-8"><title>state store bench</title>
<script type="module">
import { StateManager, createInitialState } from '/src/core/StateManager.js';
import { createDefaultClip, EFFECT_TYPE_KEYS } from '/src/main.js';
window.benchModules = { StateManager, createInitialState, createDefaultClip, EFFECT_TYPE_KEYS };
window.benchReady = true;
</script>`;

const MIME = { '.js': 'text/javascript', '.html': 'text/html', '.json': 'application/json', '.css': 'text/css' };

// Static server for the front-end folder, loopback only. The page is served
// cross-origin isolated so that it may measure its own memory.
function startServer() {
    const server = http.createServer(async (req, res) => {
        const headers = {
            'Cross-Origin-Opener-Policy': 'same-origin',
            'Cross-Origin-Embedder-Policy': 'require-corp',
            'Cache-Control': 'no-store',
        };
        try {
            if (req.method !== 'GET') { res.writeHead(405, headers); res.end(); return; }
            const urlPath = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
            if (urlPath === '/bench.html') {
                res.writeHead(200, { ...headers, 'Content-Type': 'text/html' });
                res.end(BENCH_PAGE);
                return;
            }
            const file = path.resolve(frontend, '.' + urlPath);
            if (!file.startsWith(frontend + path.sep)) { res.writeHead(403, headers); res.end(); return; }
            const body = await fs.readFile(file);
            res.writeHead(200, { ...headers, 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
            res.end(body);
        } catch {
            res.writeHead(404, headers);
            res.end();
        }
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs in the page: builds the show and the store, keeps them on window.
async function buildShow({ tracks, clipsPerTrack, audioClips, audioSeconds, dataUrlChars }) {
    const { StateManager, createInitialState, createDefaultClip, EFFECT_TYPE_KEYS } = window.benchModules;
    const state = createInitialState();
    const project = state.project;
    project.tracks = [{ id: 'tA', type: 'audio', label: 'Music', clips: [], groupId: null }];
    for (let p = 2; p <= 8; p++) {
        project.settings.profiles.push({ ...project.settings.profiles[0], id: `p_${p}`, name: `Profile ${p}`,
            assignedIds: `${p * 20}-${p * 20 + 19}` });
    }
    let n = 0;
    for (let t = 0; t < tracks; t++) {
        const clips = [];
        for (let c = 0; c < clipsPerTrack; c++) {
            const clip = createDefaultClip(EFFECT_TYPE_KEYS[n % EFFECT_TYPE_KEYS.length], c * 1500.5 + t);
            clip.id = `c${n}_${t}`;
            clip.duration = 1200.25;
            clips.push(clip);
            n++;
        }
        project.tracks.push({ id: `t${t}`, type: 'led', label: `LED Track ${t}`, clips, groupId: 'g_all' });
    }

    let ctx;
    try { ctx = new AudioContext(); } catch { ctx = new OfflineAudioContext(2, 44100, 44100); }
    const masterGain = ctx.createGain();
    state.audio = { ctx, masterGain, masterVolume: 1 };

    const sampleRate = 44100;
    const BASE64 = new TextEncoder().encode('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/');
    const buffers = [];
    let decodedBytes = 0;
    let urlChars = 0;
    for (let a = 0; a < audioClips; a++) {
        const bufferId = `audio_${a}`;
        const buffer = new AudioBuffer({ numberOfChannels: 2, length: sampleRate * audioSeconds, sampleRate });
        for (let ch = 0; ch < 2; ch++) buffer.getChannelData(ch).fill(0.25 * (a + 1));
        decodedBytes += buffer.length * buffer.numberOfChannels * 4;
        // A flat string, as reading a file produces (repeat() would make a small rope).
        const chars = new Uint8Array(dataUrlChars);
        for (let i = 0; i < chars.length; i++) chars[i] = BASE64[(i * 31 + a * 7) & 63];
        const dataUrl = 'data:audio/mpeg;base64,' + new TextDecoder('latin1').decode(chars);
        urlChars += dataUrl.length;
        state.assets[bufferId] = buffer;
        state.audioLibrary[bufferId] = dataUrl;
        buffers.push(buffer);
        project.tracks[0].clips.push({ id: `ca${a}`, type: 'audio', startTime: a * audioSeconds * 1000,
            duration: audioSeconds * 1000, bufferId, props: { name: `song${a}.mp3`, volume: 1 } });
    }

    const store = new StateManager(state);
    // Listeners as the application has them: the undo controller's global
    // listener, the title and zoom read-outs, the auto-save arming.
    let notified = 0;
    store.subscribe(() => { notified++; store.getHistoryInfo(); });
    store.subscribeTo('project', () => { notified++; });
    store.subscribeTo('project.name', () => { notified++; });
    store.subscribeTo('isDirty', () => { notified++; });
    store.subscribeTo('ui.zoom', () => { notified++; });
    store.subscribeTo('filePath', () => { notified++; });

    window.bench = { store, buffers, counters: () => notified };
    const json = JSON.stringify(state.project);
    return { ledClips: n, tracks: project.tracks.length, decodedMB: decodedBytes / 1e6, dataUrlMB: urlChars / 1e6,
        projectJsonMB: json.length / 1e6 };
}

// Runs in the page: `steps` recorded edits (a clip moved, the document marked
// dirty), each timed.
function runSteps({ steps, offset }) {
    const { store } = window.bench;
    const times = [];
    for (let i = 0; i < steps; i++) {
        const k = offset + i;
        const t0 = performance.now();
        store.update((d) => {
            const track = d.project.tracks[1 + (k % 40)];
            const clip = track.clips[(k * 7) % track.clips.length];
            clip.startTime += 10;
            d.isDirty = true;
        });
        times.push(performance.now() - t0);
    }
    return times;
}

function checkSharing() {
    const { store, buffers } = window.bench;
    const s = store.state;
    return buffers.every((b, i) => s.assets[`audio_${i}`] === b && !Object.isFrozen(b))
        && s.audio.ctx instanceof BaseAudioContext && s.audio.masterGain instanceof GainNode;
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
const mb = (bytes) => bytes / (1024 * 1024);

// Two views of the heap after a full collection: V8's own heap (objects of
// the trees) and the page's JS memory as performance.memory reports it, which
// also counts external strings such as the data URLs.
async function heapUsed(cdp, page) {
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    const pageHeap = await page.evaluate(() => (performance.memory ? performance.memory.usedJSHeapSize : NaN));
    return { v8: usedSize, page: pageHeap };
}

async function main() {
    const server = await startServer();
    const { port } = server.address();
    const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'glowbard-bench-'));
    let context;
    try {
        context = await chromium.launchPersistentContext(userDataDir, {
            executablePath: '/usr/bin/chromium',
            headless: true,
            args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--js-flags=--expose-gc',
                '--enable-precise-memory-info'],
        });
        const page = context.pages()[0] || await context.newPage();
        page.on('pageerror', (e) => console.error('page error:', e.message));
        await page.goto(`http://127.0.0.1:${port}/bench.html`);
        await page.waitForFunction(() => window.benchReady === true);
        const cdp = await context.newCDPSession(page);

        const show = await page.evaluate(buildShow, {
            tracks: 40, clipsPerTrack: 125, audioClips: 4, audioSeconds: 128, dataUrlChars: 5_000_000,
        });
        console.log(`show: ${show.ledClips} LED clips on ${show.tracks - 1} LED tracks + 1 audio track; `
            + `audio ${show.decodedMB.toFixed(1)} MB decoded + ${show.dataUrlMB.toFixed(1)} MB data URLs `
            + `= ${(show.decodedMB + show.dataUrlMB).toFixed(1)} MB; project JSON ${show.projectJsonMB.toFixed(2)} MB`);

        // Warm-up, then start from an empty history.
        await page.evaluate(runSteps, { steps: 20, offset: 10_000 });
        await page.evaluate(() => window.bench.store.clearHistory());

        const before = await heapUsed(cdp, page);
        const first = await page.evaluate(runSteps, { steps: 50, offset: 0 });
        const after = await heapUsed(cdp, page);
        const history = await page.evaluate(() => window.bench.store.getHistoryInfo());
        const rest = await page.evaluate(runSteps, { steps: Math.max(0, TIMED_STEPS - 50), offset: 50 });
        const shared = await page.evaluate(checkSharing);

        const undoRedo = await page.evaluate(() => {
            const { store } = window.bench;
            const t0 = performance.now();
            for (let i = 0; i < 20; i++) store.undo();
            for (let i = 0; i < 20; i++) store.redo();
            return (performance.now() - t0) / 40;
        });

        const times = [...first, ...rest];
        const med = median(times);
        const growthV8 = mb(after.v8 - before.v8);
        const growthPage = mb(after.page - before.page);
        const growth = Math.max(growthV8, Number.isNaN(growthPage) ? 0 : growthPage);
        console.log(`update (recorded, notified): median ${med.toFixed(2)} ms, p95 ${pct(times, 0.95).toFixed(2)} ms, `
            + `max ${Math.max(...times).toFixed(2)} ms over ${times.length} updates `
            + `(first 50: median ${median(first).toFixed(2)} ms; with full history: median ${rest.length ? median(rest).toFixed(2) : '-'} ms)`);
        console.log(`undo/redo: ${undoRedo.toFixed(3)} ms each`);
        console.log(`heap after 50 recorded steps (undo stack ${history.undoCount}): `
            + `V8 heap ${mb(before.v8).toFixed(1)} -> ${mb(after.v8).toFixed(1)} MB (+${growthV8.toFixed(1)} MB); `
            + `page JS memory ${mb(before.page).toFixed(1)} -> ${mb(after.page).toFixed(1)} MB (+${growthPage.toFixed(1)} MB)`);
        console.log(`audio buffers, context and gain node shared by every tree, not frozen: ${shared ? 'yes' : 'NO'}`);
        const okUpdate = med < TARGET_UPDATE_MS;
        const okHeap = growth < TARGET_HEAP_MB;
        console.log(`targets: update median < ${TARGET_UPDATE_MS} ms ${okUpdate ? 'met' : 'MISSED'}; `
            + `heap growth < ${TARGET_HEAP_MB} MB ${okHeap ? 'met' : 'MISSED'}`);
        process.exitCode = okUpdate && okHeap && shared ? 0 : 1;
    } finally {
        if (context) await context.close();
        server.close();
        await fs.rm(userDataDir, { recursive: true, force: true });
    }
}

main().catch((err) => {
    console.error(err);
    process.exit(1);
});
