#!/usr/bin/env node
// Timeline benchmark in Chromium: the studio page with shows of 2,000 and
// 10,000 clips over 40 LED tracks plus a 5-minute audio clip.
//
// Side by side in one run, on the same page and show:
//   ours      the studio as it is: an edit changes only the store paths it
//             declares, the view draws only the clip boxes near the view
//             (one screen each side) and updates them in place (rebuilds
//             gathered into the next frame), a selection change re-marks
//             only the boxes whose mark changes.
//   allBoxes  the same with a box for every clip, wherever the view is
//             (TimelineRenderer.drawAll).
//   baseline  the straightforward way: every change copies the whole store
//             tree, every edit rebuilds the timeline's elements from scratch
//             (TimelineRenderer.rebuildAll), a selection change re-marks
//             every box.
//
// Measured per case (median and p95 of --runs samples):
//   work     main-thread time of the change: the edit's own script, plus the
//            frame that shows it from its start (animation-frame callbacks,
//            style, layout, paint) until the page's next task runs;
//   latency  wall time from the edit to that point (adds the wait for the
//            display frame, up to one frame interval).
// Also: first full draw, and the frames while scrolling across the whole
// show; dragging 200 selected clips (each move and the release); rubber-band
// selection (each move and the release) next to a click selection.
//
// Usage: node bench/timeline.bench.js [--runs N] [--clips 2000,10000] [--only band,select,...]
// Needs Debian's chromium and playwright-core, and the built front end.

import { startStudio } from '../tests/e2e/harness.js';
import { installShow } from '../tests/e2e/lib/shows.js';

const arg = (flag, fallback) => {
    const i = process.argv.indexOf(flag);
    return i > 0 ? process.argv[i + 1] : fallback;
};
const RUNS = Number(arg('--runs', 25));
const SIZES = String(arg('--clips', '2000,10000')).split(',').map(Number);
// Parts to run (first, edit, select, drag, band, scroll); all by default.
const ONLY = arg('--only', null);
const runs = (part) => ONLY === null || ONLY.split(',').includes(part);
const TARGETS = { edit: { 2000: 16, 10000: 50 }, select: { 10000: 8 }, firstDraw: { 10000: 300 } };

const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    return { median: at(0.5), p95: at(0.95) };
};
const fmt = (x) => `${x.toFixed(1).padStart(7)} ms`;

// In the page: helpers that time one change to the frame that shows it.
function installProbes() {
    const frameDone = () => new Promise((resolve) => {
        requestAnimationFrame((frameStart) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve({ frameStart, done: performance.now() });
            channel.port2.postMessage(0);
        });
    });
    const settle = async () => {
        await frameDone();
        await new Promise((r) => setTimeout(r, 30));
    };
    /** {work, latency} of `change()` up to the end of the frame that shows it. */
    window.__timeChange = async (change) => {
        await settle();
        const t0 = performance.now();
        change();
        const t1 = performance.now();
        const { frameStart, done } = await frameDone();
        return { work: (t1 - t0) + (done - Math.max(frameStart, t1)), latency: done - t0 };
    };
    window.__frameDone = frameDone;
}

// In the page: the baseline's store change (whole tree copied) and views.
function installBaseline() {
    const { stateManager, timeline } = window.app;
    const renderer = timeline.getTimelineRenderer();
    window.__baseline = {
        updateClip(clipId, fields) {
            stateManager.update((s) => {
                for (const track of s.project.tracks) {
                    const clip = track.clips.find((c) => c.id === clipId);
                    if (clip) Object.assign(clip, fields);
                }
                s.isDirty = true;
            });
            renderer.rebuildAll();
        },
        select(ids) {
            stateManager.update((s) => { s.selection = ids; }, { skipHistory: true });
            const selected = new Set(ids);
            const byId = new Map();
            for (const track of stateManager.get('project.tracks')) for (const c of track.clips) byId.set(c.id, c);
            for (const box of document.querySelectorAll('.clip')) {
                const clip = byId.get(box.dataset.clipId);
                const on = selected.has(clip.id);
                box.classList.toggle('selected', on);
                box.setAttribute('aria-pressed', String(on));
                box.setAttribute('aria-label', `${clip.type} clip at ${Math.floor(clip.startTime / 1000)} seconds, duration ${Math.floor(clip.duration / 1000)} seconds${on ? ', selected' : ''}`);
            }
        },
    };
}

// Every case but `ours` draws a box for every clip.
const drawAll = (page, all) => page.evaluate(async (on) => {
    const renderer = window.app.timeline.getTimelineRenderer();
    if (renderer.drawAll === on) return;
    renderer.drawAll = on;
    renderer.render();
    await window.__frameDone();
}, all);

