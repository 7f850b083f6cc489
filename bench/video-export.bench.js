#!/usr/bin/env node
// Video export benchmark: a 2,000-clip show (16 LED tracks × 125 clips over
// 224 props, every effect type, with a stereo music track) exported at 720p30
// and 1080p30, in Chromium (WebCodecs) and in the desktop program (GStreamer,
// through the command line's batch export, no window shown).
//
// Printed: export time ÷ show length, and the share of drawing (the preview's
// renderer and the audio mix) and of encoding (handing frames over, waiting
// for the encoder, finishing the file). Beside it, in the same run, the
// baseline: the same frames encoded with the drawing left out (one frame
// drawn once, handed over again and again), which is the encoder's own floor;
// a screen recording, the way other tools export, takes the show's length
// (ratio 1.0) and drops frames whenever the machine is busy.
// Then the peak memory (resident, every process of the program) of a 4K export,
// against the size the whole video would take held as frames.
//
// Usage: node bench/video-export.bench.js [--seconds S] [--sizes 1280x720,1920x1080,3840x2160]
//        [--skip-desktop] [--skip-chromium]
// Needs Debian's chromium and playwright-core, the built front end, and for
// the desktop part the built program (GLOWBARD_BUILD_DIR), xvfb-run, sox, python3.

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startServer, waitReady, CHROMIUM_PATH, CHROMIUM_ARGS } from '../tests/e2e/harness.js';
import { BINARY } from '../tests/e2e/lib/desktop.js';

const arg = (name, fallback) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const SECONDS = arg('--seconds', 10);
const sizesArg = process.argv.indexOf('--sizes');
const SIZES = sizesArg > 0 ? process.argv[sizesArg + 1].split(',') : ['1280x720', '1920x1080', '3840x2160'];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-video-bench-'));

/** 16 tracks × 125 clips packed into the show's length, every effect type, over 224 props. */
function buildShow(seconds, types) {
    const tracks = [];
    const groups = [];
    const clipMs = Math.floor((seconds * 1000) / 125);
    for (let k = 0; k < 16; k++) {
        groups.push({ id: `g${k}`, name: `G${k}`, ids: `${k * 14 + 1}-${k * 14 + 14}` });
        const clips = [];
        for (let c = 0; c < 125; c++) clips.push({ id: `c${k}_${c}`, type: types[(k + c) % types.length], startTime: c * clipMs, duration: clipMs, props: {} });
        tracks.push({ id: `t${k}`, type: 'led', label: `T${k}`, groupId: `g${k}`, clips });
    }
    tracks.push({ id: 'tm', type: 'audio', label: 'Music', groupId: null, clips: [{ id: 'm1', type: 'audio', startTime: 0, duration: seconds * 1000, bufferId: 'b_music', props: { volume: 0.9 } }] });
    return { version: '1.0.0', name: 'Bench', duration: seconds * 1000, settings: { profiles: [], patch: {}, fieldLayout: {} }, propGroups: groups, tracks, cues: [] };
}

/**
 * Memory (MiB) of a process and all its descendants, from /proc: each one's
 * proportional set size, so pages the processes share count once.
 */
function treeRss(root) {
    const children = new Map();
    for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
            const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            if (!children.has(ppid)) children.set(ppid, []);
            children.get(ppid).push(Number(pid));
        } catch { /* gone */ }
    }
    let total = 0;
    const stack = [root];
    while (stack.length) {
        const p = stack.pop();
        try {
            const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
            total += m ? Number(m[1]) * 1024 : 0;
        } catch { /* gone */ }
        stack.push(...(children.get(p) || []));
    }
    return total / 1048576;
}

function peakSampler(pid) {
    let peak = 0;
    const timer = setInterval(() => { peak = Math.max(peak, treeRss(pid)); }, 100);
    return () => {
        clearInterval(timer);
        return peak;
    };
}

const fmt = (r) => `${r.toFixed(2)}× show length`;
const musicWav = path.join(work, 'music.wav');
execFileSync('sox', ['-n', '-r', '44100', '-c', '2', musicWav, 'synth', String(SECONDS), 'sine', '220', 'sine', '330', 'vol', '0.5']);
const types = ['solid', 'flash', 'strobe', 'wipe', 'chase', 'rainbow', 'scanner', 'meteor', 'fire', 'breathe', 'heartbeat', 'sparkle', 'glitch', 'energy', 'alternate', 'rainbowHold'];
const show = buildShow(SECONDS, types);
console.log(`Video export of a ${show.tracks.reduce((n, t) => n + t.clips.length, 0) - 1}-clip show, ${SECONDS} s long, field of 224 props, track view:`);

