#!/usr/bin/env node
// show.bin reader benchmark in Chromium: parse + validate a file of 65,535
// events made by the real generator (56 tracks of back-to-back clips on disjoint
// props: the overlap sweep meets ~56 running events at every step),
// side by side with its baseline, one pass that only reads every 32-bit word
// of the same file through a DataView (the least any one-pass reader costs).
// With the dialog built, also the time from bytes to the drawn dialog. The
// same file cut to a quarter and a half of its events shows whether the cost
// grows linearly with the event count.
//
//   node bench/show-bin.bench.js [--runs 15]
//
// Needs /usr/bin/chromium, playwright-core and the built front end
// (scripts/build.sh: the generator's WebAssembly module).

import os from 'node:os';

import { startStudio } from '../tests/e2e/harness.js';
import { compileShow } from '../tests/js/fixtures/showBin.js';
import { largeShow } from '../tests/js/fixtures/showDocs.js';

const argRuns = process.argv.indexOf('--runs');
const RUNS = argRuns > 0 ? Number(process.argv[argRuns + 1]) : 15;
const TARGET_MS = 20;

const doc = largeShow({ tracks: 56, clipsPerTrack: 1023 });
// Four props per track, none shared: a clean show without warnings.
doc.propGroups.forEach((g, i) => { g.ids = `${i * 4 + 1}-${i * 4 + 4}`; });
// Fifteen more back-to-back clips make the count the format's limit.
const clips = doc.tracks[1].clips;
for (let k = 0; k < 15; k++) {
    const last = clips[clips.length - 1];
    clips.push({ ...last, id: `x${k}`, startTime: last.startTime + last.duration, duration: 100 });
}
const { bytes, eventCount } = await compileShow(doc);
if (eventCount !== 65535) throw new Error(`expected 65535 events, got ${eventCount}`);

const studio = await startStudio();
try {
    const page = await studio.open();
    const result = await page.evaluate(async ({ b64, runs }) => {
        const parser = await import('/src/core/showBinParser.js');
        const file = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        // The first `count` events of the file, as a file of their own.
        const cut = (count) => {
            const head = 16 + 224 * 8;
            const part = file.slice(0, head + 48 * count);
            new DataView(part.buffer).setUint16(6, count, true);
            return part;
        };
        const timeParse = (bytes) => {
            const t = performance.now();
            const parsed = parser.parseShowBin(bytes);
            const p = performance.now() - t;
            const warnings = parser.validateShowBin(parsed).length;
            return { p, all: performance.now() - t, warnings };
        };
        const baseline = [];
        const parse = [];
        const total = [];
        const bySize = { 16384: [], 32768: [] };
        const parts = { 16384: cut(16384), 32768: cut(32768) };
        let warnings = 0;
        let sink = 0;
        for (let i = 0; i <= runs; i++) {
            const t = performance.now();
            const view = new DataView(file.buffer);
            for (let at = 0; at + 4 <= file.length; at += 4) sink = (sink + view.getUint32(at, true)) >>> 0;
            const b = performance.now() - t;
            const whole = timeParse(file);
            warnings = whole.warnings;
            for (const size of Object.keys(parts)) {
                const r = timeParse(parts[size]);
                if (i > 0) bySize[size].push(r.all);
            }
            if (i > 0) { // the first run compiles the code
                baseline.push(b);
                parse.push(whole.p);
                total.push(whole.all);
            }
        }
        return {
            baseline: median(baseline), parse: median(parse), total: median(total), best: Math.min(...total), warnings, sink,
            sizes: Object.fromEntries(Object.entries(bySize).map(([k, xs]) => [k, median(xs)])),
        };
    }, { b64: Buffer.from(bytes).toString('base64'), runs: RUNS });

    console.log(`show.bin: ${eventCount} events, ${(bytes.length / 1e6).toFixed(2)} MB, median of ${RUNS} runs in Chromium`);
    console.table([
        { step: 'baseline: read every word once', 'median ms': result.baseline.toFixed(1) },
        { step: 'parseShowBin', 'median ms': result.parse.toFixed(1) },
        { step: 'parseShowBin + validateShowBin', 'median ms': result.total.toFixed(1), 'best ms': result.best.toFixed(1) },
    ]);
    console.log(`parse + validate / baseline: ${(result.total / result.baseline).toFixed(1)}x; warnings: ${result.warnings}`);
    const perEvent = (ms, n) => `${((ms * 1e6) / n).toFixed(0)} ns/event`;
    console.log('growth with the event count (parse + validate, median):');
    for (const [size, ms] of Object.entries(result.sizes)) console.log(`  ${size} events: ${ms.toFixed(1)} ms, ${perEvent(ms, Number(size))}`);
    console.log(`  ${eventCount} events: ${result.total.toFixed(1)} ms, ${perEvent(result.total, eventCount)}`);

    // The dialog: a file dropped until the next frame after everything is drawn.
    const dialog = await page.evaluate(async ({ b64, runs }) => {
        const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        (await import('/src/main.js')).openBinaryInspector();
        const zone = document.getElementById('inspector-drop-zone');
        const status = document.getElementById('inspector-status-text');
        const times = [];
        for (let i = 0; i <= runs; i++) {
            const dt = new DataTransfer();
            dt.items.add(new File([data], `run${i}.bin`));
            status.textContent = '';
            const t = performance.now();
            zone.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
            while (!status.textContent.startsWith('Parsed')) await new Promise((r) => setTimeout(r, 0));
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            if (i > 0) times.push(performance.now() - t);
        }
        times.sort((a, b) => a - b);
        return { median: times[Math.floor(times.length / 2)], rows: document.querySelectorAll('#inspector-events-table tbody tr').length };
    }, { b64: Buffer.from(bytes).toString('base64'), runs: Math.min(RUNS, 7) });
    console.log(`dialog: drop to drawn frame (read, parse, validate, ${dialog.rows} table rows, Play view) median ${dialog.median.toFixed(1)} ms`);
    console.log(`target <= ${TARGET_MS} ms: ${result.total <= TARGET_MS ? 'met' : 'NOT met'}`);
    const load = os.loadavg()[0];
    if (load > os.cpus().length) {
        console.log(`(load average ${load.toFixed(1)} on ${os.cpus().length} cores: medians include waiting for a core; the best run is closer to the real cost)`);
    }
    process.exitCode = result.total <= TARGET_MS ? 0 : 1;
} finally {
    await studio.stop();
}
