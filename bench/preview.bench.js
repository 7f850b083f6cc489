#!/usr/bin/env node
// Preview benchmark, in Chromium on the studio page.
//
// 1. Draw time of one preview frame (PreviewRenderer.render, the canvas at
//    the pane's size): the track view with 40 LED tracks and the field view
//    with 224 props, every effect type active, at changing times; median and
//    p95. Beside it, in the same run and on the same canvas, the same LEDs
//    drawn the plain way (one canvas arc with a shadow blur per glowing LED),
//    as the baseline the renderer's pixel buffer and glow layer replace.
// 2. Playback of a 2,000-clip show for 10 s (field view, 224 props): the
//    work of each playback frame (the loop's step: playhead, preview, time
//    display), frames whose work passes 16.7 ms, display frames that came
//    late (interval over 25 ms, a missed refresh), and the drift between the
//    playhead and the audio clock read in the same frame.
//
// Wall times on a machine shared with other work count that work too: the
// fastest frame and the browser's CPU time per frame are printed beside them.
//
// Usage: node bench/preview.bench.js [--frames N] [--seconds S]
// Needs Debian's chromium and playwright-core; the built front end.

import { chromium } from 'playwright-core';
import { startServer, waitReady, CHROMIUM_PATH, CHROMIUM_ARGS } from '../tests/e2e/harness.js';

const arg = (name, fallback) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const FRAMES = arg('--frames', 200);
const SECONDS = arg('--seconds', 10);
const FRAME_MS = 1000 / 60;

/** Runs in the page: a document of `tracks` LED tracks cycling through every effect type over 224 props. */
function buildShow({ tracks, clipsPerTrack, types, defaults }) {
    const groups = [];
    const perGroup = Math.ceil(224 / tracks);
    for (let k = 0; k < tracks; k++) {
        const first = Math.min(224, k * perGroup + 1);
        const last = Math.min(224, first + perGroup - 1);
        groups.push({ id: `g${k}`, name: `G${k}`, ids: `${first}-${last}` });
    }
    const list = [];
    for (let k = 0; k < tracks; k++) {
        const clips = [];
        for (let c = 0; c < clipsPerTrack; c++) {
            const type = types[(k + c) % types.length];
            clips.push({ id: `c${k}_${c}`, type, startTime: c * 1000, duration: 1000, props: { ...defaults[type] } });
        }
        list.push({ id: `t${k}`, type: 'led', label: `T${k}`, groupId: `g${k}`, clips });
    }
    return { tracks: list, propGroups: groups };
}

const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.floor(s.length / 2)];
};
const p95 = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.min(s.length - 1, Math.floor(s.length * 0.95))];
};
const ms = (v) => `${v.toFixed(2)} ms`;