// With GLOWBARD_BENCH_PROFILE set, the samples of "ours" run under the
// browser's sampling profiler and the functions with the most time of their
// own are printed: where the time goes, before changing anything.
// With GLOWBARD_BENCH_TRACE set, they run under the browser's tracing
// instead, and the main thread's rendering steps are summed by name (nested
// steps count in their parents too): script against style, layout and paint.
async function traced(page, run) {
    const browser = page.context().browser();
    await browser.startTracing(page, { categories: ['devtools.timeline', 'blink'] });
    const result = await run();
    const { traceEvents } = JSON.parse((await browser.stopTracing()).toString('utf8'));
    const main = traceEvents.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
    const sums = new Map();
    for (const e of traceEvents) {
        if (e.ph !== 'X' || !main || e.pid !== main.pid || e.tid !== main.tid) continue;
        sums.set(e.name, (sums.get(e.name) || 0) + (e.dur || 0));
    }
    const top = [...sums].sort((a, b) => b[1] - a[1]).slice(0, 18);
    for (const [name, us] of top) console.log(`      ${(us / 1000 / RUNS).toFixed(2).padStart(8)} ms/change  ${name}`);
    return result;
}

async function profiled(page, run) {
    if (process.env.GLOWBARD_BENCH_TRACE) return traced(page, run);
    if (!process.env.GLOWBARD_BENCH_PROFILE) return run();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    const result = await run();
    const { profile } = await cdp.send('Profiler.stop');
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const self = new Map();
    profile.samples.forEach((id, i) => {
        const { functionName, url, lineNumber } = byId.get(id).callFrame;
        const key = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`;
        self.set(key, (self.get(key) || 0) + (profile.timeDeltas[i] || 0));
    });
    const top = [...self].filter(([k]) => !/^\((idle|program)\)/.test(k)).sort((a, b) => b[1] - a[1]).slice(0, 15);
    for (const [key, us] of top) console.log(`      ${(us / 1000).toFixed(1).padStart(8)} ms  ${key}`);
    await cdp.detach();
    return result;
}

async function timeCases(page, cases) {
    const out = {};
    for (const [name, make] of Object.entries(cases)) {
        await drawAll(page, name !== 'ours');
        const samples = [];
        const sample = async () => { for (let i = 0; i < RUNS; i++) samples.push(await page.evaluate(make, i)); };
        await (name === 'ours' ? profiled(page, sample) : sample());
        out[name] = { work: stats(samples.map((s) => s.work)), latency: stats(samples.map((s) => s.latency)) };
    }
    return out;
}

function report(title, results, target) {
    console.log(`  ${title}`);
    for (const [name, r] of Object.entries(results)) {
        console.log(`    ${name.padEnd(9)} work median ${fmt(r.work.median)}  p95 ${fmt(r.work.p95)}   latency median ${fmt(r.latency.median)}  p95 ${fmt(r.latency.p95)}`);
    }
    for (const other of ['allBoxes', 'baseline']) {
        if (!results.ours || !results[other]) continue;
        console.log(`    ratio ${other}/ours (work median) ${(results[other].work.median / results.ours.work.median).toFixed(1)}x`);
    }
    if (target !== undefined) {
        // The first case is the one the target is for.
        const met = Object.values(results)[0].work.median <= target;
        console.log(`    target ≤ ${target} ms: ${met ? 'met' : 'NOT met'}`);
        return met;
    }
    return true;
}

async function scrollAcross(page) {
    return page.evaluate(async () => {
        const scroll = document.getElementById('timeline-scroll-area');
        scroll.scrollLeft = 0;
        await window.__frameDone();
        const works = [];
        const intervals = [];
        let last = null;
        const step = Math.max(50, Math.ceil(scroll.scrollWidth / 240));
        while (scroll.scrollLeft + scroll.clientWidth < scroll.scrollWidth - 1) {
            const t0 = performance.now();
            scroll.scrollLeft += step;
            const { frameStart, done } = await window.__frameDone();
            works.push(done - Math.max(frameStart, t0));
            if (last !== null) intervals.push(frameStart - last);
            last = frameStart;
        }
        return { works, intervals };
    });
}

// Drags 200 selected clips (five on each LED track) with mouse events
// dispatched in the page, as the pointer editing hears them. The baseline
// writes the store and rebuilds the timeline on every move.
async function dragSelection(page, withBaseline) {
    const samples = await page.evaluate(async ([runs, withBaseline]) => {
        const { timelineController, stateManager, timeline } = window.app;
        const ids = [];
        for (let t = 0; t < 40; t++) for (let i = 10; i < 15; i++) ids.push(`c_${t}_${i}`);
        timelineController.selectClips(ids);
        document.getElementById('timeline-scroll-area').scrollTo(0, 0);
        await window.__frameDone();
        const box = timeline.revealClip('c_0_10');
        box.scrollIntoView({ block: 'nearest', inline: 'center' });
        await window.__frameDone();
        await window.__frameDone();
        const r = box.getBoundingClientRect();
        const x = r.left + r.width / 2;
        const y = r.top + r.height / 2;
        const mouse = (type, target, dx) => target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x + dx, clientY: y, button: 0 }));
        const moves = [];
        mouse('mousedown', box, 0);
        for (let i = 1; i <= runs; i++) moves.push(await window.__timeChange(() => mouse('mousemove', window, 10 + i * 3)));
        const release = [await window.__timeChange(() => mouse('mouseup', window, 10 + runs * 3))];
        for (let k = 1; k < 3; k++) {
            const b = document.getElementById('clip-c_0_10');
            const rb = b.getBoundingClientRect();
            b.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: rb.left + 5, clientY: rb.top + 5, button: 0 }));
            window.dispatchEvent(new MouseEvent('mousemove', { clientX: rb.left + 30, clientY: rb.top + 5 }));
            await window.__frameDone();
            release.push(await window.__timeChange(() => window.dispatchEvent(new MouseEvent('mouseup', { clientX: rb.left + 30, clientY: rb.top + 5 }))));
        }
        const baselineMoves = [];
        if (!withBaseline) return { moves, release, baselineMoves };
        for (let i = 1; i <= Math.min(runs, 5); i++) {
            baselineMoves.push(await window.__timeChange(() => {
                stateManager.update((s) => {
                    const chosen = new Set(ids);
                    for (const track of s.project.tracks) for (const c of track.clips) if (chosen.has(c.id)) c.startTime += 10;
                }, { skipHistory: true });
                timeline.getTimelineRenderer().rebuildAll();
            }));
        }
        return { moves, release, baselineMoves };
    }, [Math.min(RUNS, 30), withBaseline]);
    const summary = (list) => ({ work: stats(list.map((m) => m.work)), latency: stats(list.map((m) => m.latency)) });
    return {
        moves: summary(samples.moves),
        release: summary(samples.release),
        baselineMoves: samples.baselineMoves.length ? summary(samples.baselineMoves) : null,
    };
}

// Rubber-band selection next to a click selection, on the same page and
// show, with mouse events dispatched in the page as the pointer editing
// hears them: bands drawn from the top left of the view towards its bottom
// right (short of the edges, so the view does not scroll), each move timed
// to the frame that paints it, then the release; and clicks on clip boxes
// (press and release) that select one clip each.
async function rubberBandAndClicks(page, zoom) {
    const samples = await page.evaluate(async ([runs, z]) => {
        const { timelineController, stateManager } = window.app;
        timelineController.clearSelection();
        timelineController.setZoom(z);
        const scroll = document.getElementById('timeline-scroll-area');
        scroll.scrollTo(0, 0);
        await window.__frameDone();
        await window.__frameDone();
        const mouse = (type, target, x, y) => target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 }));
        const view = scroll.getBoundingClientRect();
        const lane = document.querySelector('#tracks-container .track-lane');
        const top = lane.getBoundingClientRect().top;
        const [x0, y0] = [view.left + 20, top + 2];
        const [x1, y1] = [view.left + scroll.clientWidth - 40, view.top + scroll.clientHeight - 40];
        const moves = [];
        const release = [];
        let selected = 0;
        const steps = Math.max(5, Math.floor(runs / 2));
        for (let band = 0; band < 3; band++) {
            mouse('mousedown', lane, x0, y0);
            for (let i = 1; i <= steps; i++) {
                const f = i / steps;
                moves.push(await window.__timeChange(() => mouse('mousemove', window, x0 + (x1 - x0) * f, y0 + (y1 - y0) * f)));
            }
            selected = stateManager.get('selection').length;
            release.push(await window.__timeChange(() => mouse('mouseup', window, x1, y1)));
        }
        const boxes = [...document.querySelectorAll('#tracks-container .clip:not(.audio-clip)')];
        const clicks = [];
        for (let i = 0; i < runs; i++) {
            const box = boxes[(i * 37) % boxes.length];
            const r = box.getBoundingClientRect();
            clicks.push(await window.__timeChange(() => {
                mouse('mousedown', box, r.left + r.width / 2, r.top + 5);
                mouse('mouseup', window, r.left + r.width / 2, r.top + 5);
            }));
        }
        return { moves, release, clicks, selected };
    }, [Math.min(RUNS, 30), zoom]);
    const summary = (list) => ({ work: stats(list.map((m) => m.work)), latency: stats(list.map((m) => m.latency)) });
    return { moves: summary(samples.moves), release: summary(samples.release), clicks: summary(samples.clicks), selected: samples.selected };
}

async function runSize(studio, clips) {
    const page = await studio.open({ viewport: { width: 1600, height: 900 } });
    await page.evaluate(installProbes);
    const perTrack = clips / 40;
    const clipMs = Math.floor(300000 / perTrack) - 200;
    const made = await page.evaluate(installShow, { ledTracks: 40, clipsPerTrack: perTrack, audioSeconds: 300, clipMs, gapMs: 200, durationMs: 300000 });
    await page.evaluate(installBaseline);
    console.log(`\n${made - 1} clips over 40 LED tracks + one 5-minute audio clip (zoom 50: ${(300 * 50 + 500).toLocaleString()} px wide)`);

    const firstDraw = async (all) => {
        await drawAll(page, all);
        const first = [];
        for (let i = 0; i < Math.min(RUNS, 7); i++) {
            first.push(await page.evaluate(() => window.__timeChange(() => window.app.timeline.getTimelineRenderer().rebuildAll())));
        }
        return { work: stats(first.map((s) => s.work)), latency: stats(first.map((s) => s.latency)) };
    };
    let ok = true;
    if (runs('first')) {
        const firstStats = { ours: await firstDraw(false), allBoxes: await firstDraw(true) };
        ok = report('first full draw (every element made anew)', firstStats, TARGETS.firstDraw[clips]);
    }

    const editOurs = (i) => window.__timeChange(() => window.app.timelineController.updateClip(`c_${i % 40}_${i % 7}`, { startTime: 100 * i + (i % 40) * 7 }));
    const edit = !runs('edit') ? null : await timeCases(page, {
        ours: editOurs,
        allBoxes: editOurs,
        baseline: (i) => window.__timeChange(() => window.__baseline.updateClip(`c_${i % 40}_${i % 7}`, { startTime: 100 * i + (i % 40) * 3 })),
    });
    if (edit) ok = report('updateClip → painted frame', edit, TARGETS.edit[clips]) && ok;

    const selectOurs = (i) => window.__timeChange(() => window.app.timelineController.selectClips([`c_${(i * 7) % 40}_${i % 9}`]));
    const select = !runs('select') ? null : await timeCases(page, {
        ours: selectOurs,
        allBoxes: selectOurs,
        baseline: (i) => window.__timeChange(() => window.__baseline.select([`c_${(i * 3) % 40}_${i % 5}`])),
    });
    if (select) ok = report('selection change → painted frame', select, TARGETS.select[clips]) && ok;

    if (runs('drag')) {
        await drawAll(page, false);
        const dragged = await dragSelection(page, false);
        await drawAll(page, true);
        const draggedAll = await dragSelection(page, true);
        ok = report('dragging 200 selected clips: each pointer move → painted frame', { ours: dragged.moves, allBoxes: draggedAll.moves, baseline: draggedAll.baselineMoves }, 16) && ok;
        ok = report('release → painted result (one store change, rebuild)', { ours: dragged.release, allBoxes: draggedAll.release }, 50) && ok;
    }

    await drawAll(page, false);
    for (const zoom of runs('band') ? [50, 10] : []) {
        const band = await rubberBandAndClicks(page, zoom);
        const title = `zoom ${zoom}, the band ends holding ${band.selected} clips`;
        ok = report(`rubber band, ${title}: each pointer move → painted frame (band), next to a click selection (click)`,
            { band: band.moves, click: band.clicks }, 16) && ok;
        ok = report(`rubber band, ${title}: release → painted`, { band: band.release }, 50) && ok;
    }
    await page.evaluate(() => window.app.timelineController.setZoom(50));

    for (const all of runs('scroll') ? [false, true] : []) {
        await drawAll(page, all);
        const scroll = await scrollAcross(page);
        const works = stats(scroll.works);
        const intervals = stats(scroll.intervals);
        console.log(`  scrolling across the show, ${all ? 'allBoxes' : 'ours    '} (${scroll.works.length} frames): main-thread work per frame median ${fmt(works.median)} p95 ${fmt(works.p95)}; frame interval median ${fmt(intervals.median)} p95 ${fmt(intervals.p95)}`);
    }

    if (page.errors.length > 0) {
        console.log(`  page errors: ${page.errors.map(String).join('; ')}`);
        ok = false;
    }
    await page.close();
    return ok;
}

const studio = await startStudio({ memory: true });
let allMet = true;
try {
    for (const clips of SIZES) allMet = (await runSize(studio, clips)) && allMet;
} finally {
    await studio.stop();
}
console.log(`\ntargets ${allMet ? 'met' : 'NOT all met'}`);
process.exitCode = allMet ? 0 : 1;
