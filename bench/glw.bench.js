#!/usr/bin/env node
// Project archive benchmark: saving and opening a project with 100 MB of audio
// in 3 files (30 MB MP3-like, 50 MB WAV, 20 MB OGG-like), side by side with
// Info-ZIP on the same files, in one run:
//
//   back end   App.SaveProjectToPath vs "zip -6", App.LoadProject vs "unzip"
//              (build/bench/glw_bench, taking turns with the tools)
//   page       parseGlwBytes in Chromium on the back end's archive; also the
//              page's own stored archive written and read back
//
// Figures are MB of audio per second (1 MB = 10^6 bytes) and medians of the runs.
//
//   node bench/glw.bench.js [--runs 3]
//
// Needs a build (scripts/build.sh), zip and unzip, and Debian's chromium.
import { spawnSync } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, startServer } from '../tests/e2e/harness.js';

const root = fileURLToPath(new URL('../', import.meta.url));
const arg = (name, fallback) => {
    const i = process.argv.indexOf(`--${name}`);
    return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const runs = arg('runs', 3);
// GLOWBARD_BUILD_DIR as scripts/build.sh takes it: absolute, or relative to the project folder.
const benchBin = join(resolve(root, process.env.GLOWBARD_BUILD_DIR || 'build'), 'bench/glw_bench');
if (!existsSync(benchBin)) throw new Error(`${benchBin} is missing: build first (scripts/build.sh)`);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const dir = mkdtempSync(join(tmpdir(), 'glw-bench-'));
try {
    // Back end and Info-ZIP.
    const p = spawnSync(benchBin, [dir, String(runs)], { maxBuffer: 1 << 20 });
    if (p.status !== 0) throw new Error(`glw_bench failed: ${p.stderr}`);
    const native = JSON.parse(p.stdout.toString());
    const mb = native.audioBytes / 1e6;

    // The page in Chromium, on the back end's archive.
    const server = await startServer();
    // The archive from a loopback server of its own (too large for the test driver's pipe).
    const archiveServer = http.createServer((req, res) => {
        res.writeHead(200, { 'Content-Type': 'application/zip', 'Access-Control-Allow-Origin': '*' });
        createReadStream(join(dir, 'backend.glw')).pipe(res);
    });
    await new Promise((resolve) => archiveServer.listen(0, '127.0.0.1', resolve));
    const archiveUrl = `http://127.0.0.1:${archiveServer.address().port}/backend.glw`;
    const browser = await launchBrowser();
    let page;
    try {
        const tab = await browser.context.newPage();
        await tab.goto(`${server.url}/blank.html`);
        page = await tab.evaluate(async ({ runs, archiveUrl }) => {
            const glw = await import('/src/core/glwFile.js');
            const bytes = new Uint8Array(await (await fetch(archiveUrl)).arrayBuffer());
            const timeRuns = async (fn) => {
                const times = [];
                let last;
                for (let i = 0; i < runs; i++) {
                    const t0 = performance.now();
                    last = await fn();
                    times.push((performance.now() - t0) / 1000);
                }
                return { times, last };
            };
            const load = await timeRuns(() => glw.parseGlwBytes(bytes));
            // The same, up to the data URLs in one piece each (the engine links
            // pieces of text and copies them into one when first needed).
            const loadFlat = await timeRuns(async () => {
                const r = await glw.parseGlwBytes(bytes);
                for (const url of Object.values(r.audioFiles)) url.charCodeAt(url.length - 1);
                return r;
            });
            const urls = load.last.audioFiles;
            const save = await timeRuns(() => glw.createGlwBytes(load.last.projectJson, urls, { compress: false }));
            const stored = save.last;
            const loadStored = await timeRuns(() => glw.parseGlwBytes(stored));
            const same = Object.keys(urls).every((id) => loadStored.last.audioFiles[id] === urls[id]);
            return {
                load: load.times, loadFlat: loadFlat.times, save: save.times, loadStored: loadStored.times, storedBytes: stored.length,
                ids: Object.keys(urls).length, urlChars: Object.values(urls).reduce((n, u) => n + u.length, 0), same,
            };
        }, { runs, archiveUrl });
    } finally {
        await browser.close();
        await server.close();
        archiveServer.close();
    }
    if (page.ids !== 3 || !page.same) throw new Error('the page did not read back what it wrote');

    const row = (what, seconds) => ({ what, seconds: +seconds.toFixed(3), 'MB/s': +(mb / seconds).toFixed(1) });
    const t = {
        save: median(native.save), zip6: median(native.zip6), load: median(native.load), unzip: median(native.unzip),
        encode: median(native.encode), pageLoad: median(page.load), pageLoadFlat: median(page.loadFlat),
        pageSave: median(page.save),
        pageLoadStored: median(page.loadStored),
    };
    console.log(`audio ${mb} MB; back-end archive ${(native.archiveBytes / 1e6).toFixed(2)} MB, ` +
        `zip -6 archive ${(native.zipBytes / 1e6).toFixed(2)} MB, page archive (stored) ${(page.storedBytes / 1e6).toFixed(2)} MB; ` +
        `median of ${runs} runs`);
    console.table([
        row('back end: SaveProjectToPath', t.save),
        row('Info-ZIP: zip -6', t.zip6),
        row('back end: LoadProject', t.load),
        row('Info-ZIP: unzip', t.unzip),
        row('back end: LoadProject answer as JSON', t.encode),
        row('page (Chromium): parseGlwBytes, back-end archive', t.pageLoad),
        row('page (Chromium): the same, data URLs made flat', t.pageLoadFlat),
        row('page (Chromium): createGlwBytes, stored', t.pageSave),
        row('page (Chromium): parseGlwBytes, stored archive', t.pageLoadStored),
    ]);
    const checks = [
        [`back-end save no slower than zip -6: ${(t.zip6 / t.save).toFixed(2)}x`, t.save <= t.zip6],
        [`back-end load at least as fast as unzip: ${(t.unzip / t.load).toFixed(2)}x`, t.load <= t.unzip],
        [`page load at least 100 MB/s: ${(mb / t.pageLoad).toFixed(1)} MB/s`, mb / t.pageLoad >= 100],
    ];
    for (const [text, ok] of checks) console.log(`${ok ? 'met   ' : 'MISSED'} ${text}`);
    console.log(JSON.stringify({ native, page }));
} finally {
    rmSync(dir, { recursive: true, force: true });
}
