#!/usr/bin/env node
// Desktop program benchmark, the real program under Xvfb (as the end-to-end
// tests run it):
//
//   start-up   process start → the page's first render, split at the page's
//              navigation start: before it the program and its web process
//              start (what any page costs), after it the studio's page loads
//              and draws (the shipped bundle)
//   memory     resident memory (VmRSS, and the peak VmHWM) of the program and of
//              its web process with no file, and with a project open that holds
//              `--mib` MiB of WAV audio, once its audio is decoded and analysed
//              (beats and structure, the analysis worker ended); beside the
//              archive's size, the limits it is judged by
//
//   node bench/desktop.bench.js [--runs 3] [--mib 64]
//
// Needs a build (scripts/build.sh) and the desktop test tools (xvfb-run,
// WebKitWebDriver, openbox, xdotool, dbus-run-session).

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { songArchive } from '../tests/e2e/lib/fixtures.js';
import { desktopNeeds, startDesktop, until } from '../tests/e2e/lib/desktop.js';

const arg = (name, fallback) => {
    const i = process.argv.indexOf(`--${name}`);
    return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const RUNS = arg('runs', 3);
const MIB = arg('mib', 64);

const needs = desktopNeeds();
if (needs.missing.length > 0) {
    console.error(`missing: ${needs.missing.join(', ')}`);
    process.exit(2);
}

async function makeArchive(file) {
    const { bytes, seconds } = await songArchive({ mib: MIB });
    fs.writeFileSync(file, bytes);
    return { bytes: bytes.length, seconds };
}

// VmRSS and VmHWM of a process, in MiB.
function memoryOf(pid) {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] || 0);
    return { rss: kib('VmRSS') / 1024, peak: kib('VmHWM') / 1024 };
}

function pidsOf(desk, pattern, exact) {
    try {
        const args = ['-g', String(desk.proc.pid), exact ? '-x' : '-f', pattern];
        return execFileSync('pgrep', args, { encoding: 'utf8' }).trim().split('\n').filter(Boolean).map(Number);
    } catch {
        return [];
    }
}

// Start time of a process as milliseconds since the epoch (from /proc).
function startedAt(pid) {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
    const bootSeconds = Number(/^btime (\d+)/m.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]);
    return bootSeconds * 1000 + (ticks * 1000) / 100; // USER_HZ is 100 on Linux
}

async function session(args, wantAudio) {
    const desk = await startDesktop({ name: 'bench-desktop', args });
    try {
        await until('the studio', () => desk.inPage("return document.documentElement.dataset.ready === 'true';"), 30000);
        const page = await desk.inPage(`
            const mark = performance.getEntriesByName('glowbard:first-render')[0];
            return { origin: performance.timeOrigin, firstRender: mark.startTime };`);
        const [program] = pidsOf(desk, 'glowbard-studio', true);
        const started = startedAt(program);
        if (wantAudio) {
            await until('the audio decoded', () => desk.inPage("return !!window.app.stateManager.get('assets')?.song;"), 120000);
            // Settled: the song's beats and structure found and the analysis worker ended.
            await until('the analysis done', () => desk.inPage("return !!window.app.beats.get('song') && window.app.beats.worker === null;"), 120000);
        }
        // Let the collectors of both processes settle before reading.
        await desk.inPage('await new Promise((r) => setTimeout(r, 3000));');
        const web = pidsOf(desk, 'WebKitWebProcess', false);
        return {
            toNavigation: page.origin - started,
            pageToFirstRender: page.firstRender,
            program: memoryOf(program),
            web: web.map(memoryOf).reduce((a, b) => ({ rss: a.rss + b.rss, peak: a.peak + b.peak }), { rss: 0, peak: 0 }),
        };
    } finally {
        await desk.stop();
    }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'desktop-bench-'));
try {
    const glw = path.join(dir, 'memory.glw');
    const archive = await makeArchive(glw);
    const archiveMiB = archive.bytes / (1024 * 1024);
    const decodedMiB = (archive.seconds * 48000 * 2 * 4) / (1024 * 1024); // float32 stereo at up to 48 kHz
    const empty = [];
    const open = [];
    for (let i = 0; i < RUNS; i++) {
        empty.push(await session([], false));
        open.push(await session([glw], true));
    }
    const m = (list, pick) => median(list.map(pick)).toFixed(0);
    console.log(`desktop program, median of ${RUNS} starts (load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`);
    console.table([{
        'process start → navigation ms': m(empty, (s) => s.toNavigation),
        'navigation → first render ms': m(empty, (s) => s.pageToFirstRender),
        'process start → first render ms': m(empty, (s) => s.toNavigation + s.pageToFirstRender),
    }]);
    // An empty page costs at least the program's own start (the time to its
    // navigation); dividing by that alone bounds the ratio from above.
    const toNav = median(empty.map((s) => s.toNavigation));
    const total = median(empty.map((s) => s.toNavigation + s.pageToFirstRender));
    console.log(`start -> first render / start -> navigation (an empty page costs more than the latter): ${(total / toNav).toFixed(2)} (target <= 2)`);
    console.log(`memory in MiB, with a ${archiveMiB.toFixed(1)} MiB archive (${archive.seconds.toFixed(0)} s of WAV, decoded about ${decodedMiB.toFixed(0)} MiB):`);
    console.table([
        { case: 'no file', 'program RSS': m(empty, (s) => s.program.rss), 'program peak': m(empty, (s) => s.program.peak), 'web RSS': m(empty, (s) => s.web.rss), 'web peak': m(empty, (s) => s.web.peak) },
        { case: 'archive open', 'program RSS': m(open, (s) => s.program.rss), 'program peak': m(open, (s) => s.program.peak), 'web RSS': m(open, (s) => s.web.rss), 'web peak': m(open, (s) => s.web.peak) },
    ]);
    const programLimit = 170 + 1.2 * archiveMiB;
    const webLimit = decodedMiB + 1.5 * archiveMiB;
    console.log(`program with the archive open: ${m(open, (s) => s.program.rss)} MiB, limit 170 + 1.2 x archive = ${programLimit.toFixed(0)} MiB`);
    // The web process of an empty studio already passes the limit on its own,
    // so what the project adds to it is what the limit can judge.
    const webGrowth = median(open.map((s) => s.web.rss)) - median(empty.map((s) => s.web.rss));
    console.log(`web process with the archive open: ${m(open, (s) => s.web.rss)} MiB, ${webGrowth.toFixed(0)} MiB more than with no file; `
        + `limit decoded audio + 1.5 x archive = ${webLimit.toFixed(0)} MiB`);
} finally {
    fs.rmSync(dir, { recursive: true, force: true });
}