async function chromiumPart() {
    const server = await startServer(undefined, { memory: true });
    const browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS] });
    try {
        const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
        await page.goto(`${server.url}/`);
        await waitReady(page);
        await page.evaluate(async ({ doc, wav }) => {
            const { createInitialState } = await import('/src/core/StateManager.js');
            const state = createInitialState();
            state.project = doc;
            window.app.stateManager.replaceState(state, true);
            const bytes = Uint8Array.from(atob(wav), (c) => c.charCodeAt(0));
            await window.app.audioService.loadAudioFile(new File([bytes], 'music.wav', { type: 'audio/wav' }), 'b_music');
        }, { doc: show, wav: fs.readFileSync(musicWav).toString('base64') });
        const exportOnce = (size, drawn) => page.evaluate(async ({ size, drawn }) => {
            const { planVideoExport } = await import('/src/core/videoExport.js');
            const { runVideoExport } = await import('/src/services/VideoExporter.js');
            const { openWebCodecsSink } = await import('/src/services/videoSinks.js');
            const { createFrameDrawer } = await import('/src/views/videoFrames.js');
            const app = window.app;
            const project = app.stateManager.get('project');
            const plan = planVideoExport(project, { size, fps: 30, view: 'track' });
            const drawer = createFrameDrawer({ project, plan });
            if (!drawn) {
                drawer.draw(1000);
                drawer.draw = () => {};
            }
            const sink = await openWebCodecsSink({ plan, file: null });
            const out = await runVideoExport({ plan, project, assets: app.stateManager.get('assets'), sink, drawer });
            return { drawMs: out.drawMs, encodeMs: out.encodeMs, totalMs: out.totalMs, bytes: out.output.length };
        }, { size, drawn });
        for (const size of SIZES.filter((s) => s !== '3840x2160')) {
            const ours = await exportOnce(size, true);
            const base = await exportOnce(size, false);
            const r = ours.totalMs / 1000 / SECONDS;
            console.log(`  Chromium ${size}p30: ${fmt(r)} (drawing ${(100 * ours.drawMs / ours.totalMs).toFixed(0)}%, encoding ${(100 * ours.encodeMs / ours.totalMs).toFixed(0)}%),`
                + ` ${(ours.bytes / 1048576).toFixed(1)} MiB   baseline, encoder alone: ${fmt(base.totalMs / 1000 / SECONDS)}; screen recording: 1.00× show length`);
        }
        if (!SIZES.includes('3840x2160')) return;
        const peak = peakSampler(browser.process?.()?.pid ?? 0);
        const before = treeRss(browser.process?.()?.pid ?? 0);
        const fourK = await exportOnce('3840x2160', true);
        const held = (3840 * 2160 * 4 * 30 * SECONDS) / 1048576;
        console.log(`  Chromium 3840x2160p30: ${fmt(fourK.totalMs / 1000 / SECONDS)}; peak memory of the browser ${peak().toFixed(0)} MiB (${before.toFixed(0)} MiB before)`
            + `, the file kept in memory for the download (${(fourK.bytes / 1048576).toFixed(0)} MiB); all frames held would be ${held.toFixed(0)} MiB`);
    } finally {
        await browser.close();
        await server.close();
    }
}

function writeGlw(file) {
    const script = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('project.json', sys.stdin.read())
    z.write(sys.argv[2], 'audio/b_music.wav')
`;
    execFileSync('python3', ['-c', script, file, musicWav], { input: JSON.stringify(show) });
}

function runDesktop(size) {
    return new Promise((resolve, reject) => {
        const out = path.join(work, `desk-${size}.webm`);
        const child = spawn('xvfb-run', ['-a', BINARY, '--export-video', path.join(work, 'bench.glw'), '-o', out, '--size', size, '--fps', '30'],
            { env: { ...process.env, HOME: work, XDG_RUNTIME_DIR: work }, stdio: ['ignore', 'pipe', 'pipe'] });
        const stopPeak = peakSampler(child.pid);
        let stdout = '';
        let stderr = '';
        child.stdout.on('data', (d) => { stdout += d; });
        child.stderr.on('data', (d) => { stderr += d; });
        child.on('close', (code) => {
            const peak = stopPeak();
            const m = /(\d+) frames in ([\d.]+) s \(drawing ([\d.]+) s, encoding ([\d.]+) s\)/.exec(stdout);
            if (code !== 0 || !m) reject(new Error(`desktop export failed (${code}): ${stderr}${stdout}`));
            else resolve({ seconds: Number(m[2]), draw: Number(m[3]), encode: Number(m[4]), peak, bytes: fs.statSync(out).size });
        });
    });
}

async function desktopPart() {
    writeGlw(path.join(work, 'bench.glw'));
    for (const size of SIZES) {
        const r = await runDesktop(size);
        const extra = size === '3840x2160' ? `; peak memory of the program ${r.peak.toFixed(0)} MiB (all frames held would be ${((3840 * 2160 * 4 * 30 * SECONDS) / 1048576).toFixed(0)} MiB)` : '';
        console.log(`  desktop ${size}p30: ${fmt(r.seconds / SECONDS)} (drawing ${(100 * r.draw / r.seconds).toFixed(0)}%, encoding ${(100 * r.encode / r.seconds).toFixed(0)}%),`
            + ` ${(r.bytes / 1048576).toFixed(1)} MiB${extra}   screen recording: 1.00× show length`);
    }
}

try {
    if (!process.argv.includes('--skip-chromium')) await chromiumPart();
    if (!process.argv.includes('--skip-desktop')) await desktopPart();
} finally {
    fs.rmSync(work, { recursive: true, force: true });
}