// Wall times on a shared machine count other programs' time too; the CPU
// time of the browser's processes over the same frames is shown beside them.
const server = await startServer(undefined, { memory: true });
const browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS] });
const system = await browser.newBrowserCDPSession();
const cpuSeconds = async () => (await system.send('SystemInfo.getProcessInfo')).processInfo.reduce((sum, p) => sum + p.cpuTime, 0);
try {
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
    await page.goto(`${server.url}/`);
    await waitReady(page);
    await page.evaluate(() => document.documentElement.style.setProperty('--preview-height', '360px'));
    await page.waitForTimeout(400);
    const meta = await page.evaluate(async () => {
        const { EFFECT_TYPE_KEYS, EFFECT_DEFAULTS } = await import('/src/core/effects.js');
        const c = document.getElementById('preview-canvas');
        return { types: EFFECT_TYPE_KEYS, defaults: EFFECT_DEFAULTS, size: [c.width, c.height] };
    });

    // ---- 1. one frame ----------------------------------------------------
    const drawLoop = (mode, doc, which) => page.evaluate(async ({ mode, doc, frames, which }) => {
        const { createInitialState } = await import('/src/core/StateManager.js');
        const { formulaFor, activeClipAt } = await import('/src/core/effectFormulas.js');
        const scene = await import('/src/views/previewScene.js');
        const state = createInitialState();
        Object.assign(state.project, doc, { duration: 600000 });
        state.ui.previewMode = mode;
        const store = window.app.stateManager;
        store.replaceState(state, true);
        const renderer = window.app.preview.renderer;
        const canvas = document.getElementById('preview-canvas');
        const ctx = canvas.getContext('2d');
        const { width, height } = renderer.view();
        const setTime = (t) => store.update((s) => { s.playback.currentTime = t; }, { skipHistory: true, skipNotify: true, paths: ['playback'] });

        // The plain way: an arc per LED, a shadow for each glowing one.
        const plainLed = (x, y, r, look, blur) => {
            ctx.shadowBlur = look.glow ? blur : 0;
            ctx.shadowColor = `rgb(${Math.round(look.r)},${Math.round(look.g)},${Math.round(look.b)})`;
            ctx.fillStyle = ctx.shadowColor;
            ctx.beginPath();
            ctx.arc(x, y, r, 0, 2 * Math.PI);
            ctx.fill();
        };
        const plain = (t) => {
            ctx.setTransform(renderer.view().ratio, 0, 0, renderer.view().ratio, 0, 0);
            ctx.shadowBlur = 0;
            ctx.fillStyle = '#000';
            ctx.fillRect(0, 0, width, height);
            const project = store.get('project');
            if (mode === 'track') {
                const tracks = scene.ledTracks(project);
                const g = scene.stripGeometry(width, height, tracks.length);
                tracks.forEach((track, k) => {
                    const a = activeClipAt(track.clips, t);
                    for (let i = 0; i < 55; i++) {
                        const look = a ? formulaFor(a.clip.type)(a.clip.props, a.localMs, i, a.clip.duration) : { r: 30, g: 30, b: 30, glow: false };
                        plainLed(g.stripX + i * g.spacing + g.spacing / 2, g.rowsTop + k * g.rowHeight + g.rowHeight / 2, g.dotRadius, look, 10);
                    }
                });
            } else {
                const props = scene.usedProps(project);
                const positions = scene.propPositions(props, null, width, height);
                const sources = scene.propSources(project, t);
                props.forEach((id, k) => {
                    const { x, y } = positions[k];
                    ctx.shadowBlur = 0;
                    ctx.fillStyle = '#1a1a1a';
                    ctx.beginPath();
                    ctx.arc(x, y, 18, 0, 2 * Math.PI);
                    ctx.fill();
                    const s = sources.get(id);
                    for (let j = 0; j < 20; j++) {
                        const look = s ? formulaFor(s.clip.type)(s.clip.props, s.localMs, scene.RING_STRIP_LEDS[j], s.clip.duration) : { r: 25, g: 25, b: 25, glow: false };
                        const an = (2 * Math.PI * j) / 20 - Math.PI / 2;
                        plainLed(x + Math.cos(an) * 16, y + Math.sin(an) * 16, 2, look, 8);
                    }
                    ctx.shadowBlur = 0;
                    ctx.fillStyle = '#1a1a1a';
                    ctx.beginPath();
                    ctx.arc(x, y, 7, 0, 2 * Math.PI);
                    ctx.fill();
                    ctx.strokeStyle = '#333';
                    ctx.stroke();
                    ctx.fillStyle = '#888';
                    ctx.font = 'bold 8px sans-serif';
                    ctx.textAlign = 'center';
                    ctx.textBaseline = 'middle';
                    ctx.fillText(String(id), x, y);
                });
            }
            ctx.getImageData(0, 0, 1, 1); // wait for the drawing, as the renderer's putImageData does
        };
        const times = [];
        for (let f = 0; f < frames + 10; f++) {
            const t = 137 + f * 16.7;
            setTime(t);
            const t0 = performance.now();
            if (which === 'ours') {
                renderer.render();
                ctx.getImageData(0, 0, 1, 1);
            } else {
                plain(t);
            }
            if (f >= 10) times.push(performance.now() - t0);
        }
        return times;
    }, { mode, doc, frames: FRAMES, which });
    const timed = async (mode, doc, which) => {
        const c0 = await cpuSeconds();
        const times = await drawLoop(mode, doc, which);
        return { times, cpu: ((await cpuSeconds()) - c0) * 1000 / (FRAMES + 10) };
    };
    const drawTimes = async (mode, doc) => {
        const a = await timed(mode, doc, 'ours');
        const b = await timed(mode, doc, 'plain');
        return { ours: a.times, base: b.times, cpuOurs: a.cpu, cpuBase: b.cpu };
    };

    const trackDoc = await page.evaluate(buildShow, { tracks: 40, clipsPerTrack: 60, types: meta.types, defaults: meta.defaults });
    const fieldDoc = await page.evaluate(buildShow, { tracks: 16, clipsPerTrack: 60, types: meta.types, defaults: meta.defaults });
    console.log(`Preview frame, canvas ${meta.size[0]}x${meta.size[1]}, ${FRAMES} frames each, every effect type active:`);
    for (const [label, mode, doc] of [['track view, 40 LED tracks', 'track', trackDoc], ['field view, 224 props   ', 'field', fieldDoc]]) {
        const { ours, base, cpuOurs, cpuBase } = await drawTimes(mode, doc);
        console.log(`  ${label}: median ${ms(median(ours))}  p95 ${ms(p95(ours))}  fastest ${ms(Math.min(...ours))}  CPU ${ms(cpuOurs)}/frame`
            + `   plain canvas: median ${ms(median(base))}  p95 ${ms(p95(base))}  CPU ${ms(cpuBase)}/frame   (${(median(base) / median(ours)).toFixed(1)}x)`);
        if (mode === 'field') {
            const verdict = p95(ours) <= 4 ? 'met' : median(ours) <= 4 ? 'met at the median, not at p95' : 'NOT met';
            console.log(`  target <= 4 ms per frame for 224 props: ${verdict} (on a busy machine the fastest frame is the nearest to an idle one)`);
        }
    }

    // ---- 2. playback -------------------------------------------------------
    const showDoc = await page.evaluate(buildShow, { tracks: 16, clipsPerTrack: 125, types: meta.types, defaults: meta.defaults });
    const run = await page.evaluate(async ({ doc, seconds }) => {
        const { createInitialState } = await import('/src/core/StateManager.js');
        const state = createInitialState();
        Object.assign(state.project, doc, { duration: 125000 });
        state.ui.previewMode = 'field';
        window.app.stateManager.replaceState(state, true);
        // Wrap the playback loop's step to time its work and read the clock in the same frame.
        const { audibleClock } = await import('/src/core/playbackLoop.js');
        const samples = [];
        const original = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (cb) => original((ts) => {
            const t0 = performance.now();
            cb(ts);
            const work = performance.now() - t0;
            const s = window.app.stateManager.state;
            const ctx = window.app.audioService.ctx;
            if (s.playback.isPlaying && ctx) {
                const heard = (audibleClock(ctx, t0) - s.playback.startTime) * 1000;
                samples.push({
                    ts, work,
                    drift: s.playback.currentTime - heard,
                    ahead: (ctx.currentTime - s.playback.startTime) * 1000 - s.playback.currentTime,
                    latency: ((ctx.baseLatency || 0) + (ctx.outputLatency || 0)) * 1000,
                });
            }
        });
        document.getElementById('btn-play').click();
        await new Promise((r) => setTimeout(r, seconds * 1000));
        document.getElementById('btn-play').click();
        window.requestAnimationFrame = original;
        return samples;
    }, { doc: showDoc, seconds: SECONDS });
    const steady = run.slice(10);
    const works = steady.map((s) => s.work);
    const intervals = steady.slice(1).map((s, i) => s.ts - steady[i].ts);
    const drift = steady.map((s) => Math.abs(s.drift));
    const clips = showDoc.tracks.reduce((n, t) => n + t.clips.length, 0);
    console.log(`Playback, ${clips} clips, field view of 224 props, ${SECONDS} s, ${steady.length} frames after the first 10:`);
    console.log(`  frame work: median ${ms(median(works))}  p95 ${ms(p95(works))}  max ${ms(Math.max(...works))}; over 16.7 ms: ${works.filter((w) => w > FRAME_MS).length}`);
    console.log(`  display frames: median interval ${ms(median(intervals))}; late (over 25 ms): ${intervals.filter((v) => v > 25).length}`);
    console.log(`  playhead vs the audio clock at the speakers (what the loop follows): median ${ms(median(drift))}  max ${ms(Math.max(...drift))}`
        + ` (one frame = ${ms(FRAME_MS)}): ${Math.max(...drift) <= FRAME_MS ? 'within one frame' : 'NOT within one frame'}`);
    const ahead = steady.map((s) => s.ahead);
    console.log(`  the context's currentTime runs ahead of the playhead by the output latency: median ${ms(median(ahead))}`
        + ` (reported latency ${ms(median(steady.map((s) => s.latency)))})`);
} finally {
    await browser.close();
    await server.close();
}
